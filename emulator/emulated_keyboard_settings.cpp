// The keyboard side of the requests on qMK settings: the id query, get, set and reset.
#include "emulator/emulated_keyboard.h"

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

void EmulatedKeyboard::handle_qmk_settings(QByteArray& r, quint8 sub)
{
    // Gives the byte width of a setting listed in the config, clamped to 1..4 so the shifts stay
    // within quint32. It gives 0 for an id the config does not list, and then SET stores 0.
    auto width_of = [this](quint16 id) {
        for (const EmulatedQmkSetting& s : config_.qmk_settings)
            if (s.id == id)
                return std::clamp(s.width, 1, 4);
        return 0;
    };
    // Every subcommand reads the id little-endian from bytes 2–3. QUERY treats it as the id to
    // continue after.
    quint16 id = get16le(r, 2);
    quint8 status = 0;
    switch (sub) {
    case CMD_KELO_QMK_SETTINGS_QUERY: {
        // Ids above the one given, in order, padded with the terminator.
        int slot = 0;
        // settings_ is ordered, so ids come out ascending, at most 16 per reply, little-endian
        // from offset 0. A host pages through by sending the last id it received: with ids
        // {1,2,5}, a query from 1 returns 2 and 5, then padding.
        for (auto it = settings_.upper_bound(id); it != settings_.end() && slot < 16; ++it, ++slot)
            put16le(r, 2 * slot, it->first);
        for (; slot < 16; ++slot)
            put16le(r, 2 * slot, omit_terminator_ ? 0 : 0xFFFF);
        break;
    }
    case CMD_KELO_QMK_SETTINGS_GET: {
        auto it = settings_.find(id);
        if (it == settings_.end()) {
            put(r, 0, STATUS_FAILED);
        } else if (take_status_fault(&status)) {
            put(r, 0, status);
        } else {
            put(r, 0, 0);
            put_le(r, 1, it->second, width_of(id));
        }
        break;
    }
    case CMD_KELO_QMK_SETTINGS_SET: {
        auto it = settings_.find(id);
        if (it == settings_.end()) {
            put(r, 0, STATUS_FAILED);
        } else if (take_status_fault(&status)) {
            put(r, 0, status);
        } else {
            quint32 value = 0;
            // The value is read little-endian from offset 4 with the setting's width: width 2 with
            // bytes 0x34 0x12 stores 0x1234.
            for (int k = 0; k < width_of(id); ++k)
                value |= quint32(u8(r, 4 + k)) << (8 * k);
            it->second = value;
            put(r, 0, 0);
        }
        break;
    }
    case CMD_KELO_QMK_SETTINGS_RESET:
        for (const EmulatedQmkSetting& s : config_.qmk_settings) {
            // The mask keeps only the setting's width in bytes, so width 4 gives 0xFFFFFFFF. It is
            // built in 64 bits because shifting a 32-bit 1 by 32 is undefined. RESET also inserts
            // any configured id that settings_ lacked, and writes nothing to r.
            quint64 mask = (quint64(1) << (8 * std::clamp(s.width, 1, 4))) - 1;
            settings_[s.id] = quint32(s.default_value & mask);
        }
        break;
    }
}

std::optional<quint32> EmulatedKeyboard::qmk_setting(quint16 id) const
{
    Lock lock(emulator_mutex());
    auto it = settings_.find(id);
    if (it == settings_.end())
        return std::nullopt;
    return it->second;
}
