/*
 * Builds an emulated keyboard with chosen lighting facilities and wraps one lighting editor of
 * type Editor around it, so a test can drive the editor's widgets and read back the raw requests
 * the emulator logged. lighting_config turns a LightingBoard into a keyboard definition, the
 * emulator's facility flags and a preset state whose bytes differ. LightingFixture then installs
 * the emulator as the global HID backend, opens the first device found, builds the editor in a
 * shown host widget and clears the log. After that, requests() holds only what the test itself
 * caused. The constructor swaps out the global HID sleep hook and backend, and the destructor puts
 * the sleep hook back and removes the backend.
 */
#pragma once

// A lighting tab on one emulated keyboard, its controls driven as a user drives them and
// its requests read back from the emulator's log.

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/widgets/clickable_label.h"
#include "tests/support/emulator_fixture.h"

// Which lighting facilities the emulated keyboard has: a null string leaves the matching
// definition key out, and a false flag leaves both the definition entry and the emulator facility
// off.
struct LightingBoard {
    const char* lighting = nullptr;    // the definition's "lighting", or none
    const char* controller = nullptr;  // "kelo" "rgb_matrix_control", or none
    bool underglow = false;
    bool indicators = false;
    bool logo = false;
};

// A keyboard with the given facilities and a state whose bytes are easy to tell apart.
inline EmulatedKeyboardConfig lighting_config(const LightingBoard& b)
{
    nlohmann::json def = matrix_definition(1, 2);
    nlohmann::json kelo = nlohmann::json::object();
    if (b.lighting)
        def["lighting"] = b.lighting;
    if (b.controller)
        kelo["rgb_matrix_control"] = b.controller;
    if (b.underglow)
        kelo["underglow_rgb_matrix"] = "advanced";
    if (b.indicators)
        kelo["rgb_indicators"] = "advanced";
    // The kelo object is attached only if some facility put a key into it, so a board without any
    // of them has no kelo entry at all.
    if (!kelo.empty())
        def["kelo"] = kelo;
    EmulatedKeyboardConfig c = basic_config(def);
    // A null lighting becomes an empty string, which matches none of the kinds below, so all three
    // engines stay off; the combined QMK kind turns on both rgblight and backlight.
    const std::string kind = b.lighting ? b.lighting : "";
    c.qmk_rgblight = kind == "qmk_rgblight" || kind == "qmk_backlight_rgblight";
    c.qmk_backlight = kind == "qmk_backlight" || kind == "qmk_backlight_rgblight";
    c.kelorgb = kind == "kelorgb";
    c.underglow_engine = b.underglow;
    c.indicators = b.indicators;
    c.logo_light = b.logo;
    // The indicator effects 1, 2, 5 match the preset indicator modes below, so every lock starts
    // on an effect the keyboard lists.
    c.kelorgb_effects = {1, 13, 40};
    c.underglow_effects = {2, 3};
    c.indicator_effects = {1, 2, 5};
    // Two different limits let a test tell which one a slider took; the indicator tests expect 180
    // on Caps Lock's brightness.
    c.rgb_maximum_brightness = 180;
    c.ug_maximum_brightness = 170;
    c.indicator_led_count = 2;
    EmulatedLighting& l = c.lighting;
    l.rgblight_brightness = 0x30;
    l.rgblight_effect = 2;
    l.rgblight_hue = 0x40;
    l.rgblight_saturation = 0x50;
    l.backlight_brightness = 0x60;
    l.backlight_effect = 0;
    l.rgb_mode = 13;
    l.rgb_speed = 0x80;
    l.rgb_hsv = {10, 20, 30};
    l.underglow_enable = 1;
    l.key_enable = 1;
    l.logo_enable = 1;
    l.indicator_override = 0;
    l.ug_mode = 2;
    l.ug_speed = 5;
    l.ug_hsv = {40, 50, 60};
    // Each three-entry array here is indexed Num, Caps, Scroll, and each lock's colour bytes
    // differ from the others. For example, Caps has HSV 21, 22, 23 and only its key flag set.
    EmulatedIndicators& i = c.indicator_state;
    i.mode = {1, 2, 5};
    i.hsv = {{{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}};
    i.all_led = {1, 0, 0};
    i.key_led = {0, 1, 0};
    i.logo_led = {0, 0, 1};
    i.led = {0, 1, 0};
    return c;
}

template <class Editor>
struct LightingFixture {
    explicit LightingFixture(const EmulatedKeyboardConfig& config)
    {
        // HID waits become no-ops for the fixture's lifetime, and the previous hook is kept so the
        // destructor can restore it.
        previous_sleep = set_hid_sleep([](int) {});
        Dialogs::set_test_mode(true);
        Dialogs::clear();
        // The keyboard is added before the backend is installed, so the device search finds it.
        emulated = backend.add_keyboard(config);
        set_hid_backend(&backend);
        device = find_kelo_devices(nlohmann::json(), true).value(0);
        device->open();
        // setLayout makes host the parent of the editor layout, so host deletes it; editor is only
        // a borrowed pointer.
        editor = new Editor();
        host.setLayout(editor);
        host.resize(600, 900);
        host.show();
        // rebuild reads the keyboard's state. Clearing the log straight after means those reads
        // never show up in requests().
        editor->rebuild(device);
        backend.clear_log();
    }
    ~LightingFixture()
    {
        set_hid_backend(nullptr);
        set_hid_sleep(previous_sleep);
        Dialogs::clear();
    }

    // Reaches the protocol Keyboard through a static cast of the device to KeloKeyboard; the
    // pointer is only good while device holds that object.
    Keyboard* keyboard() const { return static_cast<KeloKeyboard*>(device.get())->keyboard.get(); }

    template <class W>
    W* find(const QString& name) const
    {
        // findChild searches all of host's descendants by object name and returns null when
        // nothing of type W has that name.
        return host.findChild<W*>(name);
    }

    // Raw bytes of every logged request, in the order sent since the last clear; tests compare
    // whole lists, so the number of requests is checked as well as their content.
    QList<QByteArray> requests() const
    {
        QList<QByteArray> out;
        for (const EmulatorLogEntry& e : backend.log())
            out << e.bytes;
        return out;
    }
    void clear() { backend.clear_log(); }

    // Slider steps go out once control is back in the event loop.
    static void settle()
    {
        // Three passes instead of one, so that events posted while an earlier pass runs also get
        // handled.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Texts of the shown labels of column 0, top to bottom.
    QStringList shown_labels() const
    {
        QStringList out;
        // Editor must expose its grid as container. Empty cells and non-label widgets are skipped,
        // and so are labels that were hidden; isHidden does not depend on whether host is on
        // screen.
        QGridLayout* grid = editor->container;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem* item = grid->itemAtPosition(r, 0);
            auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            if (label && !label->isHidden())
                out << label->text();
        }
        return out;
    }

    // Members are destroyed in reverse order, so host and the editor it owns go first, then the
    // device, then the backend the device was opened through.
    SleepFunction previous_sleep;
    EmulatorBackend backend;
    EmulatedKeyboard* emulated = nullptr;
    std::shared_ptr<KeloDevice> device;
    QWidget host;
    Editor* editor = nullptr;
};

// A lighting get request as the keyboard receives it.
inline QByteArray get(int id)
{
    // Command 0x08 followed by the id; for example, get(0x41) is one of the reads expected after
    // an indicator colour is picked.
    return req({0x08, id});
}
