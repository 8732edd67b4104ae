#pragma once

#include "core/protocol/protocol_dynamic.h"

// Combo table. Keyboard loading calls reload_combo() after reload_tap_dance(); the
// layout file uses save_combo() / restore_combo() for "combo".
class ProtocolCombo : public virtual ProtocolDynamic {
public:
    void reload_combo();
    ComboEntry combo_get(int idx) const;
    // Writes the entry when it differs; an output keycode equal to RESET_KEYCODE asks for
    // an unlock first. Read back and refused as tap_dance_set.
    void combo_set(int idx, const ComboEntry& entry);
    nlohmann::json save_combo() const;
    void restore_combo(const nlohmann::json& list);
    // The two halves of restore_combo: every entry checked first (throws on a malformed
    // one, sending nothing), then written.
    QList<ComboEntry> parse_combo(const nlohmann::json& list) const;
    void write_combo(const QList<ComboEntry>& entries);
};
