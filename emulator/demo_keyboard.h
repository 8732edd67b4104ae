#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include "emulator/emulated_keyboard_config.h"

// The built-in demo board's definition (JSON text).
extern const char* const DEMO_DEFINITION_JSON;

// The full-featured demo keyboard: 75% layout with a knob, four layers, macros with
// delays, tap dance, combos, key overrides, QMK settings, KeloRGB with underglow
// engine, lock indicators and logo light, Kabu bootloader.
EmulatedKeyboardConfig demo_keyboard_config();

// A keyboard for a designer's definition: the features its definition asks for,
// a plain starting keymap, an id derived from `source` so it stays the same
// between runs.
EmulatedKeyboardConfig design_keyboard_config(const nlohmann::json& definition,
                                              const QString& source);
