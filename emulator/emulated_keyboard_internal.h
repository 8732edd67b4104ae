#pragma once

// Byte helpers and limits shared by the request families of the emulated keyboard.

#include <QByteArray>
#include <QString>

#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace emulated_keyboard_internal {
using Lock = std::lock_guard<std::recursive_mutex>;

// The keycode that sends a keyboard into its bootloader; a locked keyboard does not
// accept it anywhere in its keymap or dynamic entries.
constexpr quint16 BOOTLOADER_KEYCODE = 0x5C00;
constexpr quint8 UNHANDLED = 0xFF;
constexpr quint8 STATUS_FAILED = 0xFF;
constexpr int UNLOCK_SLOTS = 15;
// Matrix polls per key of the demo walk (the tester polls every 20 ms).
constexpr int WALK_POLLS_PER_KEY = 25;

inline quint8 u8(const QByteArray& r, int i)
{
    return static_cast<quint8>(r[i]);
}
inline quint16 get16be(const QByteArray& r, int i)
{
    return quint16(u8(r, i) << 8 | u8(r, i + 1));
}
inline quint16 get16le(const QByteArray& r, int i)
{
    return quint16(u8(r, i) | u8(r, i + 1) << 8);
}
inline quint32 get32be(const QByteArray& r, int i)
{
    return quint32(u8(r, i)) << 24 | quint32(u8(r, i + 1)) << 16 | quint32(u8(r, i + 2)) << 8 |
           u8(r, i + 3);
}
inline quint32 get32le(const QByteArray& r, int i)
{
    return quint32(u8(r, i)) | quint32(u8(r, i + 1)) << 8 | quint32(u8(r, i + 2)) << 16 |
           quint32(u8(r, i + 3)) << 24;
}
inline void put(QByteArray& r, int i, quint8 v)
{
    r[i] = static_cast<char>(v);
}
inline void put16be(QByteArray& r, int i, quint16 v)
{
    put(r, i, quint8(v >> 8));
    put(r, i + 1, quint8(v));
}
inline void put16le(QByteArray& r, int i, quint16 v)
{
    put(r, i, quint8(v));
    put(r, i + 1, quint8(v >> 8));
}
inline void put32be(QByteArray& r, int i, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        put(r, i + k, quint8(v >> (24 - 8 * k)));
}
inline void put_le(QByteArray& r, int i, quint64 v, int width)
{
    for (int k = 0; k < width; ++k)
        put(r, i + k, quint8(v >> (8 * k)));
}

}  // namespace emulated_keyboard_internal
