#include "core/protocol/protocol_tap_dance.h"

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/unlocker.h"

namespace {

void validate(const TapDanceEntry& entry)
{
    static const char* names[] = {"on tap", "on hold", "on double tap", "on tap and hold",
                                  "tapping term"};
    for (size_t i = 0; i < entry.size(); ++i)
        check_dynamic_field(names[i], entry[i], 0xFFFF);
}

TapDanceEntry entry_from_saved(const nlohmann::json& saved)
{
    if (!saved.is_array() || saved.size() != 5)
        throw ValueError(QString("saved tap dance %1 must hold four keycodes and a tapping term")
                             .arg(QString::fromStdString(saved.dump())));
    TapDanceEntry entry{};
    for (size_t i = 0; i < 4; ++i)
        entry[i] = dynamic_keycode_field("tap dance keycode", saved[i]);
    entry[4] = dynamic_int_field("tapping term", saved[4], 0xFFFF);
    return entry;
}

}  // namespace

void ProtocolTapDance::reload_tap_dance()
{
    QList<TapDanceEntry> entries;
    for (const QByteArray& data : read_dynamic_entries(DYNAMIC_KELO_TAP_DANCE_GET, tap_dance_count))
        entries.append(decode_u16_group(data));
    tap_dance_entries = entries;
}

TapDanceEntry ProtocolTapDance::tap_dance_get(int idx) const
{
    check_dynamic_index("tap dance", idx, tap_dance_entries.size());
    return tap_dance_entries.at(idx);
}

void ProtocolTapDance::tap_dance_set(int idx, const TapDanceEntry& entry)
{
    check_dynamic_index("tap dance", idx, tap_dance_entries.size());
    validate(entry);
    if (tap_dance_entries.at(idx) == entry)
        return;
    for (size_t i = 0; i < 4; ++i)
        if (entry[i] == RESET_KEYCODE)
            Unlocker::unlock(*this);
    tap_dance_entries[idx] = entry;
    const TapDanceEntry held = decode_u16_group(write_dynamic_entry(
        DYNAMIC_KELO_TAP_DANCE_SET, idx, encode_u16_group(entry), DEFAULT_RETRIES));
    if (held != entry) {
        tap_dance_entries[idx] = held;
        throw_refused(DYNAMIC_KELO_TAP_DANCE_SET, idx);
    }
}

nlohmann::json ProtocolTapDance::save_tap_dance() const
{
    nlohmann::json out = nlohmann::json::array();
    for (const TapDanceEntry& e : tap_dance_entries)
        out.push_back(
            {keycode_json(e[0]), keycode_json(e[1]), keycode_json(e[2]), keycode_json(e[3]), e[4]});
    return out;
}

void ProtocolTapDance::restore_tap_dance(const nlohmann::json& list)
{
    write_tap_dance(parse_tap_dance(list));
}

QList<TapDanceEntry> ProtocolTapDance::parse_tap_dance(const nlohmann::json& list) const
{
    check_dynamic_list("tap dance", list);
    QList<TapDanceEntry> entries;
    for (size_t x = 0; x < list.size() && int(x) < tap_dance_entries.size(); ++x)
        entries.append(entry_from_saved(list[x]));
    return entries;
}

void ProtocolTapDance::write_tap_dance(const QList<TapDanceEntry>& entries)
{
    for (int x = 0; x < entries.size(); ++x)
        tap_dance_set(x, entries[x]);
}
