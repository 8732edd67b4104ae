#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include "gui/macro/keystroke_recorder.h"

class QPushButton;

// Records through a copy of this program in recorder mode, started with raised rights
// through pkexec: its output carries one "down:NAME" or "up:NAME" line per key event,
// and "q" on its input ends it.
class LinuxRecorder : public KeystrokeRecorder {
    Q_OBJECT
public:
    explicit LinuxRecorder(QWidget* parent = nullptr);
    ~LinuxRecorder() override;

    void start() override;
    void stop() override;

    // The argument list given to pkexec: the AppImage the program runs from (APPIMAGE),
    // or the running executable with the program's own arguments; then the recorder
    // option.
    static QStringList recorder_arguments();

    // Test seam: start this program with these arguments instead of pkexec.
    void set_launcher(const QString& program, const QStringList& arguments);

    QPushButton* btn_stop;
    QProcess* process = nullptr;

private:
    void on_output();
    void on_process_error(QProcess::ProcessError error);
    void on_process_finished(int exit_code, QProcess::ExitStatus status);
    // Hides the window and reports the end of the recording, once.
    void finish();

    QString program_ = "pkexec";
    QStringList arguments_;
    bool custom_launcher_ = false;
    bool recording_ = false;
    bool stopping_ = false;
};
