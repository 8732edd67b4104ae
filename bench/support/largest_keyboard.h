/*
 * Builds an emulated keyboard config at the limits named by the constants, plus a settings
 * definition for it. largest_keyboard() sets a keymap of ROWS rows of COLS "r,c" labels plus an
 * encoder row, advanced lighting, a macro buffer filled to MACRO_MEMORY bytes, ENTRIES tap dances,
 * combos and key overrides, SETTINGS settings and effect lists. settings_definition() describes
 * those same setting ids, so the two go together.
 */
#pragma once

// The largest keyboard the protocol allows in practice, shared by the benchmarks that
// load it (bench_load) and switch to it (bench_switch).

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include "emulator/emulated_keyboard.h"

constexpr int LAYERS = 16, ROWS = 8, COLS = 24, ENCODERS = 4, MACROS = 255, MACRO_MEMORY = 4096;
constexpr int ENTRIES = 128, SETTINGS = 64;

inline EmulatedKeyboardConfig largest_keyboard()
{
    nlohmann::json keymap = nlohmann::json::array();
    for (int r = 0; r < ROWS; ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (int c = 0; c < COLS; ++c)
            row.push_back(QString("%1,%2").arg(r).arg(c).toStdString());
        keymap.push_back(row);
    }
    nlohmann::json enc = nlohmann::json::array();
    // Two entries per encoder, pushed as one extra keymap row after the ROWS rows.
    for (int e = 0; e < ENCODERS; ++e)
        for (int d = 0; d < 2; ++d)
            enc.push_back(QString("%1,%2\n\n\n\n\n\n\n\n\ne").arg(e).arg(d).toStdString());
    keymap.push_back(enc);

    EmulatedKeyboardConfig c;
    c.definition = {
        {"name", "Largest"},
        {"matrix", {{"rows", ROWS}, {"cols", COLS}}},
        {"layouts",
         {{"labels", {"Split backspace", {"Bottom row", "ANSI", "Tsangan"}}}, {"keymap", keymap}}},
        {"lighting", "kelorgb"},
        {"kelo",
         {{"rgb_matrix_control", "advanced"},
          {"underglow_rgb_matrix", "advanced"},
          {"rgb_indicators", "advanced"}}}};
    c.layers = LAYERS;
    c.macro_count = MACROS;
    c.macro_buffer_size = MACRO_MEMORY;
    // Macros filling the whole buffer: 255 terminators and text in between.
    QByteArray macros;
    for (int m = 0; m < MACROS; ++m) {
        // The 3841 bytes left after the 255 terminators split as 15 per macro with 16 over, so
        // macros 0 to 15 get 16 bytes and the rest 15, filling exactly 4096.
        int len = (MACRO_MEMORY - MACROS) / MACROS + (m < (MACRO_MEMORY - MACROS) % MACROS ? 1 : 0);
        macros += QByteArray(len, char('a' + m % 26));
        macros += '\0';
    }
    c.macro_buffer = macros;
    c.tap_dance_count = c.combo_count = c.key_override_count = ENTRIES;
    for (int i = 0; i < SETTINGS; ++i)
        c.qmk_settings.push_back({quint16(100 + i), 1 + i % 4, quint32(i)});
    c.kelorgb = c.underglow_engine = c.indicators = c.logo_light = true;
    // Ids start at 1: 119 keyboard effects, then 39 underglow and 11 indicator effects below.
    for (int i = 1; i < 120; ++i)
        c.kelorgb_effects.push_back(quint16(i));
    for (int i = 1; i < 40; ++i)
        c.underglow_effects.push_back(quint16(i));
    for (int i = 1; i < 12; ++i)
        c.indicator_effects.push_back(quint16(i));
    c.indicator_led_count = 4;
    return c;
}

// A settings definition that knows all 64 ids of the keyboard.
inline nlohmann::json settings_definition()
{
    nlohmann::json fields = nlohmann::json::array();
    for (int i = 0; i < SETTINGS; ++i)
        fields.push_back({{"qsid", 100 + i},
                          {"type", "integer"},
                          {"title", "x"},
                          {"width", 1 + i % 4},
                          {"min", 0},
                          {"max", 1000}});
    return {{"tabs", {{{"name", "all"}, {"fields", fields}}}}};
}
