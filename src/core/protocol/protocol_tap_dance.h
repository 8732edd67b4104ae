#pragma once

#include "core/protocol/protocol_dynamic.h"

// Tap-dance table. Keyboard loading calls reload_tap_dance() after reload_dynamic();
// the layout file uses save_tap_dance() / restore_tap_dance() for "tap_dance".
class ProtocolTapDance : public virtual ProtocolDynamic {
public:
    void reload_tap_dance();
    TapDanceEntry tap_dance_get(int idx) const;
    // Writes the entry when it differs from the stored one; every keycode field equal to
    // RESET_KEYCODE asks for an unlock first. Throws ValueError for an index outside the
    // table or a value that does not fit 16 bits. The entry is read back: when the keyboard
    // kept another one, that becomes the stored entry and the write fails as refused.
    void tap_dance_set(int idx, const TapDanceEntry& entry);
    nlohmann::json save_tap_dance() const;
    // Every element is checked before the first write.
    void restore_tap_dance(const nlohmann::json& list);
    // The two halves of restore_tap_dance: every entry checked first (throws on a malformed
    // one, sending nothing), then written.
    QList<TapDanceEntry> parse_tap_dance(const nlohmann::json& list) const;
    void write_tap_dance(const QList<TapDanceEntry>& entries);
};
