#pragma once

#include <QString>

#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "core/protocol/base_protocol.h"

// Hue, saturation, value; each 0..255.
using Hsv = std::array<int, 3>;

// The lock keys whose indicators the keyboard lights, in the order their values travel.
enum LockKey { NUM_LOCK, CAPS_LOCK, SCROLL_LOCK, LOCK_KEY_COUNT };

// One lock indicator: its effect and colour, and the LEDs that show it (a flag for all,
// key, underglow or logo LEDs, else the single LED `led`).
struct LockIndicator {
    int mode = 0;
    Hsv hsv = {0, 0, 0};
    int all_led = 0;
    int key_led = 0;
    int underglow_led = 0;
    int logo_led = 0;
    int led = 0;
};

// The keyboard's lighting state and every lighting request. The keyboard object calls
// reload_persistent_rgb(definition) and then reload_rgb() while loading (after the
// macros, before the QMK settings); the lighting tabs call reload_rgb() again when they
// refresh. Set operations store their argument, then send the request built from the
// fields, whether the value changed or not. Nothing here is saved in the layout file.
class ProtocolLighting : public virtual BaseProtocol {
public:
    // Reads the lighting kind from the definition's "lighting" member and the feature
    // levels from its "kelo" object, then what does not change while the keyboard
    // stays plugged in: KeloRGB information and the supported-effect sets.
    // Throws "Unsupported KeloRGB protocol ({}), update your Kelo version to latest".
    void reload_persistent_rgb(const nlohmann::json& definition);
    // Reads the current lighting values of every facility the keyboard has.
    void reload_rgb();

    void set_qmk_rgblight_brightness(int value);
    void set_qmk_rgblight_effect(int index);
    void set_qmk_rgblight_effect_speed(int value);
    // Sends the brightness first, then hue and saturation; underglow_color is left as
    // it was until the next reload_rgb().
    void set_qmk_rgblight_color(int h, int s, int v);
    void set_qmk_backlight_brightness(int value);
    void set_qmk_backlight_effect(int value);

    void set_kelorgb_brightness(int value);
    void set_kelorgb_speed(int value);
    void set_kelorgb_mode(int value);
    void set_kelorgb_color(int h, int s, int v);

    void set_ugrgb_brightness(int value);
    void set_ugrgb_speed(int value);
    void set_ugrgb_mode(int value);
    void set_ugrgb_color(int h, int s, int v);

    void set_key_rgb(int value);
    void set_underglow_rgb(int value);
    void set_logo_rgb(int value);
    void set_indicator_override(int value);

    // Lock indicators: effect, brightness and colour go out in one request, the LED
    // choice of all three in another.
    void set_lock_mode(LockKey lock, int value);
    void set_lock_brightness(LockKey lock, int value);
    void set_lock_color(LockKey lock, int h, int s, int v);
    // Sets one LED field (&LockIndicator::key_led, ...) of the lock.
    void set_lock_led(LockKey lock, int LockIndicator::*field, int value);

    // Make the current lighting (save_rgb) or lock-indicator state (save_rgb_indicators)
    // persistent on the keyboard.
    void save_rgb();
    void save_rgb_indicators();

    // Lighting kinds from the definition's "lighting".
    bool lighting_qmk_rgblight = false;
    bool lighting_qmk_backlight = false;
    bool lighting_kelorgb = false;
    // Set from the KeloRGB information reply only; never cleared.
    bool logo_rgb = false;

    // QMK rgblight ("underglow") and backlight.
    int underglow_brightness = -1;
    int underglow_effect = -1;
    int underglow_effect_speed = -1;
    std::array<int, 2> underglow_color = {0, 0};
    int backlight_brightness = -1;
    int backlight_effect = -1;

    // KeloRGB per-key lighting.
    int rgb_version = -1;
    int rgb_maximum_brightness = -1;
    int rgb_mode = -1;
    int rgb_speed = -1;
    Hsv rgb_hsv = {0, 0, 0};
    std::set<int> rgb_supported_effects;

    // Controller switches.
    int underglow_rgb_enable = -1;
    int key_rgb_enable = -1;
    int logo_rgb_enable = -1;
    int indicator_override = 0;

    // Underglow engine.
    int ug_rgb_mode = -1;
    int ug_rgb_speed = -1;
    int ug_rgb_maximum_brightness = -1;
    Hsv ug_rgb_hsv = {0, 0, 0};
    std::set<int> ug_rgb_supported_effects;

    // Lock indicators, by LockKey.
    std::array<LockIndicator, LOCK_KEY_COUNT> lock_indicators;
    int indicator_led_num = 0;
    std::set<int> ind_supported_effects;

    // The definition's "kelo" feature levels as reload_persistent_rgb() found them.
    bool rgb_matrix_control_advanced() const { return controller_advanced_; }
    bool underglow_rgb_matrix_advanced() const { return underglow_advanced_; }
    bool rgb_indicators_advanced() const { return indicators_advanced_; }

protected:
    // The five composite requests; each carries the whole current state of its group.
    void _kelorgb_set_mode();
    void _ugrgb_set_mode();
    void _rgb_control_set_mode();
    void _rgb_indicators_set_mode();
    void _rgb_indicators_set_led();

private:
    QByteArray get_value(int id, int retries = DEFAULT_RETRIES);
    // Pages through a supported-effect list until a page holds 0xFFFF.
    std::set<int> read_supported_effects(int sub_command);

    bool controller_advanced_ = false;
    bool underglow_advanced_ = false;
    bool indicators_advanced_ = false;
};
