#pragma once

// The per-keyboard catalogue at its largest: every group one keyboard can bring in at
// once. The picker benchmarks fill the catalogue with it.

#include <string>

#include "core/keycodes/keycodes.h"

inline KeyboardKeycodeInfo big_keyboard()
{
    KeyboardKeycodeInfo info;
    info.layers = 16;
    info.macro_count = 255;
    info.midi = "advanced";
    // Every lighting group one keyboard can select at once ("basic" and "advanced"
    // matrix control exclude each other, as do the two indicator levels).
    info.lighting_qmk_backlight = true;
    info.lighting_qmk_rgblight = true;
    info.lighting_kelorgb = true;
    info.rgb_matrix_control = "advanced";
    info.underglow_rgb_matrix = "advanced";
    info.rgb_indicators = "advanced";
    info.logo_rgb = true;
    info.custom_keycodes = nlohmann::json::array();
    for (int i = 0; i < 64; ++i) {
        const std::string n = std::to_string(i);
        info.custom_keycodes.push_back({{"name", "Custom\n" + n},
                                        {"title", "Custom keycode " + n},
                                        {"shortName", "CUSTOM_" + n}});
    }
    return info;
}
