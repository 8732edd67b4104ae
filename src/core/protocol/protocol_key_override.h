#pragma once

#include "core/protocol/protocol_dynamic.h"

// Key-override table. Keyboard loading calls reload_key_override() last; the layout
// file uses save_key_override() / restore_key_override() for "key_override".
class ProtocolKeyOverride : public virtual ProtocolDynamic {
public:
    void reload_key_override();
    KeyOverrideEntry key_override_get(int idx) const;
    // Writes the entry (one attempt) when it differs; a replacement equal to
    // RESET_KEYCODE asks for an unlock first. Read back (the read with the usual attempts)
    // and refused as tap_dance_set.
    void key_override_set(int idx, const KeyOverrideEntry& entry);
    nlohmann::json save_key_override() const;
    void restore_key_override(const nlohmann::json& list);
    // The two halves of restore_key_override: every entry checked first (throws on a malformed
    // one, sending nothing), then written.
    QList<KeyOverrideEntry> parse_key_override(const nlohmann::json& list) const;
    void write_key_override(const QList<KeyOverrideEntry>& entries);
};
