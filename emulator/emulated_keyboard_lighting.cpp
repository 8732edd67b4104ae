// The keyboard side of the requests on qMK backlight and rgblight, per-key lighting, the underglow engine and the
// lock indicators.
#include "emulator/emulated_keyboard.h"

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

// Writes up to 15 ids strictly greater than `after`, in ascending order, as little-endian words at
// bytes 2 to 31, and pads the remaining slots with 0xFFFF, or 0 under the terminator fault. E.g.
// with ids 1 to 20, after 0 yields 1 to 15; after 15 then yields 16 to 20 followed by ten
// terminators.
void EmulatedKeyboard::fill_effect_page(QByteArray& r, const std::set<quint16>& ids,
                                        quint16 after) const
{
    int slot = 0;
    for (auto it = ids.upper_bound(after); it != ids.end() && slot < 15; ++it, ++slot)
        put16le(r, 2 + 2 * slot, *it);
    for (; slot < 15; ++slot)
        put16le(r, 2 + 2 * slot, omit_terminator_ ? 0 : 0xFFFF);
}

void EmulatedKeyboard::handle_lighting_get(QByteArray& r)
{
    quint8 id = u8(r, 1);
    const EmulatedLighting& l = lighting_;
    const EmulatedIndicators& ind = indicators_;
    // The set sorts and removes duplicates, and drops 0xFFFF so that no id can be read as the end
    // marker.
    auto effects = [](const std::vector<quint16>& v) {
        std::set<quint16> s(v.begin(), v.end());
        s.erase(0xFFFF);
        return s;
    };
    // Any id in this range that is not brightness, effect or speed is answered as the colour, with
    // hue at byte 2 and saturation at byte 3.
    if (config_.qmk_rgblight && id >= QMK_RGBLIGHT_BRIGHTNESS && id <= QMK_RGBLIGHT_COLOR) {
        if (id == QMK_RGBLIGHT_BRIGHTNESS)
            put(r, 2, l.rgblight_brightness);
        else if (id == QMK_RGBLIGHT_EFFECT)
            put(r, 2, l.rgblight_effect);
        else if (id == QMK_RGBLIGHT_EFFECT_SPEED)
            put(r, 2, l.rgblight_speed);
        else {
            put(r, 2, l.rgblight_hue);
            put(r, 3, l.rgblight_saturation);
        }
        return;
    }
    if (config_.qmk_backlight && (id == QMK_BACKLIGHT_BRIGHTNESS || id == QMK_BACKLIGHT_EFFECT)) {
        put(r, 2, id == QMK_BACKLIGHT_BRIGHTNESS ? l.backlight_brightness : l.backlight_effect);
        return;
    }
    // Each facility is tried only when the config enables it; an id matching none of its cases
    // falls through to the next facility and finally to UNHANDLED.
    if (config_.kelorgb) {
        switch (id) {
        case KELORGB_GET_INFO:
            put16le(r, 2, quint16(config_.kelorgb_version));
            put(r, 4, config_.rgb_maximum_brightness);
            put(r, 5, config_.logo_light ? 0x11 : 0);
            return;
        case KELORGB_GET_MODE:
            put16le(r, 2, l.rgb_mode);
            put(r, 4, l.rgb_speed);
            for (int i = 0; i < 3; ++i)
                put(r, 5 + i, l.rgb_hsv[size_t(i)]);
            put(r, 8, l.underglow_enable);
            put(r, 9, l.key_enable);
            put(r, 10, l.logo_enable);
            put(r, 11, l.indicator_override);
            return;
        case KELORGB_GET_SUPPORTED:
            // The page start is read from bytes 2 and 3 as an argument before the page overwrites
            // those bytes.
            fill_effect_page(r, effects(config_.kelorgb_effects), get16le(r, 2));
            return;
        }
    }
    if (config_.underglow_engine) {
        switch (id) {
        case KELORGB_GET_UNDERGLOW_INFO:
            put16le(r, 2, quint16(config_.kelorgb_version));
            put(r, 4, config_.ug_maximum_brightness);
            return;
        case KELORGB_GET_UNDERGLOW_MODE:
            put16le(r, 2, l.ug_mode);
            put(r, 4, l.ug_speed);
            for (int i = 0; i < 3; ++i)
                put(r, 5 + i, l.ug_hsv[size_t(i)]);
            return;
        case KELORGB_GET_UNDERGLOW_SUPPORTED:
            fill_effect_page(r, effects(config_.underglow_effects), get16le(r, 2));
            return;
        }
    }
    if (config_.indicators) {
        switch (id) {
        case KELORGB_GET_IND_INFO:
            // Reply layout is all_led at 2 to 4, led at 5 to 7, LED count at 8, key_led at 9 to
            // 11, underglow_led at 12 to 14 and logo_led at 15 to 17.
            for (int k = 0; k < 3; ++k) {
                put(r, 2 + k, ind.all_led[size_t(k)]);
                put(r, 5 + k, ind.led[size_t(k)]);
                put(r, 9 + k, ind.key_led[size_t(k)]);
                put(r, 12 + k, ind.underglow_led[size_t(k)]);
                put(r, 15 + k, ind.logo_led[size_t(k)]);
            }
            put(r, 8, config_.indicator_led_count);
            return;
        case KELORGB_GET_IND_MODE:
            // Three 16-bit modes fill bytes 2 to 7, then three hue, saturation, value triples fill
            // bytes 8 to 16.
            for (int k = 0; k < 3; ++k) {
                put16le(r, 2 + 2 * k, ind.mode[size_t(k)]);
                for (int c = 0; c < 3; ++c)
                    put(r, 8 + 3 * k + c, ind.hsv[size_t(k)][size_t(c)]);
            }
            return;
        case KELORGB_GET_IND_SUPPORTED:
            fill_effect_page(r, effects(config_.indicator_effects), get16le(r, 2));
            return;
        }
    }
    // Reached for unknown ids and for ids of facilities the config disables; only byte 0 is
    // marked.
    put(r, 0, UNHANDLED);
}

// Writes nothing into r except UNHANDLED at byte 0 when no enabled facility takes the id.
void EmulatedKeyboard::handle_lighting_set(QByteArray& r)
{
    quint8 id = u8(r, 1);
    EmulatedLighting& l = lighting_;
    EmulatedIndicators& ind = indicators_;
    // Mode 0 is always accepted; any other mode must be listed, with no filtering of 0xFFFF here.
    auto supported = [](const std::vector<quint16>& v, quint16 mode) {
        return mode == 0 || std::find(v.begin(), v.end(), mode) != v.end();
    };
    if (config_.qmk_rgblight && id >= QMK_RGBLIGHT_BRIGHTNESS && id <= QMK_RGBLIGHT_COLOR) {
        if (id == QMK_RGBLIGHT_BRIGHTNESS)
            l.rgblight_brightness = u8(r, 2);
        else if (id == QMK_RGBLIGHT_EFFECT)
            l.rgblight_effect = u8(r, 2);
        else if (id == QMK_RGBLIGHT_EFFECT_SPEED)
            l.rgblight_speed = u8(r, 2);
        else {
            l.rgblight_hue = u8(r, 2);
            l.rgblight_saturation = u8(r, 3);
        }
        return;
    }
    if (config_.qmk_backlight && (id == QMK_BACKLIGHT_BRIGHTNESS || id == QMK_BACKLIGHT_EFFECT)) {
        (id == QMK_BACKLIGHT_BRIGHTNESS ? l.backlight_brightness : l.backlight_effect) = u8(r, 2);
        return;
    }
    // Per-key and underglow modes share one layout: mode (16 bits), speed, hue,
    // saturation, value. An effect the firmware lacks is ignored; brightness is held to
    // the maximum.
    auto set_mode = [&](const std::vector<quint16>& effects, quint8 max_value, quint16& mode,
                        quint8& speed, std::array<quint8, 3>& hsv) {
        // An unsupported mode keeps the old mode, but speed and colour are still stored; value is
        // capped, e.g. 250 with a maximum of 200 stores 200.
        if (supported(effects, get16le(r, 2)))
            mode = get16le(r, 2);
        speed = u8(r, 4);
        hsv = {u8(r, 5), u8(r, 6), std::min(u8(r, 7), max_value)};
    };
    if (config_.kelorgb && id == KELORGB_SET_MODE) {
        set_mode(config_.kelorgb_effects, config_.rgb_maximum_brightness, l.rgb_mode, l.rgb_speed,
                 l.rgb_hsv);
        return;
    }
    if (config_.kelorgb && id == KELORGB_SET_CONTROLLER_MODE) {
        l.underglow_enable = u8(r, 2);
        l.key_enable = u8(r, 3);
        // Without a logo light, logo_enable is forced to 0 whatever the request says.
        l.logo_enable = config_.logo_light ? u8(r, 4) : 0;
        l.indicator_override = u8(r, 5);
        return;
    }
    if (config_.underglow_engine && id == KELORGB_SET_UNDERGLOW_MODE) {
        set_mode(config_.underglow_effects, config_.ug_maximum_brightness, l.ug_mode, l.ug_speed,
                 l.ug_hsv);
        return;
    }
    if (config_.indicators && id == KELORGB_SET_IND_MODE) {
        // Each indicator is checked on its own: an unsupported mode for one keeps its old mode,
        // while its colour is written anyway.
        for (int k = 0; k < 3; ++k) {
            if (supported(config_.indicator_effects, get16le(r, 2 + 2 * k)))
                ind.mode[size_t(k)] = get16le(r, 2 + 2 * k);
            for (int c = 0; c < 3; ++c)
                ind.hsv[size_t(k)][size_t(c)] = u8(r, 8 + 3 * k + c);
        }
        return;
    }
    if (config_.indicators && id == KELORGB_SET_IND_LED) {
        // This layout has no count byte, so key_led starts at 8, underglow_led at 11 and logo_led
        // at 14, one byte earlier than in the info reply.
        for (int k = 0; k < 3; ++k) {
            ind.all_led[size_t(k)] = u8(r, 2 + k);
            ind.led[size_t(k)] = u8(r, 5 + k);
            ind.key_led[size_t(k)] = u8(r, 8 + k);
            ind.underglow_led[size_t(k)] = u8(r, 11 + k);
            // Without a logo light, the logo LED values are stored as 0.
            ind.logo_led[size_t(k)] = config_.logo_light ? u8(r, 14 + k) : 0;
        }
        return;
    }
    put(r, 0, UNHANDLED);
}

// Returns a copy taken while the emulator mutex is held.
EmulatedLighting EmulatedKeyboard::lighting() const
{
    Lock lock(emulator_mutex());
    return lighting_;
}

EmulatedLighting EmulatedKeyboard::saved_lighting() const
{
    Lock lock(emulator_mutex());
    return saved_lighting_;
}

EmulatedIndicators EmulatedKeyboard::indicators() const
{
    Lock lock(emulator_mutex());
    return indicators_;
}

EmulatedIndicators EmulatedKeyboard::saved_indicators() const
{
    Lock lock(emulator_mutex());
    return saved_indicators_;
}

// Compares every field through std::tie; a new field must be added to both lists, or comparisons
// will ignore it.
bool EmulatedLighting::operator==(const EmulatedLighting& o) const
{
    return std::tie(rgblight_brightness, rgblight_effect, rgblight_speed, rgblight_hue,
                    rgblight_saturation, backlight_brightness, backlight_effect, rgb_mode,
                    rgb_speed, rgb_hsv, underglow_enable, key_enable, logo_enable,
                    indicator_override, ug_mode, ug_speed, ug_hsv) ==
           std::tie(o.rgblight_brightness, o.rgblight_effect, o.rgblight_speed, o.rgblight_hue,
                    o.rgblight_saturation, o.backlight_brightness, o.backlight_effect, o.rgb_mode,
                    o.rgb_speed, o.rgb_hsv, o.underglow_enable, o.key_enable, o.logo_enable,
                    o.indicator_override, o.ug_mode, o.ug_speed, o.ug_hsv);
}

// Compares all seven arrays element by element through std::tie, so two states are equal only when
// every mode, colour and LED value matches.
bool EmulatedIndicators::operator==(const EmulatedIndicators& o) const
{
    return std::tie(mode, hsv, all_led, led, key_led, underglow_led, logo_led) ==
           std::tie(o.mode, o.hsv, o.all_led, o.led, o.key_led, o.underglow_led, o.logo_led);
}
