/*
 * Loads a keyboard's state over HID: protocol versions, definition, layer count, keymap and
 * encoder assignments, plus id and matrix queries. reload clears the derived maps, then runs the
 * loaders in a fixed order, since each relies on fields an earlier one set. reload_layout fills
 * via_protocol, kelo_protocol, rows, cols and the matrix positions, and reload_layers supplies the
 * layer count; reload_keymap reads them all. apply_definition turns the definition's KLE layout
 * into keys, encoders and matrix positions in first-seen order.
 */
#include "core/protocol/keyboard.h"

#include <algorithm>

#include "core/app/errors.h"
#include "core/protocol/wire.h"

using json = nlohmann::json;

Keyboard::Keyboard(std::shared_ptr<HidConnection> c, UsbSend send)
{
    connection = std::move(c);
    usb_send = std::move(send);
}

Keyboard::~Keyboard() = default;

void Keyboard::reload(const nlohmann::json& sideload_json)
{
    // Cleared here because apply_definition and reload_keymap only add entries; a second reload
    // would otherwise keep the previous definition's positions and assignments.
    rowcol.clear();
    rowcol_seen_.clear();
    encoderpos.clear();
    layout.clear();
    encoder_layout.clear();
    encoder_count = 0;
    layout_options = -1;

    reload_layout(sideload_json);
    reload_layers();
    reload_keymap();
    reload_macros();
    // Such a keyboard's lighting is reached through its definition's own menus, whose
    // channel and value ids the fixed lighting requests would only confuse.
    if (!newer_keycodes()) {
        reload_persistent_rgb(definition);
        reload_rgb();
    }
    reload_settings();
    reload_dynamic();
    reload_tap_dance();
    reload_combo();
    reload_key_override();
}

void Keyboard::reload_via_protocol()
{
    // The version is the value wire::u16_be reads from offset 1 of the reply.
    QByteArray reply = send(request({CMD_VIA_GET_PROTOCOL_VERSION}));
    via_protocol = wire::u16_be(reply, 1);
}

void Keyboard::reload_layout(const nlohmann::json& sideload_json)
{
    // Read first, so check_protocol_version has it for both a sideloaded and a downloaded
    // definition.
    reload_via_protocol();
    json def;
    if (!sideload_json.is_null()) {
        sideload = true;
        def = sideload_json;
    } else {
        sideload = false;
        def = download_definition();
    }
    // Runs after the download because the download sets kelo_protocol. Runs before
    // apply_definition so that an unsupported keyboard leaves definition, rows and cols untouched.
    check_protocol_version();
    apply_definition(def);
}

json Keyboard::download_definition()
{
    QByteArray reply = send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_GET_KEYBOARD_ID}));
    // One reply gives both kelo_protocol at offset 0 and the keyboard id at offset 4; get_uid
    // reads the same id bytes.
    kelo_protocol = wire::u32_le(reply, 0);
    keyboard_id = wire::u64_le(reply, 4);

    reply = send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_GET_SIZE}));
    quint32 size = wire::u32_le(reply, 0);
    // A keyboard announcing an absurd size would otherwise keep the program reading for
    // hours; real definitions are a few kilobytes.
    if (size > MAX_DEFINITION_SIZE)
        throw ValueError(
            QString("the keyboard announces a definition of %1 bytes, more than the %2 accepted")
                .arg(size)
                .arg(MAX_DEFINITION_SIZE));
    QByteArray data;
    data.reserve(int(size));
    quint32 remaining = size;
    // The definition comes in numbered blocks of up to DEFINITION_BLOCK bytes per reply. A size of
    // two and a half blocks takes three requests, the last trimmed to half a block.
    for (quint32 block = 0; remaining > 0; ++block) {
        QByteArray req = request({CMD_VIA_KELO_PREFIX, CMD_KELO_GET_DEFINITION});
        req.append(wire::le(block, 4));
        reply = send(req);
        int take = int(std::min<quint32>(remaining, DEFINITION_BLOCK));
        data.append(wire::bytes(reply, 0, take));
        remaining -= quint32(take);
    }
    return decode_definition(data);
}

void Keyboard::check_protocol_version()
{
    bool via_ok = std::find(SUPPORTED_VIA_PROTOCOL.begin(), SUPPORTED_VIA_PROTOCOL.end(),
                            via_protocol) != SUPPORTED_VIA_PROTOCOL.end();
    bool kelo_ok = std::find(SUPPORTED_KELO_PROTOCOL.begin(), SUPPORTED_KELO_PROTOCOL.end(),
                             kelo_protocol) != SUPPORTED_KELO_PROTOCOL.end();
    // The newer VIA protocol is known only without the Kelo protocol beside it.
    bool newer_ok = via_protocol < VIA_PROTOCOL_NEWER_KEYCODES || kelo_protocol < 0;
    if (!via_ok || !kelo_ok || !newer_ok)
        throw ProtocolError("");
}

namespace {

[[noreturn]] void malformed(const QString& what)
{
    throw ValueError(QString("malformed kelo.json, %1").arg(what));
}

int int_member(const json& obj, const char* name, const char* where)
{
    if (!obj.contains(name))
        malformed(QString("\"%1\" has no member \"%2\"").arg(where, name));
    const json& v = obj.at(name);
    // Type and range are checked before get<int>, so a fraction, a text or a large number is
    // reported instead of converted.
    if (!v.is_number_integer() || v.get<json::number_integer_t>() < 0 ||
        v.get<json::number_integer_t>() > 255)
        malformed(QString("\"%1\" \"%2\" must be an integer from 0 to 255").arg(where, name));
    return v.get<int>();
}

QString optional_text(const json& obj, const char* name)
{
    // An absent or null member counts as not given. The messages name "kelo" because only that
    // object is read with these helpers.
    if (!obj.contains(name) || obj.at(name).is_null())
        return QString();
    if (!obj.at(name).is_string())
        malformed(QString("\"kelo\" \"%1\" must be a text").arg(name));
    return QString::fromStdString(obj.at(name).get<std::string>());
}

bool optional_bool(const json& obj, const char* name)
{
    if (!obj.contains(name) || obj.at(name).is_null())
        return false;
    if (!obj.at(name).is_boolean())
        malformed(QString("\"kelo\" \"%1\" must be true or false").arg(name));
    return obj.at(name).get<bool>();
}

// "a,b" with two decimal integers, as the legends of matrix, encoder and option keys hold.
QPair<int, int> label_pair(const QString& text, const char* what)
{
    QStringList parts = text.split(',');
    bool ok1 = false, ok2 = false;
    int a = 0, b = 0;
    // Exactly one comma is allowed: "3, 4" gives 3 and 4 after trimming, while "3,4,5" or "a,4" is
    // rejected. Negative numbers such as "-1,2" pass.
    if (parts.size() == 2) {
        a = parts[0].trimmed().toInt(&ok1);
        b = parts[1].trimmed().toInt(&ok2);
    }
    if (!ok1 || !ok2)
        malformed(QString("%1 label \"%2\" is not two comma-separated integers").arg(what, text));
    return qMakePair(a, b);
}

}  // namespace

void Keyboard::apply_definition(const json& def)
{
    // The matrix, layouts, labels and custom keycode checks all run before any member is changed,
    // so these faults leave the previous definition in place.
    if (!def.is_object())
        malformed("the definition is not an object");
    if (!def.contains("matrix") || !def.at("matrix").is_object())
        malformed("it has no \"matrix\" object");
    const json& matrix = def.at("matrix");
    int new_rows = int_member(matrix, "rows", "matrix");
    int new_cols = int_member(matrix, "cols", "matrix");
    if (!def.contains("layouts") || !def.at("layouts").is_object())
        malformed("it has no \"layouts\" object");
    const json& layouts = def.at("layouts");
    if (!layouts.contains("keymap"))
        malformed("\"layouts\" has no member \"keymap\"");
    json labels = layouts.contains("labels") ? layouts.at("labels") : json();
    if (!labels.is_null() && !labels.is_array())
        malformed("\"layouts\" \"labels\" must be a list");
    json custom = def.contains("customKeycodes") ? def.at("customKeycodes") : json();
    if (!custom.is_null() && !custom.is_array())
        malformed("\"customKeycodes\" must be a list");

    definition = def;
    if (def.contains("kelo")) {
        const json& kelo = def.at("kelo");
        if (!kelo.is_object())
            malformed("\"kelo\" must be an object");
        kabu = optional_bool(kelo, "kabu");
        midi = optional_text(kelo, "midi");
        dial = optional_bool(kelo, "dial");
        rgb_matrix_control = optional_text(kelo, "rgb_matrix_control");
        underglow_rgb_matrix = optional_text(kelo, "underglow_rgb_matrix");
        rgb_indicators = optional_text(kelo, "rgb_indicators");
    }
    layout_labels = labels;
    rows = new_rows;
    cols = new_cols;
    custom_keycodes = custom;

    KleKeyboard kle = Serial::deserialize(layouts.at("keymap"));
    keys.clear();
    encoders.clear();
    // Each key is copied and its matrix and encoder fields reset, so only what its legends say
    // below ends up set.
    for (Key key : kle.keys) {
        key.row.reset();
        key.col.reset();
        key.encoder_idx.reset();
        key.encoder_dir.reset();
        bool encoder = key.label(4) == "e";
        QPair<int, int> enc;
        // An encoder legend is "index,direction". With "1,14" the direction is neither 0 nor 1, so
        // the key falls through to the matrix branch and gets row 1, column 14.
        if (encoder) {
            enc = label_pair(key.label(0), "encoder");
            // Some published definitions mark a knob's push switch with "e" and give its
            // matrix position ("1,14"). No encoder has such a direction, so the key is
            // read as the matrix key it names instead of failing the whole keyboard.
            encoder = enc.first >= 0 && enc.first <= 255 && (enc.second == 0 || enc.second == 1);
        }
        if (encoder) {
            key.encoder_idx = enc.first;
            key.encoder_dir = enc.second;
            if (!encoderpos.contains(enc.first))
                encoderpos.append(enc.first);
            // encoderpos keeps each index once, in first-seen order, while encoder_count is the
            // highest index plus one: encoders 0 and 2 give 3.
            encoder_count = std::max(encoder_count, enc.first + 1);
        } else if (key.decal || key.label(0).contains(',')) {
            // A decal without a "row,col" legend is placed at 0,0.
            QPair<int, int> rc(0, 0);
            if (key.label(0).contains(','))
                rc = label_pair(key.label(0), "matrix");
            key.row = rc.first;
            key.col = rc.second;
            // rowcol_seen_ keeps rowcol free of duplicates, so a position shared by several keys
            // is read once per layer.
            if (!rowcol_seen_.contains(rc)) {
                rowcol_seen_.insert(rc);
                rowcol.append(rc);
            }
        }
        key.layout_index = key.layout_option = -1;
        if (!key.label(8).isEmpty()) {
            QPair<int, int> opt = label_pair(key.label(8), "layout option");
            key.layout_index = opt.first;
            key.layout_option = opt.second;
        }
        // A key with neither an encoder nor a matrix position is left out of both lists. Row 0
        // still counts, because row is tested for being set, not for being non-zero.
        if (key.encoder_idx)
            encoders.append(key);
        else if (key.row)
            keys.append(key);
    }
}

void Keyboard::reload_layers()
{
    QByteArray reply = send(request({CMD_VIA_GET_LAYER_COUNT}));
    // The layer count is the value wire::u8 reads at offset 1.
    layers = wire::u8(reply, 1);
}

void Keyboard::reload_keymap()
{
    // Two bytes per key: 4 layers of 6 x 15 keys give 720 bytes. Exactly 0x10000 is accepted,
    // since the highest offset requested is then at most 0xFFFF.
    const int size = layers * rows * cols * 2;
    // Offsets travel as 16 bits.
    if (size > 0x10000)
        throw ValueError(
            QString("the keymap of %1 layers of %2 x %3 keys does not fit the 65536-byte buffer")
                .arg(layers)
                .arg(rows)
                .arg(cols));
    QByteArray keymap;
    keymap.reserve(size);
    // Each request sends the command, a 2-byte offset and the length as one byte, so
    // BUFFER_FETCH_CHUNK must fit a byte. Data starts at byte 4 of the reply.
    for (int offset = 0; offset < size; offset += BUFFER_FETCH_CHUNK) {
        int n = std::min(BUFFER_FETCH_CHUNK, size - offset);
        QByteArray req = request({CMD_VIA_KEYMAP_GET_BUFFER});
        req.append(wire::be(quint32(offset), 2));
        req.append(char(n));
        keymap.append(wire::bytes(send(req), 4, n));
    }

    for (int layer = 0; layer < layers; ++layer) {
        for (const auto& rc : rowcol) {
            int row = rc.first, col = rc.second;
            // Positions are checked against the matrix here, after the fetch, since
            // apply_definition does not compare them with rows and cols.
            if (row < 0 || col < 0 || row >= rows || col >= cols)
                throw ValueError(QString("malformed kelo.json, key references %1,%2 but matrix "
                                         "declares rows=%3 cols=%4")
                                     .arg(row)
                                     .arg(col)
                                     .arg(rows)
                                     .arg(cols));
            // The order is layer, then row, then column. With 6 rows and 15 columns, layer 1, row
            // 2, column 3 is at 180 + 60 + 6 = 246.
            int offset = layer * rows * cols * 2 + row * cols * 2 + col * 2;
            layout[{layer, row, col}] = keycode_from_wire(wire::u16_be(keymap, offset));
        }
    }

    for (int layer = 0; layer < layers; ++layer) {
        for (int idx : encoderpos) {
            if (newer_keycodes()) {
                // The newer protocol asks for each direction separately, sending 1 for stored
                // direction 0 and 0 for direction 1. The keycode is at offset 4.
                for (int direction = 0; direction < 2; ++direction) {
                    QByteArray reply = send(
                        request({CMD_VIA_ENCODER_GET_KEYCODE, layer, idx, direction == 0 ? 1 : 0}));
                    encoder_layout[{layer, idx, direction}] =
                        keycode_from_wire(wire::u16_be(reply, 4));
                }
                continue;
            }
            QByteArray reply =
                send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_GET_ENCODER, layer, idx}));
            // One request returns both directions, at offsets 0 and 2. No translation is needed:
            // newer_keycodes is false on this path, and keycode_from_wire would return its input.
            encoder_layout[{layer, idx, 0}] = wire::u16_be(reply, 0);
            encoder_layout[{layer, idx, 1}] = wire::u16_be(reply, 2);
        }
    }

    // Layout options are read only when the definition lists labels; otherwise the value is -1.
    if (layout_labels.is_array() && !layout_labels.empty()) {
        QByteArray reply = send(request({CMD_VIA_GET_KEYBOARD_VALUE, VIA_LAYOUT_OPTIONS}));
        layout_options = wire::u32_be(reply, 2);
    } else {
        layout_options = -1;
    }
}

QByteArray Keyboard::get_uid()
{
    QByteArray reply = send(request({CMD_VIA_KELO_PREFIX, CMD_KELO_GET_KEYBOARD_ID}));
    return wire::bytes(reply, 4, 8);
}

QByteArray Keyboard::matrix_poll()
{
    // Until reload_via_protocol runs, via_protocol stays -1 and nothing is sent.
    if (via_protocol < 0)
        return QByteArray();
    return send(request({CMD_VIA_GET_KEYBOARD_VALUE, VIA_SWITCH_MATRIX_STATE}),
                MATRIX_POLL_RETRIES);
}

json Keyboard::uid_json() const
{
    // An unset keyboard_id is reported as -1; a set one is reported as an unsigned 64-bit number.
    if (!keyboard_id)
        return -1;
    return json(static_cast<std::uint64_t>(*keyboard_id));
}

KeyboardKeycodeInfo Keyboard::keycode_info() const
{
    KeyboardKeycodeInfo info;
    info.layers = layers;
    info.macro_count = macro_count;
    info.tap_dance_count = tap_dance_count;
    info.custom_keycodes = custom_keycodes;
    info.midi = midi;
    info.lighting_qmk_backlight = lighting_qmk_backlight;
    info.lighting_qmk_rgblight = lighting_qmk_rgblight;
    info.lighting_kelorgb = lighting_kelorgb;
    info.rgb_matrix_control = rgb_matrix_control;
    info.underglow_rgb_matrix = underglow_rgb_matrix;
    info.rgb_indicators = rgb_indicators;
    info.logo_rgb = logo_rgb;
    info.dial = dial;
    return info;
}
