#pragma once

// One emulated keyboard on its own bus, with a real Keyboard object on its raw-HID
// interface the way the application opens one.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

// A request as the keyboard receives it: the given bytes, zero-padded to 32.
inline QByteArray req(std::initializer_list<int> bytes)
{
    QByteArray out(32, '\0');
    int i = 0;
    for (int b : bytes)
        out[i++] = char(b);
    return out;
}

// A definition with a rows x cols matrix, every position a key "r,c" in one KLE row per
// matrix row, plus any extra KLE rows.
inline nlohmann::json matrix_definition(int rows, int cols,
                                        const nlohmann::json& extra_rows = nlohmann::json::array())
{
    nlohmann::json keymap = nlohmann::json::array();
    for (int r = 0; r < rows; ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (int c = 0; c < cols; ++c)
            row.push_back(QString("%1,%2").arg(r).arg(c).toStdString());
        keymap.push_back(row);
    }
    for (const auto& extra : extra_rows)
        keymap.push_back(extra);
    return {{"name", "Test board"},
            {"matrix", {{"rows", rows}, {"cols", cols}}},
            {"layouts", {{"keymap", keymap}}}};
}

// KLE row of encoder keys: "idx,dir" with the "e" marker at text index 9.
inline nlohmann::json encoder_row(int count)
{
    nlohmann::json row = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        for (int d = 0; d < 2; ++d)
            row.push_back(QString("%1,%2\n\n\n\n\n\n\n\n\ne").arg(i).arg(d).toStdString());
    return row;
}

inline EmulatedKeyboardConfig basic_config(const nlohmann::json& definition)
{
    EmulatedKeyboardConfig c;
    c.definition = definition;
    c.layers = 2;
    c.macro_count = 0;
    c.macro_buffer_size = 0;
    c.tap_dance_count = c.combo_count = c.key_override_count = 0;
    c.unlock_keys = {{0, 0}, {0, 1}};
    c.unlock_counter = 3;
    return c;
}

inline QString repo_resource(const QString& name)
{
    return QString(KELO_RESOURCES_DIR) + "/" + name;
}

// Unlocks the emulated keyboard the way a user holding the keys would, and counts calls.
struct RecordingUnlocker {
    EmulatedKeyboard* emu = nullptr;
    int calls = 0;
    Unlocker::Implementation previous;

    explicit RecordingUnlocker(EmulatedKeyboard* e) : emu(e)
    {
        previous = Unlocker::set_implementation([this](BaseProtocol& kb) {
            ++calls;
            if (kb.get_unlock_status() == 1)
                return;
            kb.unlock_start();
            emu->hold_unlock_keys();
            for (int i = 0; i < 1000; ++i) {
                QByteArray poll = kb.unlock_poll();
                if (!poll.isEmpty() && poll.at(0) == char(1))
                    break;
            }
            emu->release_all();
        });
    }
    ~RecordingUnlocker() { Unlocker::set_implementation(previous); }
};

class EmulatorFixture {
public:
    explicit EmulatorFixture(const EmulatedKeyboardConfig& config = small_config())
    {
        set_hid_backend(&backend);
        previous_sleep = set_hid_sleep([this](int ms) { slept_ms += ms; });
        emu = backend.add_keyboard(config);
        open();
    }
    ~EmulatorFixture()
    {
        keyboard.reset();
        connection.reset();
        set_hid_sleep(previous_sleep);
        set_hid_backend(nullptr);
    }

    // A fresh handle and keyboard object, as selecting the device again does.
    void open()
    {
        keyboard.reset();
        if (connection)
            connection->close();
        connection = open_rawhid();
        keyboard = std::make_unique<Keyboard>(connection, hid_send);
    }

    // Another handle on the raw-HID interface, as a second opener gets it.
    std::shared_ptr<HidConnection> open_rawhid()
    {
        for (const HidDeviceInfo& d : backend.enumerate())
            if (d.usage_page == RAWHID_USAGE_PAGE && d.usage == RAWHID_USAGE)
                return std::make_shared<HidConnection>(backend.open_path(d.path));
        return std::make_shared<HidConnection>(nullptr);
    }
    // The open handle under the connection.
    HidHandle* raw() const { return connection->handle(); }

    // One request through the application's transport, one attempt.
    QByteArray send(std::initializer_list<int> bytes) { return send(msg(bytes)); }
    QByteArray send(const QByteArray& m) { return hid_send(raw(), m, 1); }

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
        return m + QByteArray(32 - m.size(), '\0');
    }

    // A small board with a bit of everything: two encoders, macros, dynamic entries,
    // QMK settings, per-key lighting and two unlock keys.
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
        c.tap_dance = {{{0x29, 0, 0x35, 0, 0x39, 0, 0, 0, 200, 0}}};
        c.qmk_settings = {{2, 2, 50}, {7, 2, 200}, {8, 1, 3}};
        c.kelorgb = true;
        c.kelorgb_effects = {1, 2, 3};
        c.rgb_maximum_brightness = 150;
        c.unlock_keys = {{0, 0}, {1, 9}};
        c.unlock_counter = 3;
        return c;
    }

    QList<QByteArray> requests() const { return emu->requests(); }
    void clear() { emu->clear_requests(); }
    // Requests whose first bytes are the given prefix.
    QList<QByteArray> requests_with(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& r : emu->requests())
            if (r.startsWith(prefix))
                out.append(r);
        return out;
    }

    EmulatorBackend backend;
    EmulatedKeyboard* emu = nullptr;
    std::shared_ptr<HidConnection> connection;
    std::unique_ptr<Keyboard> keyboard;
    SleepFunction previous_sleep;
    int slept_ms = 0;
};
