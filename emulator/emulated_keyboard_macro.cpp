// The keyboard side of the requests on the macro buffer.
#include "emulator/emulated_keyboard.h"

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

// Byte 0 of r holds the command id, and the reply is written back into the same array. A command
// this switch does not handle leaves r unchanged.
void EmulatedKeyboard::handle_macro(QByteArray& r)
{
    switch (u8(r, 0)) {
    case CMD_VIA_MACRO_GET_COUNT:
        put(r, 1, quint8(config_.macro_count));
        break;
    case CMD_VIA_MACRO_GET_BUFFER_SIZE:
        put16be(r, 1, quint16(config_.macro_buffer_size));
        break;
    case CMD_VIA_MACRO_GET_BUFFER: {
        int offset = get16be(r, 1);
        // The offset is big-endian in bytes 1–2 and the length is byte 3, capped at
        // BUFFER_FETCH_CHUNK. For example, offset 0x0010 with length 28 returns macros_[16..43] in
        // bytes 4 onward.
        int size = std::min<int>(u8(r, 3), BUFFER_FETCH_CHUNK);
        // Positions past the end of macros_ are answered with zero, so a fetch that runs over the
        // end still returns the full length.
        for (int i = 0; i < size; ++i)
            r[4 + i] = offset + i < macros_.size() ? macros_[offset + i] : '\0';
        break;
    }
    case CMD_VIA_MACRO_SET_BUFFER: {
        // Macros can type anything: a locked keyboard keeps its buffer.
        if (kelo() && !unlocked_)
            break;
        int offset = get16be(r, 1);
        int size = std::min<int>(u8(r, 3), BUFFER_FETCH_CHUNK);
        // Bytes aimed past the end of macros_ are dropped, so SET never grows the buffer.
        for (int i = 0; i < size && offset + i < macros_.size(); ++i)
            macros_[offset + i] = r[4 + i];
        break;
    }
    }
}

QByteArray EmulatedKeyboard::macro_buffer() const
{
    // The buffer is returned by value while the emulator mutex is held, so the caller gets a copy
    // that is not torn by another thread's write.
    Lock lock(emulator_mutex());
    return macros_;
}
