#pragma once

// What every test of the real main window sets up around it, and takes down in order.

#include <QStringList>

#include <memory>

#include "core/hid/hid_backend.h"
#include "emulator/emulator_backend.h"
#include "gui/uncaught_hook.h"

class MainWindow;

// While it lives: the window's devices are those of its own emulated bus, HID pauses
// do not wait, dialogs are recorded instead of shown and, when a list is given, error
// boxes are recorded into it. Close the window before the fixture goes: the window
// closes its keyboard on the bus.
class WindowFixture {
public:
    explicit WindowFixture(QStringList* error_boxes = nullptr);
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // A main window as the program makes it, but without the device watcher: it opens
    // the bus's keyboard at once and the tests refresh by hand.
    static std::unique_ptr<MainWindow> make_window();

    EmulatorBackend bus;

private:
    SleepFunction previous_sleep_;
    bool records_boxes_ = false;
    UncaughtHook::BoxFunction previous_box_;
};
