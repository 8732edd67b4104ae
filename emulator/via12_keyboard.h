#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include "emulator/emulated_keyboard_config.h"

class EmulatorBackend;

// A plain VIA keyboard reporting VIA protocol 12: no Kelo commands, keycodes in the
// newer numbering, encoders through VIA's own commands, no fixed lighting ids. Its ids
// are the definition's "vendorId" and "productId" when it has them.
EmulatedKeyboardConfig via12_keyboard_config(const nlohmann::json& definition,
                                             const QString& source);

// The VIA definition stack entries ("definitions" members, keyed like a keyboard's
// via_id) under which the plain VIA keyboards of `backend` are found.
nlohmann::json emulated_via_definitions(EmulatorBackend& backend);
