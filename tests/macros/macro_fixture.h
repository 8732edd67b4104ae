#pragma once

// The macros tab on one emulated keyboard, opened the way the main window opens it.

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/macro_editor.h"
#include "gui/macro/keystroke_recorder.h"
#include "gui/macro/macro_tab.h"
#include "tests/support/emulator_fixture.h"

// A board with four macros in a 40-byte buffer: "ab", "c", two empty ones.
inline EmulatedKeyboardConfig macro_config(int kelo_protocol = 5)
{
    EmulatedKeyboardConfig c = basic_config(matrix_definition(1, 2));
    c.kelo_protocol = kelo_protocol;
    c.macro_count = 4;
    c.macro_buffer_size = 40;
    c.macro_buffer = QByteArray("ab\0c\0", 5);
    c.start_unlocked = true;
    return c;
}

// A recorder that plays prepared records when started and stops when asked.
class ScriptedRecorder : public KeystrokeRecorder {
public:
    void start() override
    {
        running = true;
        for (const KeyPtr& k : script)
            emit keystroke(k);
        if (!fail_with.isEmpty()) {
            error_ = fail_with;
            stop();
        }
    }
    void stop() override
    {
        if (!running)
            return;
        running = false;
        emit stopped();
    }

    KeySequence script;
    QString fail_with;
    bool running = false;
};

struct MacroFixture {
    explicit MacroFixture(const EmulatedKeyboardConfig& config = macro_config())
    {
        Dialogs::set_test_mode(true);
        Dialogs::clear();
        previous_sleep = set_hid_sleep([](int) {});
        emulated = backend.add_keyboard(config);
        set_hid_backend(&backend);
        previous_unlocker = Unlocker::set_implementation([this](BaseProtocol& kb) {
            // Where the gate ran among the requests, so a test can order it.
            unlock_at.append(emulated->requests().size());
            if (kb.get_unlock_status() != 1)
                throw RuntimeError("locked");
        });
        device = find_kelo_devices(nlohmann::json(), true).value(0);
        device->open();
        editor = new MacroRecorder();
        recorder = new ScriptedRecorder();
        editor->set_recorder(recorder);
        host.setLayout(editor);
        host.resize(1000, 700);
        editor->rebuild(device);
        emulated->clear_requests();
    }
    ~MacroFixture()
    {
        Unlocker::set_implementation(previous_unlocker);
        set_hid_backend(nullptr);
        set_hid_sleep(previous_sleep);
        Dialogs::set_test_mode(false);
    }

    Keyboard* keyboard() const { return static_cast<KeloKeyboard*>(device.get())->keyboard.get(); }
    // Page i with its rows and buttons made, as showing it makes them.
    MacroTab* page(int i) const
    {
        editor->macro_tabs[i]->ensure_built();
        return editor->macro_tabs[i];
    }
    // The keyboard's buffer as the emulator holds it, first n bytes.
    QByteArray stored(int n) const { return emulated->macro_buffer().left(n); }

    SleepFunction previous_sleep;
    Unlocker::Implementation previous_unlocker;
    QList<int> unlock_at;
    EmulatorBackend backend;
    EmulatedKeyboard* emulated = nullptr;
    std::shared_ptr<KeloDevice> device;
    QWidget host;
    MacroRecorder* editor = nullptr;
    ScriptedRecorder* recorder = nullptr;
};
