#pragma once

#include <QByteArray>

#include "core/app/errors.h"

// Reading numbers out of replies and writing them into requests. A reply too short for
// the field asked for is a protocol fault, reported instead of read past its end.
namespace wire {

inline void need(const QByteArray& data, int offset, int count)
{
    if (offset < 0 || count < 0 || data.size() < offset + count)
        throw RuntimeError(QString("short reply from the device: needed %1 bytes, got %2")
                               .arg(offset + count)
                               .arg(data.size()));
}

inline QByteArray bytes(const QByteArray& data, int offset, int count)
{
    need(data, offset, count);
    return data.mid(offset, count);
}

inline quint64 le_at(const QByteArray& data, int offset, int count)
{
    need(data, offset, count);
    quint64 v = 0;
    for (int i = count - 1; i >= 0; --i)
        v = (v << 8) | quint8(data[offset + i]);
    return v;
}

inline quint64 be_at(const QByteArray& data, int offset, int count)
{
    need(data, offset, count);
    quint64 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | quint8(data[offset + i]);
    return v;
}

inline int u8(const QByteArray& d, int o)
{
    return int(le_at(d, o, 1));
}
inline int u16_be(const QByteArray& d, int o)
{
    return int(be_at(d, o, 2));
}
inline int u16_le(const QByteArray& d, int o)
{
    return int(le_at(d, o, 2));
}
inline quint32 u32_be(const QByteArray& d, int o)
{
    return quint32(be_at(d, o, 4));
}
inline quint32 u32_le(const QByteArray& d, int o)
{
    return quint32(le_at(d, o, 4));
}
inline quint64 u64_le(const QByteArray& d, int o)
{
    return le_at(d, o, 8);
}

inline QByteArray le(quint64 v, int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray be(quint64 v, int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[count - 1 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace wire
