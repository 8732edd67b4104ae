/*
 * Keeps the keyboard's combo table in combo_entries and moves it between the keyboard and a layout
 * file. reload_combo reads combo_count entries through the shared dynamic-entry reader and decodes
 * each one as five little-endian 16-bit keycodes. combo_set writes a single entry and checks it
 * against the read-back. Restoring parses the whole saved list first, so a malformed entry throws
 * before anything is sent, then writes the entries in index order through combo_set; an unchanged
 * entry costs no request.
 */
#include "core/protocol/protocol_combo.h"

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/unlocker.h"

namespace {

// All five keycodes, the output included, must lie in 0..65535, or ValueError is thrown before any
// request.
void validate(const ComboEntry& entry)
{
    for (int v : entry)
        check_dynamic_field("combo keycode", v, 0xFFFF);
}

// A saved combo is a JSON array of exactly five keycodes, each a catalogue name or a number; an
// array of four or six throws.
ComboEntry entry_from_saved(const nlohmann::json& saved)
{
    if (!saved.is_array() || saved.size() != 5)
        throw ValueError(QString("saved combo %1 must hold five keycodes")
                             .arg(QString::fromStdString(saved.dump())));
    ComboEntry entry{};
    for (size_t i = 0; i < 5; ++i)
        entry[i] = dynamic_keycode_field("combo keycode", saved[i]);
    return entry;
}

}  // namespace

void ProtocolCombo::reload_combo()
{
    // The result is built locally and assigned last, so a failed read leaves combo_entries as it
    // was.
    QList<ComboEntry> entries;
    for (const QByteArray& data : read_dynamic_entries(DYNAMIC_KELO_COMBO_GET, combo_count))
        entries.append(decode_u16_group(data));
    combo_entries = entries;
}

ComboEntry ProtocolCombo::combo_get(int idx) const
{
    check_dynamic_index("combo", idx, combo_entries.size());
    return combo_entries.at(idx);
}

void ProtocolCombo::combo_set(int idx, const ComboEntry& entry)
{
    check_dynamic_index("combo", idx, combo_entries.size());
    validate(entry);
    // When the entry is already held, there is no request and no unlock.
    if (combo_entries.at(idx) == entry)
        return;
    // Index 4 is the output keycode, and the unlock comes before the write that needs it.
    if (entry[4] == RESET_KEYCODE)
        Unlocker::unlock(*this);
    combo_entries[idx] = entry;
    const ComboEntry held = decode_u16_group(
        write_dynamic_entry(DYNAMIC_KELO_COMBO_SET, idx, encode_u16_group(entry), DEFAULT_RETRIES));
    // A mismatch is a refusal. The cache takes the held entry, so it matches the keyboard, and
    // RuntimeError follows.
    if (held != entry) {
        combo_entries[idx] = held;
        throw_refused(DYNAMIC_KELO_COMBO_SET, idx);
    }
}

nlohmann::json ProtocolCombo::save_combo() const
{
    nlohmann::json out = nlohmann::json::array();
    for (const ComboEntry& e : combo_entries) {
        nlohmann::json saved = nlohmann::json::array();
        for (int kc : e)
            saved.push_back(keycode_json(kc));
        out.push_back(saved);
    }
    return out;
}

void ProtocolCombo::restore_combo(const nlohmann::json& list)
{
    write_combo(parse_combo(list));
}

QList<ComboEntry> ProtocolCombo::parse_combo(const nlohmann::json& list) const
{
    check_dynamic_list("combo", list);
    QList<ComboEntry> entries;
    // Stops at the shorter of the saved list and the table read from the keyboard. For example,
    // with 8 saved entries and 4 on the keyboard, entries 0..3 are parsed and the rest are
    // dropped.
    for (size_t x = 0; x < list.size() && int(x) < combo_entries.size(); ++x)
        entries.append(entry_from_saved(list[x]));
    return entries;
}

void ProtocolCombo::write_combo(const QList<ComboEntry>& entries)
{
    // The first refused entry throws and stops the loop, and later entries are not written.
    for (int x = 0; x < entries.size(); ++x)
        combo_set(x, entries[x]);
}
