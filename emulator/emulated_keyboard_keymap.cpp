// The keyboard side of the requests on the keymap, the encoders and the layout options.
#include "emulator/emulated_keyboard.h"

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

// Layers come first, then rows, then columns, e.g. with 4 rows and 3 columns, layer 1, row 2, col
// 1 gives (1*4+2)*3+1 = 19; any coordinate out of range gives -1.
int EmulatedKeyboard::keymap_index(int layer, int row, int col) const
{
    if (layer < 0 || layer >= config_.layers || row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return -1;
    return (layer * rows_ + row) * cols_ + col;
}

// Treats the keymap as big-endian 16-bit words, so an even offset reads the high byte and an odd
// one the low byte; offsets past the end read 0.
quint8 EmulatedKeyboard::keymap_byte(int offset) const
{
    size_t i = size_t(offset / 2);
    if (i >= keymap_.size())
        return 0;
    return offset % 2 == 0 ? quint8(keymap_[i] >> 8) : quint8(keymap_[i]);
}

// Only a Kelo firmware that is still locked refuses the code; plain VIA always accepts it.
bool EmulatedKeyboard::reset_keycode_refused(quint16 code) const
{
    return kelo() && !unlocked_ && code == BOOTLOADER_KEYCODE;
}

quint16 EmulatedKeyboard::keycode(int layer, int row, int col) const
{
    Lock lock(emulator_mutex());
    int i = keymap_index(layer, row, col);
    return i >= 0 ? keymap_[size_t(i)] : 0;
}

quint16 EmulatedKeyboard::encoder_keycode(int layer, int index, int direction) const
{
    Lock lock(emulator_mutex());
    if (layer < 0 || layer >= config_.layers || index < 0 || index >= encoder_count_ ||
        direction < 0 || direction > 1)
        return 0;
    // Each encoder holds two keycodes, directions 0 and 1, one encoder after another within each
    // layer.
    return encoders_[size_t((layer * encoder_count_ + index) * 2 + direction)];
}

quint32 EmulatedKeyboard::layout_options() const
{
    Lock lock(emulator_mutex());
    return layout_options_;
}
