/*
 * Implements the request plumbing, lock queries and keycode numbering shared by the keyboard's
 * protocol groups. Every request goes through send, which hands the byte message to the stored
 * usb_send callback. The lock calls build their requests with request and return fixed answers on
 * a keyboard without the Kelo protocol. The three status getters each send their own status
 * request and read different parts of the same reply.
 */
#include "core/protocol/base_protocol.h"

#include "core/app/errors.h"
#include "core/hid/hid_connection.h"
#include "core/keycodes/keycode_numbering.h"

QByteArray BaseProtocol::send(const QByteArray& msg, int retries)
{
    if (!usb_send)
        throw RuntimeError("failed to communicate with the device");
    // A closed connection raises here; without one (a stand-in transport) there is no
    // handle to pass.
    return usb_send(connection ? connection->handle() : nullptr, msg, retries);
}

QByteArray BaseProtocol::request(std::initializer_list<int> bytes)
{
    QByteArray out;
    out.reserve(int(bytes.size()));
    for (int b : bytes)
        out.append(char(b & 0xFF));
    return out;
}

QByteArray BaseProtocol::unlock_status_reply(int retries)
{
    QByteArray reply = send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_GET_UNLOCK_STATUS}), retries);
    // The status and in-progress bytes are then read without further checks, so a shorter reply is
    // refused here.
    if (reply.size() < 2)
        throw RuntimeError("short reply to the unlock status request");
    return reply;
}

int BaseProtocol::get_unlock_status(int retries)
{
    if (kelo_protocol < 0)
        return 1;
    return quint8(unlock_status_reply(retries)[0]);
}

int BaseProtocol::get_unlock_in_progress()
{
    if (kelo_protocol < 0)
        return 0;
    return quint8(unlock_status_reply(DEFAULT_RETRIES)[1]);
}

QList<QPair<int, int>> BaseProtocol::get_unlock_keys()
{
    QList<QPair<int, int>> keys;
    if (kelo_protocol < 0)
        return keys;
    QByteArray reply = unlock_status_reply(DEFAULT_RETRIES);
    // Row and column pairs follow from byte 2 and are read no further than byte 31, at most 15
    // pairs. A pair with 255 in either byte is skipped.
    for (int i = 2; i + 1 < reply.size() && i < 32; i += 2) {
        int row = quint8(reply[i]);
        int col = quint8(reply[i + 1]);
        if (row != 255 && col != 255)
            keys.append(qMakePair(row, col));
    }
    return keys;
}

void BaseProtocol::unlock_start()
{
    if (kelo_protocol < 0)
        return;
    send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_UNLOCK_START}));
}

QByteArray BaseProtocol::unlock_poll()
{
    if (kelo_protocol < 0)
        return QByteArray();
    return send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_UNLOCK_POLL}));
}

void BaseProtocol::lock()
{
    if (kelo_protocol < 0)
        return;
    send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_LOCK}));
}

void BaseProtocol::reset()
{
    // The keyboard leaves whether or not its answer arrives: the connection is over
    // either way.
    struct Close {
        HidConnection* connection;
        // This runs whenever reset leaves, also when send throws, so the connection is closed
        // either way. The raw pointer is taken before the send.
        ~Close()
        {
            if (connection)
                connection->close();
        }
    } close{connection.get()};
    send(request({CMD_VIA_REBOOT_TO_BOOTLOADER}), 1);
}

bool BaseProtocol::newer_keycodes() const
{
    return kelo_protocol < 0 && via_protocol >= VIA_PROTOCOL_NEWER_KEYCODES;
}

int BaseProtocol::keycode_from_wire(int wire) const
{
    if (!newer_keycodes())
        return wire;
    // A code the numbering table lacks falls back to foreign_keycode rather than failing.
    return keycode_numbering::from_newer(wire).value_or(foreign_keycode(wire));
}

std::optional<int> BaseProtocol::keycode_to_wire(int code) const
{
    if (!newer_keycodes())
        return code >= 0 && code <= 0xFFFF ? std::optional<int>(code) : std::nullopt;
    if (is_foreign_keycode(code))
        return foreign_wire_code(code);
    return keycode_numbering::to_newer(code);
}

int BaseProtocol::wire_keycode(int code) const
{
    std::optional<int> wire = keycode_to_wire(code);
    if (!wire)
        throw ValueError(QString("keycode 0x%1 has no equivalent on this keyboard")
                             .arg(QString::number(code, 16).toUpper()));
    return *wire;
}
