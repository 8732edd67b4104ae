#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class KeloApplication;

// The application context: owns the Qt application object, carries the build settings
// and finds the resource files shipped with the program.
class AppContext {
public:
    AppContext(int& argc, char** argv);
    ~AppContext();

    KeloApplication* app() const { return app_.get(); }
    // "app_name", "version", "environment".
    const QMap<QString, QString>& build_settings() const { return build_settings_; }
    // Full path of a shipped resource file; empty when it is nowhere to be found.
    QString get_resource(const QString& name) const { return find_resource(name); }

    // The desktop entry's id (its file name without ".desktop"): docks and task bars pair
    // the running window with its menu entry and icon by it.
    static constexpr const char* DESKTOP_ID = "example.kelo.KeloZQ";
    // Organisation and application names (they choose the settings, data and cache
    // folders) and the desktop entry id; the window's class on X11 is the application
    // name, which the desktop entry names as StartupWMClass.
    static void set_application_identity();

    // Where resources are looked for, first match wins, all relative to the running
    // executable: "resources/" beside it, then the installed data folder
    // "../share/kelo-zq".
    static QStringList resource_dirs();
    static QString find_resource(const QString& name);

    // The shell command that lets the logged-in user open Kelo keyboards: installs the
    // shipped udev rule and reloads the rules, or only reloads them when the rule is
    // installed already. Paths in it are quoted for the shell.
    static QString udev_rule_command();

    // Installs Qt's own Chinese texts (dialog buttons, file dialogs) on the running
    // application, from Qt's translations folder; false when they are not installed.
    static bool install_qt_translations();

private:
    std::unique_ptr<KeloApplication> app_;
    QMap<QString, QString> build_settings_;
};
