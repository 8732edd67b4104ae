/*
 * Writes single keymap and encoder entries and the layout-options value to the keyboard, and keeps
 * the object's maps in step with what was sent. Each keycode write checks the code, finds its
 * address in layout or encoder_layout, and turns the code into its wire form and back. It skips an
 * unchanged value, passes the unlock gate for RESET_KEYCODE, sends the request, and only then
 * updates the map. If any earlier step throws, the map keeps its old value.
 */
#include "core/app/errors.h"
#include "core/keycodes/keycode_numbering.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/protocol/wire.h"

namespace {

// Codes up to 0xFFFF always pass. A larger code passes only on a keyboard with newer keycodes and
// only when is_foreign_keycode accepts it, so 0x10000 on an older keyboard throws.
void check_keycode(const BaseProtocol& kb, int code)
{
    if (code > 0xFFFF && !(kb.newer_keycodes() && is_foreign_keycode(code)))
        throw ValueError(QString("keycode %1 does not fit 16 bits").arg(code));
}

}  // namespace

void Keyboard::set_key(int layer, int row, int col, int code)
{
    if (code < 0)
        return;
    check_keycode(*this, code);
    auto it = layout.find({layer, row, col});
    if (it == layout.end())
        throw ValueError(QString("the keyboard has no key at layer %1 row %2 col %3")
                             .arg(layer)
                             .arg(row)
                             .arg(col));
    // The comparison below uses the code after the wire round trip, so a code that maps back to
    // the stored value sends nothing.
    const int wire = wire_keycode(code);
    // A foreign code whose number the program does know is held as that keycode.
    code = keycode_from_wire(wire);
    if (it->second == code)
        return;
    // The unlock runs before the request is built; if it throws, nothing is sent and the map is
    // unchanged.
    if (code == RESET_KEYCODE)
        Unlocker::unlock(*this);
    QByteArray req = request({CMD_VIA_SET_KEYCODE, layer, row, col});
    req.append(wire::be(quint32(wire), 2));
    send(req);
    // The map is updated after send, so a failed send leaves the old code recorded.
    it->second = code;
}

void Keyboard::set_encoder(int layer, int index, int direction, int code)
{
    if (code < 0)
        return;
    check_keycode(*this, code);
    auto it = encoder_layout.find({layer, index, direction});
    if (it == encoder_layout.end())
        throw ValueError(QString("the keyboard has no encoder %1 direction %2 on layer %3")
                             .arg(index)
                             .arg(direction)
                             .arg(layer));
    const int wire = wire_keycode(code);
    code = keycode_from_wire(wire);
    if (it->second == code)
        return;
    if (code == RESET_KEYCODE)
        Unlocker::unlock(*this);
    // With newer keycodes the VIA encoder command takes the direction flipped (0, clockwise, goes
    // out as 1); the kelo command takes it unchanged.
    QByteArray req =
        newer_keycodes()
            ? request({CMD_VIA_ENCODER_SET_KEYCODE, layer, index, direction == 0 ? 1 : 0})
            : request({CMD_VIA_KELO_PREFIX, CMD_KELO_SET_ENCODER, layer, index, direction});
    req.append(wire::be(quint32(wire), 2));
    send(req);
    it->second = code;
}

void Keyboard::set_layout_options(qint64 options)
{
    // -1 is accepted as "no options"; anything else must lie in 0..0xFFFFFFFF.
    if (options != -1 && (options < 0 || options > 0xFFFFFFFFLL))
        throw ValueError(QString("layout options %1 do not fit 32 bits").arg(options));
    // Nothing is sent when the keyboard has no options (-1), when -1 is passed, or when the value
    // is unchanged. Unlike set_key, the value is stored before it is sent.
    if (layout_options == -1 || options == -1 || options == layout_options)
        return;
    layout_options = options;
    QByteArray req = request({CMD_VIA_SET_KEYBOARD_VALUE, VIA_LAYOUT_OPTIONS});
    req.append(wire::be(quint64(options), 4));
    send(req);
}
