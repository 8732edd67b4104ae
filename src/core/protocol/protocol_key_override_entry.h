#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

// The option byte of a key override. Bit 6 is unused and always written as 0.
class KeyOverrideOptions {
public:
    explicit KeyOverrideOptions(int value = 0);
    int serialize() const;
    bool operator==(const KeyOverrideOptions& other) const
    {
        return serialize() == other.serialize();
    }
    bool operator!=(const KeyOverrideOptions& other) const { return !(*this == other); }

    bool activation_trigger_down = false;
    bool activation_required_mod_down = false;
    bool activation_negative_mod_up = false;
    bool one_mod = false;
    bool no_reregister_trigger = false;
    bool no_unregister_on_other_key_down = false;
    bool enabled = false;
};

// One key override; two entries are equal when their 10-byte encodings are.
class KeyOverrideEntry {
public:
    KeyOverrideEntry() = default;
    KeyOverrideEntry(int trigger, int replacement, int layers, int trigger_mods,
                     int negative_mod_mask, int suppressed_mods, KeyOverrideOptions options);

    // trigger, replacement, layers (16-bit little-endian), the three masks, the options.
    QByteArray serialize() const;
    // Reads the 10 bytes at data[offset..].
    static KeyOverrideEntry deserialize(const QByteArray& data, int offset = 0);
    // Throws ValueError when a field does not fit its width.
    void validate() const;

    // Layout-file form: an object with the seven members below.
    nlohmann::json save() const;
    // Throws ValueError when a member is missing or does not fit its width.
    static KeyOverrideEntry restore(const nlohmann::json& saved);

    bool operator==(const KeyOverrideEntry& other) const
    {
        return serialize() == other.serialize();
    }
    bool operator!=(const KeyOverrideEntry& other) const { return !(*this == other); }

    int trigger = 0;
    int replacement = 0;
    int layers = 0;
    int trigger_mods = 0;
    int negative_mod_mask = 0;
    int suppressed_mods = 0;
    KeyOverrideOptions options;
};
