#include "gui/app_context.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include "core/app/shipped_files.h"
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
}  // namespace

AppContext::AppContext(int& argc, char** argv)
{
    set_application_identity();
    // Every window is drawn with QPainter into a raster backing store; nothing uses
    // OpenGL. Without this, the X11 platform plugin loads the GL driver stack when the
    // first window is created, which cost about half the start-up and tens of MB.
    // Someone who needs it back can still set the variable.
    const bool gl_declined = !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    if (gl_declined)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    app_ = std::make_unique<KeloApplication>(argc, argv);
    // The plugin reads the variable once, for the first window (shown before the event
    // loop runs); programs this one starts (a browser, pkexec) must not inherit it.
    if (gl_declined)
        QTimer::singleShot(0, app_.get(), [] { qunsetenv("QT_XCB_GL_INTEGRATION"); });
    // Built in at the size a window's title bar and task bar show: decoding the largest
    // size of the set took a noticeable share of start-up.
    Q_INIT_RESOURCE(app_icon);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kelo-zq-64.png")));
    install_qt_translations();
    build_settings_ = {
        {"app_name", "Kelo-ZQ"}, {"version", KELO_VERSION}, {"environment", "local"}};
}

AppContext::~AppContext() = default;

void AppContext::set_application_identity()
{
    QCoreApplication::setOrganizationName("Kelo");
    QCoreApplication::setApplicationName("Kelo");
    QGuiApplication::setDesktopFileName(DESKTOP_ID);
}

QStringList AppContext::resource_dirs()
{
    return shipped_files::dirs();
}

QString AppContext::find_resource(const QString& name)
{
    return shipped_files::find(name);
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
