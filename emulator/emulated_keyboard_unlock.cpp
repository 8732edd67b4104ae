// The keyboard side of the requests on the unlock procedure and the switch matrix.
#include "emulator/emulated_keyboard.h"

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

// Runs once per poll while an unlock is in progress. The counter goes down only while every unlock
// key is held, or on every poll in demo mode. Releasing any unlock key resets it. When it reaches
// zero the keyboard is unlocked and the procedure ends.
void EmulatedKeyboard::handle_unlock_poll()
{
    if (!unlock_in_progress_)
        return;
    bool held = config_.demo;
    if (!held) {
        held = true;
        // With no unlock keys configured, held stays true.
        for (const auto& [row, col] : config_.unlock_keys)
            held = held && pressed_.count({row, col});
    }
    if (!held) {
        // Letting go starts the count again.
        counter_ = config_.unlock_counter;
        return;
    }
    // The guard keeps a counter already at zero from going negative; a negative counter would
    // never meet the check below. Starting at 3, three held polls give 2, 1, 0 and then unlock.
    if (counter_ > 0)
        --counter_;
    if (counter_ == 0) {
        unlocked_ = true;
        unlock_in_progress_ = false;
    }
}

void EmulatedKeyboard::fill_matrix_state(QByteArray& r)
{
    // This is a copy, so the demo walk key shows in the report without being added to pressed_.
    std::set<std::pair<int, int>> closed = pressed_;
    if (config_.demo && !walk_keys_.empty()) {
        // In demo mode each walk key shows for WALK_POLLS_PER_KEY reports in turn and the sequence
        // cycles. matrix_polls_ advances only here.
        quint64 step = matrix_polls_++ / WALK_POLLS_PER_KEY;
        closed.insert(walk_keys_[size_t(step % walk_keys_.size())]);
    }
    // Each row takes ceil(cols/8) bytes starting at offset 2, so 14 columns give 2 bytes per row.
    // Rows that would not fit in r are left out.
    int group = (cols_ + 7) / 8;
    int pos = 2;
    for (int row = 0; row < rows_ && group > 0 && pos + group <= r.size(); ++row, pos += group) {
        for (int i = 0; i < group; ++i)
            put(r, pos + i, 0);
        for (int col = 0; col < cols_; ++col) {
            if (closed.count({row, col})) {
                // Column 0 lands in bit 0 of the row's last byte, so the bytes run from high
                // columns to low. With 2 bytes per row, column 9 sets bit 1 of the first byte.
                int at = pos + group - 1 - col / 8;
                put(r, at, quint8(u8(r, at) | (1 << (col % 8))));
            }
        }
    }
}

bool EmulatedKeyboard::unlocked() const
{
    Lock lock(emulator_mutex());
    return unlocked_;
}

bool EmulatedKeyboard::unlock_in_progress() const
{
    Lock lock(emulator_mutex());
    return unlock_in_progress_;
}

int EmulatedKeyboard::unlock_counter() const
{
    Lock lock(emulator_mutex());
    return counter_;
}

void EmulatedKeyboard::press(int row, int col)
{
    Lock lock(emulator_mutex());
    pressed_.insert({row, col});
}

void EmulatedKeyboard::release(int row, int col)
{
    Lock lock(emulator_mutex());
    pressed_.erase({row, col});
}

void EmulatedKeyboard::release_all()
{
    Lock lock(emulator_mutex());
    pressed_.clear();
}

// Marks every configured unlock key as pressed, so the following polls count the unlock down.
void EmulatedKeyboard::hold_unlock_keys()
{
    Lock lock(emulator_mutex());
    for (const auto& [row, col] : config_.unlock_keys)
        pressed_.insert({row, col});
}

bool EmulatedKeyboard::is_pressed(int row, int col) const
{
    Lock lock(emulator_mutex());
    return pressed_.count({row, col}) > 0;
}
