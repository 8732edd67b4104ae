#pragma once

// Built only on Windows (windows_recorder_win.cpp).
#if defined(_WIN32)

#include "gui/macro/keystroke_recorder.h"

class QPushButton;

// Records through a low-level keyboard hook of this process. Keys are named by their
// scan code as if no modifier were held, so Shift+1 is reported as "1".
class WindowsRecorder : public KeystrokeRecorder {
    Q_OBJECT
public:
    explicit WindowsRecorder(QWidget* parent = nullptr);
    ~WindowsRecorder() override;

    void start() override;
    void stop() override;

    QPushButton* btn_stop;

    // Called by the hook for every key event.
    void on_key_event(bool down, const QString& name);

private:
    bool recording_ = false;
};

#endif
