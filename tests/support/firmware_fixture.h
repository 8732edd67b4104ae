#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <memory>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

// A firmware file as the vendor's tools build it: header, digest of the payload, payload.
inline QByteArray make_firmware(const QByteArray& payload, const QByteArray& uid,
                                const QByteArray& magic = "KELOFW01",
                                quint64 build_time = 1767225600)  // 2026-01-01 00:00 UTC
{
    QByteArray file = magic.left(8);
    file += uid.left(8);
    for (int i = 0; i < 8; ++i)
        file.append(char(build_time >> (8 * i)));
    file += QByteArray(8, '\0');
    file += QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    file += payload;
    return file;
}

// A payload whose bytes differ from chunk to chunk, so a misplaced chunk shows.
inline QByteArray numbered_payload(int size)
{
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((i * 7 + i / 64) & 0xFF);
    return p;
}

// The UID a keyboard reports: its id, least significant byte first.
inline QByteArray uid_of(quint64 keyboard_id)
{
    QByteArray uid;
    for (int i = 0; i < 8; ++i)
        uid.append(char(keyboard_id >> (8 * i)));
    return uid;
}

// The requests the bootloader received, in order.
inline QList<QByteArray> bootloader_requests(const EmulatorBackend& backend)
{
    QList<QByteArray> out;
    for (const EmulatorLogEntry& e : backend.log())
        if (e.device.startsWith("bootloader"))
            out << e.bytes;
    return out;
}

// The first device of kind T on the bus, unopened.
template <class T>
std::shared_ptr<T> find_device()
{
    for (const std::shared_ptr<KeloDevice>& d : find_kelo_devices(nlohmann::json(), true))
        if (auto t = std::dynamic_pointer_cast<T>(d))
            return t;
    return nullptr;
}
