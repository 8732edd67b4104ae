#pragma once

#include <QMap>
#include <QString>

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
    QString get_resource(const QString& name) const;

    // Where resources are looked for, first match wins: next to the executable
    // ("resources/"), the installed data folder, then the source tree.
    static QStringList resource_dirs();

    // Installs Qt's own Chinese texts (dialog buttons, file dialogs) on the running
    // application, from Qt's translations folder; false when they are not installed.
    static bool install_qt_translations();

private:
    std::unique_ptr<KeloApplication> app_;
    QMap<QString, QString> build_settings_;
};
