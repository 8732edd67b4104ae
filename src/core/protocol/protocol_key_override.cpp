/*
 * Keeps the key-override table in key_override_entries in step with the keyboard and with layout
 * files, along the same path as the combo table. reload_key_override reads key_override_count
 * entries and decodes each through KeyOverrideEntry. key_override_set writes one entry with a
 * single attempt and checks the read-back. Restoring parses the whole saved list before writing
 * any of it.
 */
#include "core/protocol/protocol_key_override.h"

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/unlocker.h"

namespace {
// A lost key-override write is not repeated.
constexpr int KEY_OVERRIDE_SET_RETRIES = 1;
}  // namespace

void ProtocolKeyOverride::reload_key_override()
{
    // Assigned only after every read succeeds, so a failure keeps the old table.
    QList<KeyOverrideEntry> entries;
    for (const QByteArray& data :
         read_dynamic_entries(DYNAMIC_KELO_KEY_OVERRIDE_GET, key_override_count))
        entries.append(KeyOverrideEntry::deserialize(data));
    key_override_entries = entries;
}

KeyOverrideEntry ProtocolKeyOverride::key_override_get(int idx) const
{
    check_dynamic_index("key override", idx, key_override_entries.size());
    return key_override_entries.at(idx);
}

void ProtocolKeyOverride::key_override_set(int idx, const KeyOverrideEntry& entry)
{
    check_dynamic_index("key override", idx, key_override_entries.size());
    entry.validate();
    // An entry equal to the cached one sends nothing, and no unlock is asked for.
    if (key_override_entries.at(idx) == entry)
        return;
    // The unlock is asked for only when the replacement is RESET_KEYCODE, and before the write.
    if (entry.replacement == RESET_KEYCODE)
        Unlocker::unlock(*this);
    key_override_entries[idx] = entry;
    const KeyOverrideEntry held = KeyOverrideEntry::deserialize(write_dynamic_entry(
        DYNAMIC_KELO_KEY_OVERRIDE_SET, idx, entry.serialize(), KEY_OVERRIDE_SET_RETRIES));
    // Entries are compared by their 10-byte encodings. On a mismatch the cache takes the held
    // entry before RuntimeError is thrown.
    if (held != entry) {
        key_override_entries[idx] = held;
        throw_refused(DYNAMIC_KELO_KEY_OVERRIDE_SET, idx);
    }
}

nlohmann::json ProtocolKeyOverride::save_key_override() const
{
    nlohmann::json out = nlohmann::json::array();
    for (const KeyOverrideEntry& e : key_override_entries)
        out.push_back(e.save());
    return out;
}

void ProtocolKeyOverride::restore_key_override(const nlohmann::json& list)
{
    write_key_override(parse_key_override(list));
}

QList<KeyOverrideEntry> ProtocolKeyOverride::parse_key_override(const nlohmann::json& list) const
{
    check_dynamic_list("key override", list);
    QList<KeyOverrideEntry> entries;
    // Capped at the table size read from the keyboard. Surplus saved entries are ignored, and the
    // keyboard's later entries stay untouched.
    for (size_t x = 0; x < list.size() && int(x) < key_override_entries.size(); ++x)
        entries.append(KeyOverrideEntry::restore(list[x]));
    return entries;
}

void ProtocolKeyOverride::write_key_override(const QList<KeyOverrideEntry>& entries)
{
    // Written in index order. The first refusal throws and leaves later entries unwritten.
    for (int x = 0; x < entries.size(); ++x)
        key_override_set(x, entries[x]);
}
