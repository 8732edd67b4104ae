/*
 * Reads and writes the keyboard's lighting state through the lighting get, set and save commands.
 * It covers QMK rgblight, QMK backlight and KeloRGB, plus optional advanced controller, underglow
 * and lock-indicator parts, all chosen from the definition file. reload_persistent_rgb must run
 * first: it sets which engines and parts are present and reads their fixed data, such as
 * brightness limits, supported effect lists and indicator LED assignments. reload_rgb then reads
 * the current settings of only those parts. Each setter updates a cached field and sends a request
 * built from the whole cached group, so the mode, speed and colour, or all indicator fields,
 * always travel together.
 */
#include "core/protocol/protocol_lighting.h"

#include "core/app/errors.h"
#include "core/hid/hid_send.h"

namespace {

// Attempts: one for every KeloRGB write, the supported-effect pages and the second
// rgblight colour request; 20 for the rest.
constexpr int SINGLE_ATTEMPT = 1;
// Marks an unused slot in a supported-effects page, and it also ends the paging loop.
constexpr int EFFECT_LIST_END = 0xFFFF;
constexpr int KELORGB_SUPPORTED_VERSION = 1;
// When byte 5 of the KeloRGB info reply equals this value, logo_rgb is set. Any other value leaves
// logo_rgb as it was.
constexpr int LOGO_PRESENT = 0x11;

// One reply byte read unsigned, 0..255.
int u8(const QByteArray& reply, int i)
{
    return quint8(reply.at(i));
}

// Two bytes, low first: 0x05 0x01 gives 0x0105.
int u16(const QByteArray& reply, int i)
{
    return u8(reply, i) | (u8(reply, i + 1) << 8);
}

Hsv hsv_at(const QByteArray& reply, int i)
{
    return {u8(reply, i), u8(reply, i + 1), u8(reply, i + 2)};
}

// True only when kelo is an object whose member is the string "advanced". A missing member,
// another string or a non-string member all give false.
bool is_advanced(const nlohmann::json& kelo, const char* key)
{
    if (!kelo.is_object())
        return false;
    auto it = kelo.find(key);
    return it != kelo.end() && it->is_string() && it->get<std::string>() == "advanced";
}

void append_u16(QByteArray& msg, int v)
{
    msg.append(char(v & 0xFF));
    msg.append(char((v >> 8) & 0xFF));
}

void append_hsv(QByteArray& msg, const Hsv& hsv)
{
    for (int c : hsv)
        msg.append(char(c & 0xFF));
}

}  // namespace

// Callers read the values starting at byte 2 of the padded reply.
QByteArray ProtocolLighting::get_value(int id, int retries)
{
    return padded_reply(send(request({CMD_VIA_LIGHTING_GET_VALUE, id}), retries));
}

std::set<int> ProtocolLighting::read_supported_effects(int sub_command)
{
    // Effect 0 is always in the set, whatever the keyboard lists.
    std::set<int> effects = {0};
    int highest = 0;
    // Each request asks for the ids above highest, split into a low and a high byte.
    while (highest < EFFECT_LIST_END) {
        const QByteArray reply = padded_reply(
            send(request({CMD_VIA_LIGHTING_GET_VALUE, sub_command, highest & 0xFF, highest >> 8}),
                 SINGLE_ATTEMPT));
        int page_highest = 0;
        // Ids are 16-bit pairs from byte 2 to the end of the message. For example, a page listing
        // 1, 2 and 5 with the remaining slots at 0xFFFF adds 1, 2 and 5, and makes page_highest
        // 0xFFFF, which ends the loop.
        for (int i = 2; i + 1 < MSG_LEN; i += 2) {
            const int id = u16(reply, i);
            if (id != EFFECT_LIST_END)
                effects.insert(id);
            page_highest = qMax(page_highest, id);
        }
        // The keyboard answers with the ids above the one asked for; a page that does
        // not move on would repeat forever.
        if (page_highest <= highest)
            throw RuntimeError(
                QString("the keyboard's list of supported lighting effects (0x%1) does not end")
                    .arg(sub_command, 2, 16, QChar('0')));
        highest = page_highest;
    }
    return effects;
}

void ProtocolLighting::reload_persistent_rgb(const nlohmann::json& definition)
{
    // The engine flags change only when the definition has a "lighting" member, and a non-string
    // value clears all three. qmk_backlight_rgblight sets both QMK flags.
    if (definition.is_object() && definition.contains("lighting")) {
        const nlohmann::json& kind = definition["lighting"];
        const std::string value = kind.is_string() ? kind.get<std::string>() : std::string();
        lighting_qmk_rgblight = value == "qmk_rgblight" || value == "qmk_backlight_rgblight";
        lighting_qmk_backlight = value == "qmk_backlight" || value == "qmk_backlight_rgblight";
        lighting_kelorgb = value == "kelorgb";
    }
    // Without a "kelo" member this is null, which is_advanced treats as not advanced.
    const nlohmann::json kelo = definition.is_object() && definition.contains("kelo")
                                    ? definition["kelo"]
                                    : nlohmann::json();
    controller_advanced_ = is_advanced(kelo, "rgb_matrix_control");
    underglow_advanced_ = is_advanced(kelo, "underglow_rgb_matrix");
    indicators_advanced_ = is_advanced(kelo, "rgb_indicators");

    if (lighting_kelorgb) {
        const QByteArray info = get_value(KELORGB_GET_INFO);
        const int version = u16(info, 2);
        // Only version 1 is accepted; anything else throws before any other lighting data is read.
        if (version != KELORGB_SUPPORTED_VERSION)
            throw RuntimeError(
                QString("Unsupported KeloRGB protocol (%1), update your Kelo version to latest")
                    .arg(version));
        rgb_version = version;
        rgb_maximum_brightness = u8(info, 4);
        if (u8(info, 5) == LOGO_PRESENT)
            logo_rgb = true;
        rgb_supported_effects = read_supported_effects(KELORGB_GET_SUPPORTED);
    }
    // The underglow and indicator parts depend on the definition's "kelo" member alone, not on the
    // lighting kind.
    if (underglow_advanced_) {
        const QByteArray info = get_value(KELORGB_GET_UNDERGLOW_INFO);
        ug_rgb_maximum_brightness = u8(info, 4);
        ug_rgb_supported_effects = read_supported_effects(KELORGB_GET_UNDERGLOW_SUPPORTED);
    }
    if (indicators_advanced_) {
        const QByteArray info = get_value(KELORGB_GET_IND_INFO);
        // Each field for Num, Caps and Scroll Lock in turn.
        auto read_locks = [&](int LockIndicator::*field, int at) {
            for (int lock = 0; lock < LOCK_KEY_COUNT; ++lock)
                lock_indicators[size_t(lock)].*field = u8(info, at + lock);
        };
        read_locks(&LockIndicator::all_led, 2);
        read_locks(&LockIndicator::led, 5);
        // This single byte lies between the led and key_led ranges.
        indicator_led_num = u8(info, 8);
        read_locks(&LockIndicator::key_led, 9);
        read_locks(&LockIndicator::underglow_led, 12);
        // Without a logo, bytes 15..17 are not read and logo_led keeps its value.
        if (logo_rgb)
            read_locks(&LockIndicator::logo_led, 15);
        ind_supported_effects = read_supported_effects(KELORGB_GET_IND_SUPPORTED);
    }
}

void ProtocolLighting::reload_rgb()
{
    if (lighting_qmk_rgblight) {
        underglow_brightness = u8(get_value(QMK_RGBLIGHT_BRIGHTNESS), 2);
        underglow_effect = u8(get_value(QMK_RGBLIGHT_EFFECT), 2);
        underglow_effect_speed = u8(get_value(QMK_RGBLIGHT_EFFECT_SPEED), 2);
        const QByteArray color = get_value(QMK_RGBLIGHT_COLOR);
        underglow_color = {u8(color, 2), u8(color, 3)};
    }
    if (lighting_qmk_backlight) {
        backlight_brightness = u8(get_value(QMK_BACKLIGHT_BRIGHTNESS), 2);
        backlight_effect = u8(get_value(QMK_BACKLIGHT_EFFECT), 2);
    }
    // mode stays empty unless KeloRGB is on, and the controller branch reads it only in that case.
    QByteArray mode;
    if (lighting_kelorgb) {
        mode = get_value(KELORGB_GET_MODE);
        // Mode reply: the mode in bytes 2..3, the speed in 4, HSV in 5..7, then the switches in
        // bytes 8..11.
        rgb_mode = u16(mode, 2);
        rgb_speed = u8(mode, 4);
        rgb_hsv = hsv_at(mode, 5);
    }
    if (controller_advanced_) {
        if (lighting_kelorgb) {
            underglow_rgb_enable = u8(mode, 8);
            key_rgb_enable = u8(mode, 9);
            indicator_override = u8(mode, 11);
            // The logo switch is read only when a logo is present; otherwise it is 0.
            logo_rgb_enable = logo_rgb ? u8(mode, 10) : 0;
        } else {
            // No KeloRGB mode reply carries the switches. Take the lights as on, so that
            // switching one of them off does not switch the others off as well.
            underglow_rgb_enable = 1;
            key_rgb_enable = 1;
            logo_rgb_enable = 0;
            indicator_override = 0;
        }
    }
    if (underglow_advanced_) {
        const QByteArray ug = get_value(KELORGB_GET_UNDERGLOW_MODE);
        ug_rgb_mode = u16(ug, 2);
        ug_rgb_speed = u8(ug, 4);
        ug_rgb_hsv = hsv_at(ug, 5);
    }
    if (indicators_advanced_) {
        const QByteArray ind = get_value(KELORGB_GET_IND_MODE);
        for (int lock = 0; lock < LOCK_KEY_COUNT; ++lock) {
            LockIndicator& indicator = lock_indicators[size_t(lock)];
            // Modes are 16-bit values in bytes 2..7, one per lock; the HSV triples follow from
            // byte 8.
            indicator.mode = u16(ind, 2 + 2 * lock);
            indicator.hsv = hsv_at(ind, 8 + 3 * lock);
        }
    }
}

// ---- QMK rgblight and backlight

void ProtocolLighting::set_qmk_rgblight_brightness(int value)
{
    underglow_brightness = value;
    send(request({CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_BRIGHTNESS, value}));
}

void ProtocolLighting::set_qmk_rgblight_effect(int index)
{
    underglow_effect = index;
    send(request({CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_EFFECT, index}));
}

void ProtocolLighting::set_qmk_rgblight_effect_speed(int value)
{
    underglow_effect_speed = value;
    send(request({CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_EFFECT_SPEED, value}));
}

void ProtocolLighting::set_qmk_rgblight_color(int h, int s, int v)
{
    // Brightness (v) goes in its own request first. The colour request carries only hue and
    // saturation and is sent once.
    set_qmk_rgblight_brightness(v);
    send(request({CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_COLOR, h, s}), SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_backlight_brightness(int value)
{
    backlight_brightness = value;
    send(request({CMD_VIA_LIGHTING_SET_VALUE, QMK_BACKLIGHT_BRIGHTNESS, value}), SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_backlight_effect(int value)
{
    backlight_effect = value;
    send(request({CMD_VIA_LIGHTING_SET_VALUE, QMK_BACKLIGHT_EFFECT, value}), SINGLE_ATTEMPT);
}

// ---- KeloRGB

void ProtocolLighting::set_kelorgb_brightness(int value)
{
    // hsv[2] is the value channel used as brightness, and the whole mode, speed and colour request
    // is resent.
    rgb_hsv[2] = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_speed(int value)
{
    rgb_speed = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_mode(int value)
{
    rgb_mode = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_color(int h, int s, int v)
{
    rgb_hsv = {h, s, v};
    _kelorgb_set_mode();
}

// ---- underglow engine

void ProtocolLighting::set_ugrgb_brightness(int value)
{
    // Same scheme as the KeloRGB setters, but on the underglow engine's cached mode.
    ug_rgb_hsv[2] = value;
    _ugrgb_set_mode();
}

void ProtocolLighting::set_ugrgb_speed(int value)
{
    ug_rgb_speed = value;
    _ugrgb_set_mode();
}

void ProtocolLighting::set_ugrgb_mode(int value)
{
    ug_rgb_mode = value;
    _ugrgb_set_mode();
}

void ProtocolLighting::set_ugrgb_color(int h, int s, int v)
{
    ug_rgb_hsv = {h, s, v};
    _ugrgb_set_mode();
}

// ---- controller

void ProtocolLighting::set_key_rgb(int value)
{
    // Every controller setter resends all four switches, so the cached values of the other three
    // must be current.
    key_rgb_enable = value;
    _rgb_control_set_mode();
}

void ProtocolLighting::set_underglow_rgb(int value)
{
    underglow_rgb_enable = value;
    _rgb_control_set_mode();
}

void ProtocolLighting::set_logo_rgb(int value)
{
    logo_rgb_enable = value;
    _rgb_control_set_mode();
}

void ProtocolLighting::set_indicator_override(int value)
{
    indicator_override = value;
    _rgb_control_set_mode();
}

// ---- lock indicators

void ProtocolLighting::set_lock_mode(LockKey lock, int value)
{
    // The LockKey value indexes lock_indicators directly.
    lock_indicators[size_t(lock)].mode = value;
    _rgb_indicators_set_mode();
}

void ProtocolLighting::set_lock_brightness(LockKey lock, int value)
{
    lock_indicators[size_t(lock)].hsv[2] = value;
    _rgb_indicators_set_mode();
}

void ProtocolLighting::set_lock_color(LockKey lock, int h, int s, int v)
{
    lock_indicators[size_t(lock)].hsv = {h, s, v};
    _rgb_indicators_set_mode();
}

void ProtocolLighting::set_lock_led(LockKey lock, int LockIndicator::*field, int value)
{
    // field points to one LED member, and the whole LED table is resent afterwards.
    lock_indicators[size_t(lock)].*field = value;
    _rgb_indicators_set_led();
}

// ---- saves

void ProtocolLighting::save_rgb()
{
    send(request({CMD_VIA_LIGHTING_SAVE}));
}

void ProtocolLighting::save_rgb_indicators()
{
    // Lock-indicator settings are saved by their own request, apart from save_rgb.
    send(request({CMD_VIA_LIGHTING_SAVE, DYNAMIC_RGB_INDICATORS_SAVE}));
}

// ---- composite requests

void ProtocolLighting::_kelorgb_set_mode()
{
    // Message layout: mode (low byte first), speed, then H, S and V. For example, mode 0x0102 at
    // speed 128 gives 02 01 80 h s v.
    QByteArray msg = request({CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_MODE});
    append_u16(msg, rgb_mode);
    msg.append(char(rgb_speed & 0xFF));
    append_hsv(msg, rgb_hsv);
    send(msg, SINGLE_ATTEMPT);
}

void ProtocolLighting::_ugrgb_set_mode()
{
    QByteArray msg = request({CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_UNDERGLOW_MODE});
    append_u16(msg, ug_rgb_mode);
    msg.append(char(ug_rgb_speed & 0xFF));
    append_hsv(msg, ug_rgb_hsv);
    send(msg, SINGLE_ATTEMPT);
}

void ProtocolLighting::_rgb_control_set_mode()
{
    // The switches go in the same order as bytes 8..11 of the mode reply: underglow, key, logo,
    // override.
    send(request({CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_CONTROLLER_MODE, underglow_rgb_enable,
                  key_rgb_enable, logo_rgb_enable, indicator_override}),
         SINGLE_ATTEMPT);
}

void ProtocolLighting::_rgb_indicators_set_mode()
{
    // All three modes come first, then all three HSV triples, matching the reply that reload_rgb
    // reads.
    QByteArray msg = request({CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_IND_MODE});
    for (const LockIndicator& indicator : lock_indicators)
        append_u16(msg, indicator.mode);
    for (const LockIndicator& indicator : lock_indicators)
        append_hsv(msg, indicator.hsv);
    send(msg, SINGLE_ATTEMPT);
}

void ProtocolLighting::_rgb_indicators_set_led()
{
    // The fields go in the order of the info reply's ranges, three bytes each, but without
    // indicator_led_num. logo_led is always sent, even when there is no logo.
    QByteArray msg = request({CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_IND_LED});
    // Each field for Num, Caps and Scroll Lock in turn.
    for (int LockIndicator::*field :
         {&LockIndicator::all_led, &LockIndicator::led, &LockIndicator::key_led,
          &LockIndicator::underglow_led, &LockIndicator::logo_led}) {
        for (const LockIndicator& indicator : lock_indicators)
            msg.append(char((indicator.*field) & 0xFF));
    }
    send(msg, SINGLE_ATTEMPT);
}
