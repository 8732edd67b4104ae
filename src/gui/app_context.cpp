#include "gui/app_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "gui/kelo_application.h"
#include "kelo_version.h"

AppContext::AppContext(int& argc, char** argv)
{
    QCoreApplication::setOrganizationName("Kelo");
    QCoreApplication::setApplicationName("Kelo");
    app_ = std::make_unique<KeloApplication>(argc, argv);
    install_qt_translations();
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

bool AppContext::install_qt_translations()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The interface is Chinese whatever the system language: Qt's buttons follow it.
    // One translator for the whole run, owned by the application.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* translator = new QTranslator(app);
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qt", "_", dir)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
