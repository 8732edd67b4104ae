/*
 * Builds a small emulated keyboard with a keymap editor on it, for widget tests. The constructor
 * swaps in a no-op HID sleep and the fixture's emulator backend, then opens the first device
 * found. It then builds the layout editor and the keymap editor that takes it, and rebuilds both
 * on the device. Requests sent during that setup move to opening_requests and the log is cleared,
 * so requests() later shows only what a test causes. The destructor detaches the backend and
 * restores the previous sleep.
 */
#pragma once

#include <QWidget>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/editor/keymap_editor.h"
#include "gui/editor/layout_editor.h"
#include "gui/widgets/keyboard_widget.h"

// A small keyboard on an emulated bus: four keys, a second row with a two-way layout
// option, and one encoder.
inline EmulatedKeyboardConfig keymap_test_config()
{
    EmulatedKeyboardConfig c;
    c.definition = nlohmann::json::parse(R"({
        "name": "Keymap test",
        "matrix": {"rows": 2, "cols": 4},
        "layouts": {
            "labels": ["Split"],
            "keymap": [
                ["0,0", "0,1", "0,2", "0,3"],
                ["1,0", {"w": 2}, "1,1\n\n\n0,0"],
                [{"x": 1, "y": 3}, "1,1\n\n\n0,1", "1,2\n\n\n0,1"],
                [{"y": 1}, "0,0\n\n\n\n\n\n\n\n\ne", "0,1\n\n\n\n\n\n\n\n\ne"]
            ]
        }
    })");
    c.layers = 2;
    c.keymap[{0, 0, 0}] = 0x0004;  // KC_A
    c.keymap[{0, 0, 1}] = 0x4104;  // LT(1, KC_A)
    c.keymap[{0, 0, 2}] = 0x001D;  // KC_Z
    c.keymap[{0, 0, 3}] = 0x0006;  // KC_C
    c.keymap[{1, 0, 0}] = 0x0007;  // KC_D
    c.encoders[{0, 0, 0}] = 0x0080;
    c.unlock_keys = {{0, 0}, {1, 0}};
    c.unlock_counter = 3;
    return c;
}

struct KeymapFixture {
    explicit KeymapFixture(const EmulatedKeyboardConfig& config = keymap_test_config())
    {
        // The previous sleep function is kept so the destructor can put it back.
        previous_sleep = set_hid_sleep([](int) {});
        emulated = backend.add_keyboard(config);
        // Installed before the search, so find_kelo_devices sees the emulated keyboard.
        set_hid_backend(&backend);
        KeloDeviceList devices = find_kelo_devices(nlohmann::json(), true);
        device = devices.value(0);
        device->open();

        layout_editor = new LayoutEditor();
        layout_host.setLayout(layout_editor);
        // The layout editor comes first because the keymap editor is built on it; setLayout hands
        // each one to its host widget, which deletes it.
        editor = new KeymapEditor(layout_editor);
        host.setLayout(editor);
        host.resize(1000, 800);
        layout_editor->rebuild(device);
        editor->rebuild(device);
        for (const EmulatorLogEntry& e : backend.log())
            opening_requests << e.bytes;
        backend.clear_log();
    }
    ~KeymapFixture()
    {
        set_hid_backend(nullptr);
        set_hid_sleep(previous_sleep);
    }

    // Casts without a check, so the opened device must be a keyboard.
    Keyboard* keyboard() const { return static_cast<KeloKeyboard*>(device.get())->keyboard.get(); }
    KeyboardWidget* widget() const { return editor->container; }

    // The shown item of a matrix position, or of an encoder (index, direction).
    KeyItem* key(int row, int col) const
    {
        // Returns the first matching item in the widget's list, or nullptr when none is shown.
        for (KeyItem* w : widget()->widgets)
            if (!w->is_encoder() && w->desc.row == row && w->desc.col == col)
                return w;
        return nullptr;
    }
    KeyItem* encoder(int index, int direction) const
    {
        for (KeyItem* w : widget()->widgets)
            if (w->is_encoder() && w->desc.encoder_idx == index && w->desc.encoder_dir == direction)
                return w;
        return nullptr;
    }

    QPoint screen_point(const QPointF& drawing_point) const
    {
        // Drawing coordinates are multiplied by the widget's scale and rounded: at scale 2, (10.5,
        // 3) gives (21, 6).
        return (drawing_point * widget()->get_scale()).toPoint();
    }
    QPoint centre_of(KeyItem* w) const { return screen_point(w->bbox.center()); }
    QPoint inner_of(KeyItem* w) const
    {
        // Uses the centre of the key's mask rectangle, moved by its shift, rather than the centre
        // of its outer box.
        return screen_point(QRectF(w->mask_rect).center() + QPointF(w->shift_x, w->shift_y));
    }

    QList<QByteArray> requests() const
    {
        QList<QByteArray> out;
        for (const EmulatorLogEntry& e : backend.log())
            out << e.bytes;
        return out;
    }

    static QByteArray padded(std::initializer_list<int> bytes)
    {
        QByteArray m;
        for (int b : bytes)
            m.append(char(b));
        // Zero-filled to 32 bytes: {1, 2} becomes those two bytes followed by thirty zeros.
        return m + QByteArray(32 - m.size(), '\0');
    }

    // Every request of the open and the first rebuild (cleared from the log after).
    QList<QByteArray> opening_requests;
    SleepFunction previous_sleep;
    EmulatorBackend backend;
    EmulatedKeyboard* emulated = nullptr;
    std::shared_ptr<KeloDevice> device;
    // Declared after the backend and device, so these widgets and the editors they own are
    // destroyed before them.
    QWidget layout_host;
    QWidget host;
    LayoutEditor* layout_editor = nullptr;
    KeymapEditor* editor = nullptr;
};
