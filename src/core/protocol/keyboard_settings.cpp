/*
 * Reads the QMK setting ids a keyboard lists and their values, and sets or resets them.
 * reload_settings empties both containers, stops early below KELO_PROTOCOL_QMK_SETTINGS, pages
 * through the ids, then fetches a value for each id QmkSettings supports. qmk_settings_set stores
 * the value locally before sending, so settings holds it even when the reply's status is non-zero.
 */
#include "core/app/errors.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/wire.h"
#include "core/settings/qmk_settings.h"

void Keyboard::read_settings_ids()
{
    int highest = 0;
    // Each query asks for ids after the highest seen so far. A reply holds 16 little-endian 16-bit
    // ids, and 0xFFFF marks the end: a first page listing 1..16 makes the next query start at 16.
    for (int page = 0; highest != 0xFFFF; ++page) {
        // A keyboard whose list never ends would keep the load going forever.
        if (page >= MAX_SETTINGS_QUERY_PAGES)
            throw RuntimeError("the keyboard's list of QMK settings does not end");
        QByteArray req = request({CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_QUERY});
        req.append(wire::le(quint32(highest), 2));
        QByteArray reply = send(req);
        int before = highest;
        for (int i = 0; i < 16; ++i) {
            int id = wire::u16_le(reply, 2 * i);
            highest = std::max(highest, id);
            if (id != 0xFFFF)
                supported_settings.insert(id);
        }
        // Every page must move on past the ids already listed.
        if (highest == before && highest != 0xFFFF && page > 0)
            throw RuntimeError("the keyboard's list of QMK settings does not end");
    }
}

void Keyboard::reload_settings()
{
    settings.clear();
    supported_settings.clear();
    if (kelo_protocol < KELO_PROTOCOL_QMK_SETTINGS)
        return;
    read_settings_ids();
    for (int qsid : supported_settings) {
        if (!QmkSettings::is_qsid_supported(qsid))
            continue;
        QByteArray req = request({CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_GET});
        req.append(wire::le(quint32(qsid), 2));
        QByteArray reply = send(req);
        // Only a reply whose first byte is 0 stores a value; otherwise the id stays absent from
        // settings.
        if (wire::u8(reply, 0) == 0)
            settings[qsid] = QmkSettings::qsid_deserialize(qsid, reply.mid(1));
    }
}

int Keyboard::qmk_settings_set(int qsid, qint64 value)
{
    settings[qsid] = value;
    QByteArray req = request({CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_SET});
    req.append(wire::le(quint32(qsid), 2));
    req.append(QmkSettings::qsid_serialize(qsid, value));
    return wire::u8(send(req), 0);
}

void Keyboard::qmk_settings_reset()
{
    // Uses its own retry count rather than the default.
    send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_QMK_SETTINGS_RESET}), QMK_SETTINGS_RESET_RETRIES);
}
