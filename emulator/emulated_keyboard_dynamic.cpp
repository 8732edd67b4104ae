// The keyboard side of the requests on tap dance, combo and key override entries.
#include "emulator/emulated_keyboard.h"

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

// Request bytes are read as op at 2, entry index at 3 and, for a write, the ten entry bytes at 4
// to 13; the reply puts the status at byte 0 and, for a read, the entry at bytes 1 to 10.
void EmulatedKeyboard::handle_dynamic(QByteArray& r)
{
    quint8 op = u8(r, 2);
    // The counts come straight from the table sizes, each cut to one byte, and skip both the index
    // check and any pending status fault.
    if (op == DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES) {
        put(r, 0, quint8(tap_dance_.size()));
        put(r, 1, quint8(combos_.size()));
        put(r, 2, quint8(key_overrides_.size()));
        return;
    }
    std::vector<EntryBytes>* table = nullptr;
    switch (op) {
    case DYNAMIC_KELO_TAP_DANCE_GET:
    case DYNAMIC_KELO_TAP_DANCE_SET:
        table = &tap_dance_;
        break;
    case DYNAMIC_KELO_COMBO_GET:
    case DYNAMIC_KELO_COMBO_SET:
        table = &combos_;
        break;
    case DYNAMIC_KELO_KEY_OVERRIDE_GET:
    case DYNAMIC_KELO_KEY_OVERRIDE_SET:
        table = &key_overrides_;
        break;
    default:
        put(r, 0, UNHANDLED);
        return;
    }
    // An index past the table fails before a pending status fault is taken, so that fault is still
    // left for the next in-range request.
    size_t index = u8(r, 3);
    quint8 status = 0;
    if (index >= table->size()) {
        put(r, 0, STATUS_FAILED);
        return;
    }
    if (take_status_fault(&status)) {
        put(r, 0, status);
        return;
    }
    // Odd op codes are treated as reads and even ones as writes.
    bool is_get = op % 2 == 1;
    if (is_get) {
        put(r, 0, 0);
        for (int i = 0; i < 10; ++i)
            put(r, 1 + i, (*table)[index][size_t(i)]);
        return;
    }
    EntryBytes entry;
    for (int i = 0; i < 10; ++i)
        entry[size_t(i)] = u8(r, 4 + i);
    // Reads a little-endian keycode out of the entry, e.g. bytes 0x00, 0x5C at the offset give
    // 0x5C00.
    auto code_at = [&entry](int offset) {
        return quint16(entry[size_t(offset)] | entry[size_t(offset) + 1] << 8);
    };
    bool refused = false;
    // Keycodes sit at offsets 0, 2, 4 and 6 for tap dance, at 8 for a combo and at 2 for a key
    // override; if any of them is refused, the stored entry stays as it was.
    if (op == DYNAMIC_KELO_TAP_DANCE_SET)
        for (int f = 0; f < 4; ++f)
            refused = refused || reset_keycode_refused(code_at(2 * f));
    else if (op == DYNAMIC_KELO_COMBO_SET)
        refused = reset_keycode_refused(code_at(8));
    else
        refused = reset_keycode_refused(code_at(2));
    if (!refused)
        (*table)[index] = entry;
    // A byte set through set_entry_write_reply replaces the reply even when the entry was refused,
    // and the table is still left unchanged in that case.
    put(r, 0, entry_write_reply_ >= 0 ? quint8(entry_write_reply_) : refused ? STATUS_FAILED : 0);
}

void EmulatedKeyboard::set_entry_write_reply(int first_byte)
{
    Lock lock(emulator_mutex());
    entry_write_reply_ = first_byte;
}

// An index out of range yields an all-zero entry rather than an error.
EntryBytes EmulatedKeyboard::tap_dance(int index) const
{
    Lock lock(emulator_mutex());
    return index >= 0 && size_t(index) < tap_dance_.size() ? tap_dance_[size_t(index)]
                                                           : EntryBytes{};
}

EntryBytes EmulatedKeyboard::combo(int index) const
{
    Lock lock(emulator_mutex());
    return index >= 0 && size_t(index) < combos_.size() ? combos_[size_t(index)] : EntryBytes{};
}

EntryBytes EmulatedKeyboard::key_override(int index) const
{
    Lock lock(emulator_mutex());
    return index >= 0 && size_t(index) < key_overrides_.size() ? key_overrides_[size_t(index)]
                                                               : EntryBytes{};
}
