#include "gui/app_context.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "gui/kelo_application.h"
#include "kelo_version.h"

namespace {
constexpr const char* UDEV_RULE = "70-kelo-zq.rules";

// Where udev reads rules from; a rule in any of them is installed.
const char* const UDEV_RULE_DIRS[] = {"/etc/udev/rules.d", "/usr/lib/udev/rules.d",
                                      "/lib/udev/rules.d"};

QString shell_quote(const QString& s)
{
    QString out = s;
    out.replace('\'', "'\\''");
    return "'" + out + "'";
}

bool inside(const QString& path, const QString& root)
{
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString r = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    return !r.isEmpty() && (p == r || p.startsWith(r + '/'));
}
}  // namespace

AppContext::AppContext(int& argc, char** argv)
{
    QCoreApplication::setOrganizationName("Kelo");
    QCoreApplication::setApplicationName("Kelo");
    app_ = std::make_unique<KeloApplication>(argc, argv);
    // Built in at the size a window's title bar and task bar show: decoding the largest
    // size of the set took a noticeable share of start-up.
    Q_INIT_RESOURCE(app_icon);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kelo-zq-64.png")));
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
        dirs << QDir(exe_dir).filePath("resources")
             << QDir::cleanPath(QDir(exe_dir).filePath("../share/kelo-zq"));
    }
#if defined(KELO_BUILD_ROOT) && defined(KELO_RESOURCE_DIR)
    // Tests without an application object run from the build tree too.
    if (exe_dir.isEmpty() || inside(exe_dir, KELO_BUILD_ROOT))
        dirs << QString(KELO_RESOURCE_DIR);
#endif
    return dirs;
}

QString AppContext::find_resource(const QString& name)
{
    for (const QString& dir : resource_dirs()) {
        QFileInfo f(QDir(dir).filePath(name));
        if (f.exists())
            return f.absoluteFilePath();
    }
    return QString();
}

QString AppContext::udev_rule_command()
{
    const QString reload = "sudo udevadm control --reload-rules && sudo udevadm trigger";
    for (const char* dir : UDEV_RULE_DIRS)
        if (QFileInfo::exists(QDir(dir).filePath(UDEV_RULE)))
            return reload;
    QString rule = find_resource(UDEV_RULE);
    if (rule.isEmpty())
        rule = UDEV_RULE;
    return QString("sudo install -m 644 %1 /etc/udev/rules.d/ && %2")
        .arg(shell_quote(rule), reload);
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
