#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "emulator/lzma_pack.h"

// Lighting values a firmware keeps (and stores when asked to save).
struct EmulatedLighting {
    // QMK rgblight
    quint8 rgblight_brightness = 128;
    quint8 rgblight_effect = 1;
    quint8 rgblight_speed = 128;
    quint8 rgblight_hue = 0;
    quint8 rgblight_saturation = 255;
    // QMK backlight
    quint8 backlight_brightness = 128;
    quint8 backlight_effect = 0;
    // KeloRGB per-key lighting
    quint16 rgb_mode = 0;
    quint8 rgb_speed = 128;
    std::array<quint8, 3> rgb_hsv = {0, 255, 128};
    // controller switches
    quint8 underglow_enable = 1;
    quint8 key_enable = 1;
    quint8 logo_enable = 1;
    quint8 indicator_override = 0;
    // underglow engine
    quint16 ug_mode = 0;
    quint8 ug_speed = 128;
    std::array<quint8, 3> ug_hsv = {0, 255, 128};

    bool operator==(const EmulatedLighting& o) const;
};

// Lock-indicator lighting; arrays are in the order Num, Caps, Scroll Lock.
struct EmulatedIndicators {
    std::array<quint16, 3> mode = {0, 0, 0};
    std::array<std::array<quint8, 3>, 3> hsv = {};
    std::array<quint8, 3> all_led = {0, 0, 0};
    std::array<quint8, 3> led = {0, 0, 0};
    std::array<quint8, 3> key_led = {0, 0, 0};
    std::array<quint8, 3> underglow_led = {0, 0, 0};
    std::array<quint8, 3> logo_led = {0, 0, 0};

    bool operator==(const EmulatedIndicators& o) const;
};

struct EmulatedQmkSetting {
    quint16 id = 0;
    int width = 1;  // bytes on the wire, 1 to 4
    quint32 default_value = 0;
};

using EntryBytes = std::array<quint8, 10>;

// Everything a firmware build fixes, plus the state a fresh image starts with.
struct EmulatedKeyboardConfig {
    // The definition the keyboard serves, compressed on the fly.
    nlohmann::json definition = nlohmann::json::object();
    DefinitionContainer container = DefinitionContainer::Xz;
    // When not empty, served instead of the compressed definition (broken images).
    QByteArray definition_blob;

    int via_protocol = 9;
    // Negative: a plain VIA firmware without the Kelo commands.
    int kelo_protocol = 5;
    quint64 keyboard_id = 0x4B454C4F454D5531ULL;

    quint16 vendor_id = 0x4B45;
    quint16 product_id = 0x4D55;
    QString manufacturer = "Kelo";
    QString product = "Emulated Keyboard";
    QString serial_number = "kelo:f64c2b3c";

    int layers = 4;
    // Negative: as many as the definition's encoder legends name.
    int encoder_count = -1;
    // Starting keymap; positions not listed hold 0.
    std::map<std::tuple<int, int, int>, quint16> keymap;    // (layer, row, col)
    std::map<std::tuple<int, int, int>, quint16> encoders;  // (layer, index, direction)
    quint32 layout_options = 0;

    int macro_count = 16;
    int macro_buffer_size = 512;
    QByteArray macro_buffer;  // starting contents; the rest of the buffer is zero

    int tap_dance_count = 8;
    int combo_count = 8;
    int key_override_count = 8;
    std::vector<EntryBytes> tap_dance;  // starting entries, as on the wire
    std::vector<EntryBytes> combos;
    std::vector<EntryBytes> key_overrides;

    std::vector<EmulatedQmkSetting> qmk_settings;

    // Lighting facilities.
    bool qmk_rgblight = false;
    bool qmk_backlight = false;
    bool kelorgb = false;
    bool underglow_engine = false;
    bool indicators = false;
    int kelorgb_version = 1;
    std::vector<quint16> kelorgb_effects;  // supported ids besides 0
    std::vector<quint16> underglow_effects;
    std::vector<quint16> indicator_effects;
    quint8 rgb_maximum_brightness = 200;
    quint8 ug_maximum_brightness = 200;
    bool logo_light = false;
    quint8 indicator_led_count = 0;
    EmulatedLighting lighting;
    EmulatedIndicators indicator_state;

    // Unlock: the keys to hold (row, col), the counter's starting value.
    std::vector<std::pair<quint8, quint8>> unlock_keys;
    quint8 unlock_counter = 50;
    bool start_unlocked = false;

    // Kabu bootloader.
    bool has_bootloader = true;
    quint8 bootloader_version = 1;
    QByteArray bootloader_uid;  // empty: the keyboard id, least significant byte first
    quint16 bootloader_vendor_id = 0x4B45;
    quint16 bootloader_product_id = 0x4B42;

    // Demo behaviour: the unlock counts down by itself and the switch matrix shows
    // a scripted walk over the keys, since nobody holds keys of an emulated board.
    bool demo = false;
};
