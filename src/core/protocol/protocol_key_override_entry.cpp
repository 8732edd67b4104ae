/*
 * Converts a key override between its fields, the 10-byte form the keyboard reads and writes, and
 * the JSON object used in layout files. In the wire layout, trigger, replacement and layers are
 * little-endian 16-bit values in bytes 0..5, followed by one byte each for the three modifier
 * masks and the options in bytes 6..9. restore reads a saved object member by member with range
 * checks, and validate applies the same widths to an entry built in code before it is sent.
 */
#include "core/protocol/protocol_key_override_entry.h"

#include "core/app/errors.h"
#include "core/protocol/protocol_dynamic.h"

// Each flag is one bit of the option byte. Bit 6 (0x40) has no flag, so it is lost on decode; 0x81
// sets activation_trigger_down and enabled.
KeyOverrideOptions::KeyOverrideOptions(int value)
    : activation_trigger_down(value & 0x01),
      activation_required_mod_down(value & 0x02),
      activation_negative_mod_up(value & 0x04),
      one_mod(value & 0x08),
      no_reregister_trigger(value & 0x10),
      no_unregister_on_other_key_down(value & 0x20),
      enabled(value & 0x80)
{}

int KeyOverrideOptions::serialize() const
{
    // Rebuilds the byte from the flags only, so 0xC1 read in serializes as 0x81.
    return (activation_trigger_down ? 0x01 : 0) | (activation_required_mod_down ? 0x02 : 0) |
           (activation_negative_mod_up ? 0x04 : 0) | (one_mod ? 0x08 : 0) |
           (no_reregister_trigger ? 0x10 : 0) | (no_unregister_on_other_key_down ? 0x20 : 0) |
           (enabled ? 0x80 : 0);
}

KeyOverrideEntry::KeyOverrideEntry(int trigger, int replacement, int layers, int trigger_mods,
                                   int negative_mod_mask, int suppressed_mods,
                                   KeyOverrideOptions options)
    : trigger(trigger),
      replacement(replacement),
      layers(layers),
      trigger_mods(trigger_mods),
      negative_mod_mask(negative_mod_mask),
      suppressed_mods(suppressed_mods),
      options(options)
{}

QByteArray KeyOverrideEntry::serialize() const
{
    QByteArray out;
    // Each value is masked to 16 bits, low byte first; a trigger of 0x0104 becomes 04 01.
    for (int v : {trigger, replacement, layers}) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    }
    // The masks and options take one byte each, which makes 10 bytes in all.
    for (int v : {trigger_mods, negative_mod_mask, suppressed_mods, options.serialize()})
        out.append(char(v & 0xFF));
    return out;
}

KeyOverrideEntry KeyOverrideEntry::deserialize(const QByteArray& data, int offset)
{
    // Bytes past the end of data read as 0, so a short reply decodes to zero fields instead of
    // failing.
    auto b = [&](int i) { return offset + i < data.size() ? int(quint8(data.at(offset + i))) : 0; };
    return KeyOverrideEntry(b(0) | (b(1) << 8), b(2) | (b(3) << 8), b(4) | (b(5) << 8), b(6), b(7),
                            b(8), KeyOverrideOptions(b(9)));
}

void KeyOverrideEntry::validate() const
{
    // Options are not checked here, because they are rebuilt from flags and always fit one byte.
    check_dynamic_field("trigger", trigger, 0xFFFF);
    check_dynamic_field("replacement", replacement, 0xFFFF);
    check_dynamic_field("layers", layers, 0xFFFF);
    check_dynamic_field("trigger_mods", trigger_mods, 0xFF);
    check_dynamic_field("negative_mod_mask", negative_mod_mask, 0xFF);
    check_dynamic_field("suppressed_mods", suppressed_mods, 0xFF);
}

nlohmann::json KeyOverrideEntry::save() const
{
    nlohmann::json out = nlohmann::json::object();
    out["trigger"] = keycode_json(trigger);
    out["replacement"] = keycode_json(replacement);
    // layers, the masks and options are saved as plain numbers; only the two keycodes go through
    // the catalogue.
    out["layers"] = layers;
    out["trigger_mods"] = trigger_mods;
    out["negative_mod_mask"] = negative_mod_mask;
    out["suppressed_mods"] = suppressed_mods;
    out["options"] = options.serialize();
    return out;
}

KeyOverrideEntry KeyOverrideEntry::restore(const nlohmann::json& saved)
{
    if (!saved.is_object())
        throw ValueError(QString("saved key override %1 is not an object")
                             .arg(QString::fromStdString(saved.dump())));
    // All seven members must be present. The first missing one is named in the ValueError before
    // any field is read.
    for (const char* key : {"trigger", "replacement", "layers", "trigger_mods", "negative_mod_mask",
                            "suppressed_mods", "options"}) {
        if (!saved.contains(key))
            throw ValueError(QString("saved key override %1 lacks \"%2\"")
                                 .arg(QString::fromStdString(saved.dump()), key));
    }
    // trigger and replacement accept catalogue names or numbers. The other members must be
    // integers in range, and options is checked against 0..255 before it is split into flags.
    KeyOverrideEntry entry(
        dynamic_keycode_field("trigger", saved["trigger"]),
        dynamic_keycode_field("replacement", saved["replacement"]),
        dynamic_int_field("layers", saved["layers"], 0xFFFF),
        dynamic_int_field("trigger_mods", saved["trigger_mods"], 0xFF),
        dynamic_int_field("negative_mod_mask", saved["negative_mod_mask"], 0xFF),
        dynamic_int_field("suppressed_mods", saved["suppressed_mods"], 0xFF),
        KeyOverrideOptions(dynamic_int_field("options", saved["options"], 0xFF)));
    entry.validate();
    return entry;
}
