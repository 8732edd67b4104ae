#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

#include <nlohmann/json.hpp>

#include "core/protocol/base_protocol.h"
#include "core/protocol/protocol_key_override_entry.h"

// Tap dance: on tap, on hold, on double tap, on tap and hold, tapping term (ms).
using TapDanceEntry = std::array<int, 5>;
// Combo: four input keys, then the output keycode.
using ComboEntry = std::array<int, 5>;

// The three dynamic-entry tables share their counts and their reader. The keyboard
// object loads them with reload_dynamic(), then reload_tap_dance(), reload_combo(),
// reload_key_override() (see the table classes), and restores them from a layout file
// after the macros, in that order.
class ProtocolDynamic : public virtual BaseProtocol {
public:
    // The three counts; on keyboards below protocol version 4 they are 0 and the tables
    // are emptied without any request.
    void reload_dynamic();

    int tap_dance_count = 0;
    int combo_count = 0;
    int key_override_count = 0;
    // As last read or written; index = entry number.
    QList<TapDanceEntry> tap_dance_entries;
    QList<ComboEntry> combo_entries;
    QList<KeyOverrideEntry> key_override_entries;

protected:
    // The 10 bytes of one entry, or the error below on a nonzero status.
    QByteArray read_dynamic_entry(int get_code, int idx);
    // The 10 entry bytes of entries 0..count-1 of one table. Throws "failed retrieving
    // dynamic={} entry {} from the device" on a nonzero status; nothing is returned
    // then, so the caller's table keeps its old content.
    QList<QByteArray> read_dynamic_entries(int get_code, int count);
    // Sends one entry write, then reads the entry back with the get request and returns
    // the 10 bytes the keyboard holds. The write's reply carries no status: a keyboard
    // that refuses an entry shows it only by still holding another one.
    QByteArray write_dynamic_entry(int set_code, int idx, const QByteArray& entry, int retries);
    // Throws RuntimeError "the device refused dynamic={} entry {}".
    [[noreturn]] static void throw_refused(int set_code, int idx);
    // Throws ValueError unless 0 <= idx < count.
    static void check_dynamic_index(const char* table, int idx, int count);
    // Tables from layout files must be lists; elements beyond the count are ignored.
    static void check_dynamic_list(const char* table, const nlohmann::json& list);
};

// Helpers shared by the table classes.

// A keycode as layout files write it: its catalogue name, or the plain number.
nlohmann::json keycode_json(int code);
// Throws ValueError "{name} {value} is outside 0..{max}".
void check_dynamic_field(const char* name, int value, int max);
// An integer member of a saved entry in 0..max, or ValueError.
int dynamic_int_field(const char* name, const nlohmann::json& value, int max);
// A saved keycode read through the catalogue (0 when it does not parse), or ValueError
// when a number does not fit 16 bits.
int dynamic_keycode_field(const char* name, const nlohmann::json& value);
// Five little-endian 16-bit values.
QByteArray encode_u16_group(const std::array<int, 5>& values);
std::array<int, 5> decode_u16_group(const QByteArray& data);
