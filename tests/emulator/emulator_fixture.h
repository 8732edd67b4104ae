/*
 * Builds one emulated keyboard on a private emulator bus and installs that bus as the process-wide
 * HID backend for the fixture's lifetime. It then opens the keyboard's raw-HID interface, so tests
 * send requests through the same hid_send transport the application uses. Order matters: the
 * keyboard is added before the backend is installed and enumerated, and the destructor clears the
 * installed backend before `backend` itself is destroyed. small_config supplies a default
 * three-layer board with dynamic entries, lighting, settings and an unlock sequence.
 */
#pragma once

#include <QByteArray>

#include <initializer_list>
#include <memory>

#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

// A small keyboard on its own bus, opened on its raw-HID interface the way the
// application opens one.
struct EmulatorFixture {
    explicit EmulatorFixture(EmulatedKeyboardConfig config = small_config())
    {
        keyboard = backend.add_keyboard(config);
        set_hid_backend(&backend);
        // open_rawhid returns null when no interface matches the raw-HID usage page and usage, so
        // `handle` may be empty.
        handle = open_rawhid();
    }
    ~EmulatorFixture() { set_hid_backend(nullptr); }

    std::unique_ptr<HidHandle> open_rawhid()
    {
        // Enumerates `backend` but opens through the global hid_backend(), so the constructor must
        // install `backend` first or the path would not resolve.
        for (const HidDeviceInfo& d : backend.enumerate())
            if (d.usage_page == RAWHID_USAGE_PAGE && d.usage == RAWHID_USAGE)
                return hid_backend().open_path(d.path);
        return nullptr;
    }

    // One request through the application's transport, one attempt.
    QByteArray send(std::initializer_list<int> bytes) { return send(msg(bytes)); }
    QByteArray send(const QByteArray& m) { return hid_send(handle.get(), m, 1); }

    static QByteArray msg(std::initializer_list<int> bytes)
    {
        QByteArray m;
        for (int b : bytes)
            m.append(static_cast<char>(b));
        return m;
    }
    // A 32-byte reply as the firmware builds it: the request, then `changes` on top.
    static QByteArray padded(std::initializer_list<int> bytes)
    {
        QByteArray m = msg(bytes);
        // Zero-fills to a 32-byte report, e.g. padded({0x11, 3}) is 0x11, 0x03 and thirty zero
        // bytes.
        return m + QByteArray(32 - m.size(), '\0');
    }

    static EmulatedKeyboardConfig small_config()
    {
        EmulatedKeyboardConfig c;
        c.definition = nlohmann::json::parse(R"({
            "name": "Tiny",
            "matrix": {"rows": 2, "cols": 10},
            "layouts": {"keymap": [["0,0", "0,1", "0,9", "1,0",
                                    "0,0\n\n\n\n\n\n\n\n\ne", "0,1\n\n\n\n\n\n\n\n\ne",
                                    "1,1\n\n\n\n\n\n\n\n\ne"]]},
            "lighting": "kelorgb"
        })");
        c.layers = 3;
        c.keymap[{0, 0, 0}] = 0x29;
        c.keymap[{2, 1, 9}] = 0x5101;
        c.encoders[{1, 1, 0}] = 0x00A9;
        c.macro_count = 4;
        c.macro_buffer_size = 40;
        c.macro_buffer = QByteArray("ab\0c\0", 5);
        c.tap_dance_count = 2;
        c.combo_count = 1;
        c.key_override_count = 1;
        // One tap-dance entry of ten bytes, five 16-bit values low byte first, so 200 is stored as
        // 200, 0; entry 1 of the two is left empty.
        c.tap_dance = {{{0x29, 0, 0x35, 0, 0x39, 0, 0, 0, 200, 0}}};
        c.qmk_settings = {{2, 2, 50}, {7, 2, 200}, {8, 1, 3}};
        c.kelorgb = true;
        c.kelorgb_effects = {1, 2, 3};
        c.rgb_maximum_brightness = 150;
        // Matrix positions (row, col) that must all be held for the unlock countdown; with a
        // counter of 3 it takes three polls while they are held.
        c.unlock_keys = {{0, 0}, {1, 9}};
        c.unlock_counter = 3;
        return c;
    }

    EmulatorBackend backend;
    EmulatedKeyboard* keyboard = nullptr;
    std::unique_ptr<HidHandle> handle;
};
