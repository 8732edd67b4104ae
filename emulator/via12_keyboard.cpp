/*
 * Builds the config of an emulated plain VIA keyboard from a definition. It starts from the design
 * keyboard's config, turns off the Kelo-only features and lighting, and takes the ids from the
 * definition. It also puts a few newer-numbering keycodes on layer 1. emulated_via_definitions
 * then gathers these keyboards' definitions from a bus, keyed the way VIA looks them up.
 */
#include "emulator/via12_keyboard.h"

#include "emulator/demo_keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

namespace {

// A few keycodes in the newer numbering, so the translation shows on screen.
enum : quint16 {
    MS_UP = 0x00CD,
    MO_1 = 0x5221,
    TO_0 = 0x5200,
    QK_BOOT = 0x7C00,
    UG_TOGG = 0x7820,
    QK_MACRO_0 = 0x7700,
    // Has no equivalent in the program's numbering: shown and kept as its number.
    QK_REPEAT_KEY = 0x7C79,
};

// "0x1234" as the definitions write their ids.
quint16 hex_id(const nlohmann::json& d, const char* name, quint16 fallback)
{
    // A definition that is not an object, a missing key, a non-string value, an unparsable string
    // or a value over 0xFFFF all give the fallback.
    if (!d.is_object() || !d.contains(name) || !d[name].is_string())
        return fallback;
    bool ok = false;
    // Base 0 lets toUInt accept the "0x" prefix as well as plain decimal, so "0x1234" gives 4660.
    const uint v = QString::fromStdString(d[name].get<std::string>()).toUInt(&ok, 0);
    return ok && v <= 0xFFFF ? quint16(v) : fallback;
}

}  // namespace

EmulatedKeyboardConfig via12_keyboard_config(const nlohmann::json& definition,
                                             const QString& source)
{
    EmulatedKeyboardConfig c = design_keyboard_config(definition, source);
    c.via_protocol = 12;
    // A negative kelo_protocol is what emulated_via_definitions uses to pick these keyboards.
    c.kelo_protocol = -1;
    c.serial_number = QString();
    c.manufacturer = "VIA";
    c.vendor_id = hex_id(definition, "vendorId", c.vendor_id);
    c.product_id = hex_id(definition, "productId", c.product_id);
    c.qmk_rgblight = c.qmk_backlight = c.kelorgb = false;
    c.underglow_engine = c.indicators = false;
    c.has_bootloader = false;
    c.tap_dance_count = c.combo_count = c.key_override_count = 0;
    c.qmk_settings.clear();
    const quint16 layer1[] = {QK_BOOT, MO_1, TO_0, UG_TOGG, MS_UP, QK_MACRO_0, QK_REPEAT_KEY};
    int n = 0;
    // In the keymap's iteration order, layer-1 positions take the keycodes above one by one until
    // the list runs out. The remaining positions keep their design values.
    for (auto& [address, code] : c.keymap)
        if (std::get<0>(address) == 1 && n < int(std::size(layer1)))
            code = layer1[n++];
    // The explicit length keeps the trailing zero byte, which a QByteArray built from the literal
    // alone would drop.
    c.macro_buffer = QByteArray("hello\0", 6);
    return c;
}

nlohmann::json emulated_via_definitions(EmulatorBackend& backend)
{
    nlohmann::json out = nlohmann::json::object();
    for (EmulatedKeyboard* kb : backend.keyboards()) {
        const EmulatedKeyboardConfig& c = kb->config();
        // Keyboards with a non-negative kelo_protocol are skipped.
        if (c.kelo_protocol >= 0)
            continue;
        // The vendor id goes in the high 16 bits: vendor 0x1234 and product 0x5678 give
        // 0x12345678, used as the decimal key "305419896".
        const quint32 via_id = quint32(c.vendor_id) << 16 | c.product_id;
        out[std::to_string(via_id)] = c.definition;
    }
    return out;
}
