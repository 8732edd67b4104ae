#include "gui/app_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "gui/kelo_application.h"
#include "kelo_version.h"

AppContext::AppContext(int& argc, char** argv)
{
    QCoreApplication::setOrganizationName("Kelo");
    QCoreApplication::setApplicationName("Kelo");
    app_ = std::make_unique<KeloApplication>(argc, argv);
    build_settings_ = {
        {"app_name", "Kelo-ZQ"}, {"version", KELO_VERSION}, {"environment", "local"}};
}

AppContext::~AppContext() = default;

QStringList AppContext::resource_dirs()
{
    QString exe_dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    QStringList dirs;
    if (!exe_dir.isEmpty()) {
        dirs << QDir(exe_dir).filePath("resources") << QDir(exe_dir).filePath("../share/kelo-zq");
    }
    dirs << QString(KELO_RESOURCE_DIR);
    return dirs;
}

QString AppContext::get_resource(const QString& name) const
{
    for (const QString& dir : resource_dirs()) {
        QFileInfo f(QDir(dir).filePath(name));
        if (f.exists())
            return f.absoluteFilePath();
    }
    return QString();
}
