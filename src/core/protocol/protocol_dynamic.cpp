/*
 * Implements the transport shared by the tap dance, combo and key-override tables: reading their
 * counts, reading and writing 10-byte entries by index, and the range checks and JSON field
 * readers used by their layout-file code. Every request starts with the Kelo prefix and the
 * dynamic-entry operation, followed by a table's get or set code and the entry index. Writes
 * return no status, so write_dynamic_entry reads the entry back and the table classes compare it
 * with what they sent. encode_u16_group and decode_u16_group convert between five ints and the
 * byte layout of tap dance and combo entries.
 */
#include "core/protocol/protocol_dynamic.h"

#include "core/app/errors.h"
#include "core/hid/hid_send.h"
#include "core/keycodes/keycodes.h"

void ProtocolDynamic::reload_dynamic()
{
    // On older protocols the counts and all three caches are cleared, so the later table reloads
    // read nothing.
    if (kelo_protocol < KELO_PROTOCOL_DYNAMIC) {
        tap_dance_count = combo_count = key_override_count = 0;
        tap_dance_entries.clear();
        combo_entries.clear();
        key_override_entries.clear();
        return;
    }
    const QByteArray reply = padded_reply(send(request(
        {CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES})));
    // Counts are bytes 0..2 of one reply, read unsigned, so 0xC8 gives 200 rather than a negative
    // count.
    tap_dance_count = quint8(reply.at(0));
    combo_count = quint8(reply.at(1));
    key_override_count = quint8(reply.at(2));
}

QByteArray ProtocolDynamic::read_dynamic_entry(int get_code, int idx)
{
    const QByteArray reply = padded_reply(
        send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, get_code, idx})));
    // Byte 0 is a status and only 0 means success. The entry is the 10 bytes that follow.
    if (reply.at(0) != 0)
        throw RuntimeError(QString("failed retrieving dynamic=%1 entry %2 from the device")
                               .arg(get_code)
                               .arg(idx));
    return reply.mid(1, 10);
}

QList<QByteArray> ProtocolDynamic::read_dynamic_entries(int get_code, int count)
{
    QList<QByteArray> out;
    // One request per entry, in index order. The first failure throws and discards everything read
    // so far.
    for (int idx = 0; idx < count; ++idx)
        out.append(read_dynamic_entry(get_code, idx));
    return out;
}

QByteArray ProtocolDynamic::write_dynamic_entry(int set_code, int idx, const QByteArray& entry,
                                                int retries)
{
    QByteArray msg = request({CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, set_code, idx});
    msg += entry;
    // Only the write uses the caller's attempt count. The read-back uses the default.
    send(msg, retries);
    // Every get code is its set code less one.
    return read_dynamic_entry(set_code - 1, idx);
}

void ProtocolDynamic::throw_refused(int set_code, int idx)
{
    throw RuntimeError(QString("the device refused dynamic=%1 entry %2").arg(set_code).arg(idx));
}

void ProtocolDynamic::check_dynamic_index(const char* table, int idx, int count)
{
    // The range is half-open: with count 3, indexes 0..2 pass and 3 throws.
    if (idx < 0 || idx >= count)
        throw ValueError(QString("%1 entry %2 does not exist (the keyboard has %3)")
                             .arg(table)
                             .arg(idx)
                             .arg(count));
}

void ProtocolDynamic::check_dynamic_list(const char* table, const nlohmann::json& list)
{
    if (!list.is_array())
        throw ValueError(QString("saved %1 entries must be a list").arg(table));
}

nlohmann::json keycode_json(int code)
{
    return Keycode::serialize_json(code);
}

void check_dynamic_field(const char* name, int value, int max)
{
    if (value < 0 || value > max)
        throw ValueError(QString("%1 %2 is outside 0..%3").arg(name).arg(value).arg(max));
}

int dynamic_int_field(const char* name, const nlohmann::json& value, int max)
{
    // Booleans, floats and strings are rejected, so 1.5 or "3" throws.
    if (!value.is_number_integer())
        throw ValueError(QString("%1 must be an integer, got %2")
                             .arg(name, QString::fromStdString(value.dump())));
    // Read as long long so a large number is range-checked instead of wrapping in int.
    const long long v = value.get<long long>();
    if (v < 0 || v > max)
        throw ValueError(QString("%1 %2 is outside 0..%3").arg(name).arg(v).arg(max));
    return int(v);
}

int dynamic_keycode_field(const char* name, const nlohmann::json& value)
{
    // A number is range-checked here before the catalogue sees it; a string goes straight to the
    // catalogue.
    if (value.is_number_integer()) {
        const long long v = value.get<long long>();
        if (v < 0 || v > 0xFFFF)
            throw ValueError(QString("%1 %2 is outside 0..65535").arg(name).arg(v));
    } else if (!value.is_string()) {
        throw ValueError(QString("%1 must be a keycode, got %2")
                             .arg(name, QString::fromStdString(value.dump())));
    }
    const int code = Keycode::deserialize(value);
    // The catalogue's result is checked again, so a name that maps outside 16 bits also throws.
    check_dynamic_field(name, code, 0xFFFF);
    return code;
}

QByteArray encode_u16_group(const std::array<int, 5>& values)
{
    QByteArray out;
    for (int v : values) {
        // Low byte first: 0x1234 becomes 0x34 0x12. Bits above 16 are dropped.
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    }
    return out;
}

std::array<int, 5> decode_u16_group(const QByteArray& data)
{
    std::array<int, 5> out{};
    for (int i = 0; i < 5; ++i) {
        // Missing bytes count as 0, so a short reply decodes without reading past its end. For
        // example, the bytes 34 12 05 give {0x1234, 0x0005, 0, 0, 0}.
        const int lo = 2 * i < data.size() ? quint8(data.at(2 * i)) : 0;
        const int hi = 2 * i + 1 < data.size() ? quint8(data.at(2 * i + 1)) : 0;
        out[size_t(i)] = lo | (hi << 8);
    }
    return out;
}
