#pragma once

// A dynamic-entry tab on one emulated keyboard, the way the main window builds it:
// created once, rebuilt with the opened device.

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <array>
#include <memory>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/editor/combos_editor.h"
#include "gui/editor/key_override_editor.h"
#include "gui/editor/tap_dance_editor.h"
#include "tests/support/emulator_fixture.h"

// Five little-endian 16-bit values, as a tap-dance or combo entry travels.
inline EntryBytes u16_entry(const std::array<int, 5>& values)
{
    EntryBytes out{};
    for (size_t i = 0; i < 5; ++i) {
        out[2 * i] = quint8(values[i] & 0xFF);
        out[2 * i + 1] = quint8(values[i] >> 8);
    }
    return out;
}

inline EntryBytes override_entry(const KeyOverrideEntry& entry)
{
    const QByteArray bytes = entry.serialize();
    EntryBytes out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = quint8(bytes.at(int(i)));
    return out;
}

// The set request for one entry: 0xFE 0x0D, set code, index, the 10 entry bytes.
inline QByteArray set_request(int set_code, int idx, const EntryBytes& entry)
{
    QByteArray out = req({0xFE, 0x0D, set_code, idx});
    for (size_t i = 0; i < entry.size(); ++i)
        out[4 + int(i)] = char(entry[i]);
    return out;
}

// One entry write as the keyboard receives it: the set request, then the get request
// that reads the entry back.
inline QList<QByteArray> entry_write(int set_code, int idx, const EntryBytes& entry)
{
    return {set_request(set_code, idx, entry), req({0xFE, 0x0D, set_code - 1, idx})};
}

// page with its inputs made, as showing it makes them.
template <class Page>
Page* built(Page* page)
{
    page->ensure_built();
    return page;
}

// A two-key board with the given table sizes; locked, with two unlock keys.
inline EmulatedKeyboardConfig dynamic_config(int tap_dance, int combos, int key_overrides)
{
    EmulatedKeyboardConfig c = basic_config(matrix_definition(1, 2));
    c.tap_dance_count = tap_dance;
    c.combo_count = combos;
    c.key_override_count = key_overrides;
    return c;
}

// One of the three tabs, created and rebuilt with the opened keyboard.
template <class Editor>
struct DynamicEditorFixture {
    explicit DynamicEditorFixture(const EmulatedKeyboardConfig& config)
    {
        previous_sleep = set_hid_sleep([](int) {});
        emulated = backend.add_keyboard(config);
        set_hid_backend(&backend);
        device = find_kelo_devices(nlohmann::json(), true).value(0);
        device->open();
        editor = new Editor();
        host.setLayout(editor);
        editor->rebuild(device);
        backend.clear_log();
    }
    ~DynamicEditorFixture()
    {
        set_hid_backend(nullptr);
        set_hid_sleep(previous_sleep);
    }

    Keyboard* keyboard() const { return static_cast<KeloKeyboard*>(device.get())->keyboard.get(); }

    QList<QByteArray> requests() const
    {
        QList<QByteArray> out;
        for (const EmulatorLogEntry& e : backend.log())
            out << e.bytes;
        return out;
    }

    SleepFunction previous_sleep;
    EmulatorBackend backend;
    EmulatedKeyboard* emulated = nullptr;
    std::shared_ptr<KeloDevice> device;
    QWidget host;
    Editor* editor = nullptr;
};
