/*
 * Builds the emulator's keyboard configurations. demo_keyboard_config() fills an
 * EmulatedKeyboardConfig for the built-in board from DEMO_DEFINITION_JSON, and
 * design_keyboard_config() builds one for any parsed definition. Both lay down a base keymap with
 * every higher layer transparent, copy the shared DEMO_SETTINGS table and call
 * lighting_from_definition() to turn the definition's "lighting" and "kelo" keys into feature
 * flags. entry() packs tap-dance, combo and key-override rows into EntryBytes, and demo_macros()
 * builds the zero-separated macro buffer. The demo overrides some values the helper sets, so the
 * order of those assignments matters.
 */
#include "emulator/demo_keyboard.h"

#include <QCryptographicHash>

namespace {
// A handful of QMK keycodes the starting keymaps use.
enum : quint16 {
    // Layers 1 to 3 start with this code on every position, so a key there takes whatever the
    // layer below holds unless it is set.
    KC_TRNS = 0x01,
    KC_A = 0x04,
    KC_ENT = 0x28,
    KC_ESC = 0x29,
    KC_BSPC = 0x2A,
    KC_TAB = 0x2B,
    KC_SPC = 0x2C,
    KC_CAPS = 0x39,
    KC_F1 = 0x3A,
    KC_DEL = 0x4C,
    KC_MUTE = 0xA8,
    KC_VOLU = 0xA9,
    KC_VOLD = 0xAA,
    KC_MNXT = 0xAB,
    KC_MPRV = 0xAC,
    KC_MPLY = 0xAE,
    KC_LCTL = 0xE0,
    KC_LSFT = 0xE1,
    // The base layer places this at row 5, column 10.
    MO_1 = 0x5101,
    TO_0 = 0x5010,
    TD_0 = 0x5700,
    // MACRO_0, TD_0, USER_0 and MIDI_C each start a run of consecutive codes; the setup adds an
    // index to reach later ones, e.g. MACRO_0 + 3 for the fourth macro.
    MACRO_0 = 0x5F12,
    USER_0 = 0x5F80,
    MIDI_C = 0x5C2F,
};

// Layer 0 of the demo board, row by row; 0 where the row has no key.
const quint16 BASE_LAYER[6][16] = {
    {KC_ESC, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, KC_DEL,
     KC_MUTE},
    {0x35, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, KC_BSPC, KC_BSPC,
     0x4A},
    {KC_TAB, 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x31, 0, 0x4B},
    {KC_CAPS, 0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x32, KC_ENT, 0,
     0x4E},
    {KC_LSFT, 0x64, 0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0, 0xE5, 0x52,
     0x4D},
    {KC_LCTL, 0xE3, 0xE2, 0, 0, 0, KC_SPC, 0, 0, 0xE6, MO_1, 0xE4, 0, 0x50, 0x51, 0x4F},
};

// Writes each word low byte first, then the raw tail bytes, from the start of a zeroed EntryBytes.
// For example, the key override's words {KC_BSPC, KC_DEL, 0xFFFF} give 2A 00 4C 00 FF FF, followed
// by its tail 02 00 02 87. Bytes that are not written stay zero.
EntryBytes entry(std::initializer_list<quint16> words, std::initializer_list<quint8> tail = {})
{
    EntryBytes e{};
    size_t i = 0;
    for (quint16 w : words) {
        e[i++] = quint8(w);
        e[i++] = quint8(w >> 8);
    }
    for (quint8 b : tail)
        e[i++] = b;
    return e;
}

// Macros are stored one after another, each ended by a zero byte, so a macro's number is its
// position in the buffer: the text macro is 0 and the Ctrl+Z one is 3.
QByteArray demo_macros()
{
    QByteArray buf;
    // 0: plain text.
    buf += "Hello, Kelo!";
    buf += '\0';
    // 1: Ctrl+C, 100 ms, Ctrl+V.
    buf += QByteArray::fromHex(
        "0102e0"
        "010106"
        "0103e0"
        "01046501"
        "0102e0"
        "010119"
        "0103e0");
    buf += '\0';
    // 2: text, 500 ms, Enter.
    buf += "kelo";
    buf += QByteArray::fromHex(
        "0104f602"
        "010128");
    buf += '\0';
    // 3: a two-byte keycode, Ctrl+Z.
    buf += QByteArray::fromHex("01051d01");
    buf += '\0';
    return buf;
}

// Inclusive at both ends: id_range(1, 6) gives the six ids 1 to 6. If first is greater than last,
// the list is empty.
std::vector<quint16> id_range(quint16 first, quint16 last)
{
    std::vector<quint16> v;
    for (quint16 i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

// QMK settings of the demo firmware: (id, width, default).
const EmulatedQmkSetting DEMO_SETTINGS[] = {
    {1, 1, 0},
    {2, 2, 50},
    {3, 1, 0},
    {4, 2, 175},
    {5, 1, 5},
    {6, 2, 5000},
    {7, 2, 200},
    {8, 1, 0},
    {9, 2, 0},
    {10, 2, 80},
    {11, 1, 5},
    {12, 2, 0},
    {13, 2, 300},
    {14, 2, 16},
    {15, 1, 8},
    {16, 1, 10},
    {17, 1, 30},
    {18, 2, 300},
    {19, 2, 80},
    {20, 1, 8},
    {21, 1, 40},
    // One the program does not know: it is listed but never read.
    {40, 1, 1},
};

// The lighting facilities a definition asks for.
void lighting_from_definition(EmulatedKeyboardConfig& c)
{
    // For the demo definition, "lighting" is "kelorgb", so kelorgb is set and both QMK flags stay
    // false; its "kelo" object makes underglow_engine, indicators and has_bootloader true. A
    // missing or non-string "lighting" leaves kind empty and every lighting flag false.
    const nlohmann::json& d = c.definition;
    std::string kind =
        d.contains("lighting") && d["lighting"].is_string() ? d["lighting"].get<std::string>() : "";
    // "qmk_backlight_rgblight" turns on both the rgblight flag and the backlight flag.
    c.qmk_rgblight = kind == "qmk_rgblight" || kind == "qmk_backlight_rgblight";
    c.qmk_backlight = kind == "qmk_backlight" || kind == "qmk_backlight_rgblight";
    c.kelorgb = kind == "kelorgb";
    // Returns empty for a missing "kelo" object, a missing name or a non-string value, so only the
    // exact text "advanced" enables a feature.
    auto kelo_text = [&d](const char* name) {
        if (!d.contains("kelo") || !d["kelo"].is_object() || !d["kelo"].contains(name) ||
            !d["kelo"][name].is_string())
            return std::string();
        return d["kelo"][name].get<std::string>();
    };
    c.underglow_engine = kelo_text("underglow_rgb_matrix") == "advanced";
    c.indicators = kelo_text("rgb_indicators") == "advanced";
    c.has_bootloader =
        d.contains("kelo") && d["kelo"].is_object() && d["kelo"].value("kabu", false);
    // These effect lists are fixed, whatever the definition says; demo_keyboard_config() replaces
    // the KeloRGB list afterwards.
    c.kelorgb_effects = id_range(1, 50);
    c.underglow_effects = id_range(1, 17);
    c.indicator_effects = id_range(1, 6);
    c.indicator_led_count = 4;
}
}  // namespace

EmulatedKeyboardConfig demo_keyboard_config()
{
    EmulatedKeyboardConfig c;
    c.definition = nlohmann::json::parse(DEMO_DEFINITION_JSON);
    c.via_protocol = 9;
    c.kelo_protocol = 5;
    c.keyboard_id = 0x4B454C4F5A513735ULL;
    c.vendor_id = 0x4B45;
    c.product_id = 0x5A51;
    c.manufacturer = "Kelo";
    c.product = QString::fromUtf8("ZQ75 演示键盘");
    c.serial_number = "kelo:f64c2b3c:demo";
    c.layers = 4;
    c.encoder_count = 1;

    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 16; ++col) {
            // Zero entries of BASE_LAYER are skipped, leaving those positions out of layer 0,
            // while layers 1 to 3 receive KC_TRNS on all 96 positions.
            if (BASE_LAYER[row][col])
                c.keymap[{0, row, col}] = BASE_LAYER[row][col];
            for (int layer = 1; layer < 4; ++layer)
                c.keymap[{layer, row, col}] = KC_TRNS;
        }
    }
    // Layer 1: media on the F row, macros on the number row, tap dance, user keys.
    const quint16 media[] = {KC_MPRV, KC_MPLY, KC_MNXT, KC_MUTE, KC_VOLD, KC_VOLU};
    // Layer 1, row 0, columns 1 to 6 get previous track, play, next track, mute, volume down and
    // volume up, in that order.
    for (int i = 0; i < 6; ++i)
        c.keymap[{1, 0, 1 + i}] = media[i];
    for (int i = 0; i < 4; ++i)
        c.keymap[{1, 1, 1 + i}] = quint16(MACRO_0 + i);
    c.keymap[{1, 2, 1}] = TD_0;
    c.keymap[{1, 2, 2}] = TD_0 + 1;
    c.keymap[{1, 1, 15}] = USER_0;
    c.keymap[{1, 2, 15}] = USER_0 + 1;
    c.keymap[{1, 3, 15}] = USER_0 + 2;
    // Layer 2: MIDI notes over the letter rows.
    for (int i = 0; i < 12; ++i) {
        // Row 3 gets MIDI_C to MIDI_C + 11 in columns 1 to 12, and row 2 gets the next twelve
        // codes. So with i = 0, MIDI_C lands at (2,3,1) and MIDI_C + 12 at (2,2,1).
        c.keymap[{2, 3, 1 + i}] = quint16(MIDI_C + i);
        c.keymap[{2, 2, 1 + i}] = quint16(MIDI_C + 12 + i);
    }
    // Layer 3: back to the base layer from Esc.
    c.keymap[{3, 0, 0}] = TO_0;

    // "Up" actions sit on direction 1, which the keyboard view draws with its arrow
    // pointing up, so the picture reads the way the knob acts.
    c.encoders[{0, 0, 0}] = KC_VOLD;
    c.encoders[{0, 0, 1}] = KC_VOLU;
    // Encoder keys are {layer, encoder, direction}; on layer 1 the same knob moves between tracks
    // instead of changing the volume.
    c.encoders[{1, 0, 0}] = KC_MPRV;
    c.encoders[{1, 0, 1}] = KC_MNXT;
    for (int layer = 2; layer < 4; ++layer) {
        c.encoders[{layer, 0, 0}] = KC_TRNS;
        c.encoders[{layer, 0, 1}] = KC_TRNS;
    }
    c.layout_options = 0;

    c.macro_count = 16;
    c.macro_buffer_size = 1024;
    c.macro_buffer = demo_macros();

    c.tap_dance_count = 8;
    c.combo_count = 8;
    c.key_override_count = 8;
    // Only the first two slots of each table are filled here; EmulatedKeyboard pads the rest of
    // the eight with zeroed entries.
    c.tap_dance = {entry({KC_ESC, 0x35, KC_CAPS, 0, 200}), entry({0x33, 0, 0x0233, 0, 180})};
    c.combos = {entry({0x0D, 0x0E, 0, 0, KC_ESC}), entry({0x07, 0x09, 0, 0, KC_TAB})};
    // Shift+Backspace gives Delete on every layer.
    c.key_overrides = {entry({KC_BSPC, KC_DEL, 0xFFFF}, {0x02, 0x00, 0x02, 0x87})};

    c.qmk_settings.assign(std::begin(DEMO_SETTINGS), std::end(DEMO_SETTINGS));

    lighting_from_definition(c);
    // Replaces the 1-to-50 list that lighting_from_definition() just wrote: ids 1 to 45, then 55
    // to 70, for 61 effects in all.
    c.kelorgb_effects = id_range(1, 45);
    for (quint16 id : id_range(55, 70))
        c.kelorgb_effects.push_back(id);
    c.rgb_maximum_brightness = 200;
    c.ug_maximum_brightness = 180;
    c.logo_light = true;
    c.lighting.rgb_mode = 13;
    c.lighting.rgb_hsv = {170, 255, 160};
    c.lighting.ug_mode = 3;
    c.lighting.ug_hsv = {20, 255, 120};
    c.indicator_state.mode = {1, 2, 1};
    c.indicator_state.hsv = {{{85, 255, 200}, {0, 255, 200}, {170, 255, 200}}};
    c.indicator_state.key_led = {0, 1, 0};
    c.indicator_state.led = {0, 1, 2};
    c.indicator_state.logo_led = {1, 0, 0};

    // Esc and Space.
    c.unlock_keys = {{0, 0}, {5, 6}};
    // With the dialog polling every 200 ms the demo unlocks in four seconds.
    c.unlock_counter = 20;
    // Set outright, so the board keeps its bootloader even if the definition's "kabu" flag is
    // removed.
    c.has_bootloader = true;
    c.demo = true;
    return c;
}

EmulatedKeyboardConfig design_keyboard_config(const nlohmann::json& definition,
                                              const QString& source)
{
    EmulatedKeyboardConfig c;
    c.definition = definition;
    // The id is built from the first eight bytes of the SHA-256 of source, with the first byte
    // ending up most significant. So the same source gives the same keyboard_id and product_id in
    // every run.
    QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256);
    c.keyboard_id = 0;
    for (int i = 0; i < 8; ++i)
        c.keyboard_id = c.keyboard_id << 8 | quint8(digest[i]);
    // product_id keeps the id's low 16 bits, which are digest bytes 6 and 7.
    c.product_id = quint16(c.keyboard_id);
    c.product =
        definition.is_object() && definition.contains("name") && definition["name"].is_string()
            ? QString::fromStdString(definition["name"].get<std::string>())
            : QString("Emulated Keyboard");
    c.serial_number = QString("kelo:f64c2b3c:design");
    c.layers = 4;

    // A missing or non-integer dimension stays 0 and leaves the keymap empty.
    int rows = 0, cols = 0;
    if (definition.is_object() && definition.contains("matrix") &&
        definition["matrix"].is_object()) {
        const nlohmann::json& m = definition["matrix"];
        rows = m.contains("rows") && m["rows"].is_number_integer() ? m["rows"].get<int>() : 0;
        cols = m.contains("cols") && m["cols"].is_number_integer() ? m["cols"].get<int>() : 0;
    }
    // Letters and digits across the base layer so every key shows something.
    int n = 0;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            // n counts every position, so codes run from KC_A to KC_A + 35 and then start again:
            // the 37th key (n = 36) gets KC_A.
            c.keymap[{0, row, col}] = quint16(KC_A + n++ % 36);
            for (int layer = 1; layer < c.layers; ++layer)
                c.keymap[{layer, row, col}] = KC_TRNS;
        }
    c.qmk_settings.assign(std::begin(DEMO_SETTINGS), std::end(DEMO_SETTINGS));
    lighting_from_definition(c);
    // Unlike the demo, no indicator state, encoders or macros are set here, so they stay as a
    // default-constructed config has them.
    c.logo_light = false;
    c.demo = true;
    // Whatever the definition names as keys, Esc-like (0,0) is the one to hold.
    c.unlock_keys = {{0, 0}};
    c.unlock_counter = 20;
    return c;
}
