/*
 * Tests the Keycode registry. It has static catalogue groups plus per-keyboard groups that
 * Keycode::recreate_keyboard_keycodes rebuilds from a KeyboardKeycodeInfo, and the lookups,
 * labels, tooltips and JSON serialisation all read it. The registry is process-wide state, so slot
 * order matters. before_any_keyboard must run before any rebuild, and each later slot calls
 * recreate with its own info instead of relying on an earlier one. Some state survives a rebuild,
 * which slots such as names_stay_resolvable and masked_layer_taps_persist_across_keyboards check
 * on purpose. The helpers build an info from layer, macro and tap-dance counts and list a group's
 * primary names.
 */
#include <QtTest>

#include <set>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"

// Registers the pointer type so QTest data columns can carry groups.
Q_DECLARE_METATYPE(const KeycodeGroup*)

namespace {

// Only the three counts are set; every lighting, MIDI and custom-keycode field keeps its default,
// so those groups stay empty.
KeyboardKeycodeInfo keyboard(int layers, int macros = 0, int tap_dances = 0)
{
    KeyboardKeycodeInfo info;
    info.layers = layers;
    info.macro_count = macros;
    info.tap_dance_count = tap_dances;
    return info;
}

QStringList qmk_ids(const KeycodeList& list)
{
    QStringList out;
    for (const Keycode* k : list)
        out << k->qmk_id();
    return out;
}

}  // namespace

class TestKeycodes : public QObject {
    Q_OBJECT

private slots:
    void before_any_keyboard();
    void group_sizes_data();
    void group_sizes();
    void static_tables_are_consistent();
    void recorder_aliases_data();
    void recorder_aliases();
    void alias_clash_is_refused();
    void serialize_data();
    void serialize();
    void labels_and_tooltips_data();
    void labels_and_tooltips();
    void layers_follow_layer_count();
    void layer_numbers_are_ored_into_their_base();
    void masked_layer_taps_persist_across_keyboards();
    void user_keycodes();
    void macros_beyond_110_yield_to_user_keycodes();
    void tap_dance_labels_come_from_hidden_entries();
    void midi_levels_data();
    void midi_levels();
    void lighting_groups_data();
    void lighting_groups();
    void names_stay_resolvable();
};

// Runs first: until a keyboard is loaded the per-keyboard groups are empty and their
// codes show as numbers, while backlight and tap-dance keys are always labelled.
void TestKeycodes::before_any_keyboard()
{
    QVERIFY(KEYCODES_LAYERS.empty());
    QVERIFY(KEYCODES_MACRO.empty());
    QVERIFY(KEYCODES_USER.empty());
    QVERIFY(KEYCODES_MIDI.empty());
    QVERIFY(KEYCODES_LIGHTS.empty());
    // Codes without an entry fall back to hex for labels and to decimal for serialisation: 0x5F80
    // is 20480 + 3840 + 128 = 24448.
    QCOMPARE(Keycode::label(0x5101), QStringLiteral("0x5101"));
    QCOMPARE(Keycode::serialize(0x5F80), QStringLiteral("24448"));
    QCOMPARE(Keycode::label(0x5CBF), QStringLiteral("背光\n开关"));
    QCOMPARE(Keycode::label(0x5707), QStringLiteral("TD(7)"));
    // LT(1) is not yet a mask, because layer-tap masks are registered only when a keyboard's
    // layers are built.
    QVERIFY(!Keycode::is_mask(0x4104));
}

// Sizes of the static groups; any row must change with its table.
void TestKeycodes::group_sizes_data()
{
    QTest::addColumn<const KeycodeGroup*>("group");
    QTest::addColumn<int>("size");
    QTest::newRow("special") << &KEYCODES_SPECIAL << 2;
    QTest::newRow("basic") << &KEYCODES_BASIC << 106;
    QTest::newRow("numpad") << &KEYCODES_BASIC_NUMPAD << 19;
    QTest::newRow("nav") << &KEYCODES_BASIC_NAV << 13;
    QTest::newRow("shifted") << &KEYCODES_SHIFTED << 21;
    QTest::newRow("iso") << &KEYCODES_ISO << 9;
    QTest::newRow("iso_kr") << &KEYCODES_ISO_KR << 2;
    QTest::newRow("boot") << &KEYCODES_BOOT << 1;
    QTest::newRow("modifiers") << &KEYCODES_MODIFIERS << 62;
    QTest::newRow("quantum") << &KEYCODES_QUANTUM << 62;
    QTest::newRow("backlight") << &KEYCODES_BACKLIGHT << 7;
    QTest::newRow("media") << &KEYCODES_MEDIA << 101;
    QTest::newRow("macro_base") << &KEYCODES_MACRO_BASE << 5;
    QTest::newRow("hidden") << &KEYCODES_HIDDEN << 256;
    QTest::newRow("midi_basic") << &KEYCODES_MIDI_BASIC << 73;
    QTest::newRow("midi_advanced") << &KEYCODES_MIDI_ADVANCED << 67;
    QTest::newRow("rgblight") << &KEYCODES_RGBLIGHT << 11;
    QTest::newRow("rgblight_mode") << &KEYCODES_RGBLIGHT_MODE << 9;
    QTest::newRow("control_base") << &KEYCODES_RGB_MATRIX_CONTROL_BASE << 1;
    QTest::newRow("control_adv") << &KEYCODES_RGB_MATRIX_CONTROL_ADV << 2;
    QTest::newRow("control_adv_logo") << &KEYCODES_RGB_MATRIX_CONTROL_ADV_LOGO << 1;
    QTest::newRow("ug_base") << &KEYCODES_UG_RGB_MATRIX_BASE << 3;
    QTest::newRow("ug_adv") << &KEYCODES_UG_RGB_MATRIX_ADV << 8;
    QTest::newRow("ind") << &KEYCODES_RGB_MATRIX_IND << 3;
    QTest::newRow("ind_adv") << &KEYCODES_RGB_MATRIX_IND_ADV << 9;
    QTest::newRow("dial") << &KEYCODES_DIAL_BASE << 5;
    QTest::newRow("zuhe") << &KEYCODES_ZUHE << 24;
}

void TestKeycodes::group_sizes()
{
    QFETCH(const KeycodeGroup*, group);
    QFETCH(int, size);
    QCOMPARE(static_cast<int>(group->size()), size);
}

// Primary names are unique within the static tables; every masked entry's name holds
// the "kc" placeholder and its code has an empty low byte; every entry fits 16 bits.
void TestKeycodes::static_tables_are_consistent()
{
    std::set<QString> names;
    int entries = 0;
    // Every static group is walked, while the per-keyboard groups are left out because their
    // contents depend on the last rebuild.
    for (const KeycodeGroup* g : {&KEYCODES_SPECIAL,
                                  &KEYCODES_BASIC,
                                  &KEYCODES_SHIFTED,
                                  &KEYCODES_ISO,
                                  &KEYCODES_BOOT,
                                  &KEYCODES_MODIFIERS,
                                  &KEYCODES_QUANTUM,
                                  &KEYCODES_BACKLIGHT,
                                  &KEYCODES_MEDIA,
                                  &KEYCODES_MACRO_BASE,
                                  &KEYCODES_HIDDEN,
                                  &KEYCODES_MIDI_BASIC,
                                  &KEYCODES_MIDI_ADVANCED,
                                  &KEYCODES_RGBLIGHT,
                                  &KEYCODES_RGBLIGHT_MODE,
                                  &KEYCODES_RGB_MATRIX_CONTROL_BASE,
                                  &KEYCODES_RGB_MATRIX_CONTROL_ADV,
                                  &KEYCODES_RGB_MATRIX_CONTROL_ADV_LOGO,
                                  &KEYCODES_UG_RGB_MATRIX_BASE,
                                  &KEYCODES_UG_RGB_MATRIX_ADV,
                                  &KEYCODES_RGB_MATRIX_IND,
                                  &KEYCODES_RGB_MATRIX_IND_ADV,
                                  &KEYCODES_DIAL_BASE,
                                  &KEYCODES_ZUHE}) {
        for (const Keycode* k : *g) {
            ++entries;
            names.insert(k->qmk_id());
            // The first alias is always the primary name.
            QCOMPARE(k->alias().first(), k->qmk_id());
            QVERIFY2(k->code() >= 0 && k->code() <= 0xFFFF, qPrintable(k->qmk_id()));
            if (k->masked()) {
                QVERIFY2(k->qmk_id().contains(QLatin1String("kc")), qPrintable(k->qmk_id()));
                // A masked code's low byte is zero, so an inner keycode can be ORed in, as in
                // 0x0100 | 0x04 for LCTL(KC_A).
                QCOMPARE(k->code() & 0xFF, 0);
            }
        }
    }
    // The set has as many names as there are entries only if no primary name repeats.
    QCOMPARE(static_cast<int>(names.size()), entries);

    // The masked outer codes of the static tables: wrappers, combinations, mod-taps.
    const QSet<int> expected = {0x0100, 0x0200, 0x0400, 0x0800, 0x1100, 0x1200, 0x1400,
                                0x1800, 0x0300, 0x0500, 0x0600, 0x0700, 0x0900, 0x0A00,
                                0x0D00, 0x0F00, 0x1900, 0x6100, 0x6200, 0x6300, 0x6400,
                                0x6500, 0x6600, 0x6700, 0x6800, 0x6900, 0x6A00, 0x6D00,
                                0x6F00, 0x7100, 0x7200, 0x7400, 0x7800, 0x7900, 0x7D00};
    // KC_A (0x04) serves as the inner key, so each outer code must be recognised as a mask once
    // something is ORed in.
    for (int outer : expected)
        QVERIFY(Keycode::is_mask(outer | 0x04));
    QSet<int> non_layer;
    // Codes with high nibble 4 are layer taps added per keyboard, so they are excluded before
    // comparing with the static set.
    for (int m : Keycode::masked_keycodes())
        if ((m & 0xF000) != 0x4000)
            non_layer.insert(m);
    QCOMPARE(non_layer, expected);

    // Printable characters: letters, digits and the eleven punctuation keys.
    int printable = 0;
    for (const Keycode* k : KEYCODES_BASIC)
        printable += k->printable().has_value();
    // 26 letters, 10 digits and 11 punctuation keys make 47 entries with a printable character.
    QCOMPARE(printable, 26 + 10 + 11);
    QCOMPARE(*Keycode::find_by_qmk_id("KC_QUOTE")->printable(), QStringLiteral("'"));
}

// An empty qmk_id column means the alias must resolve to nothing.
void TestKeycodes::recorder_aliases_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("qmk_id");
    QTest::newRow("letter") << "q"
                            << "KC_Q";
    QTest::newRow("digit") << "0"
                           << "KC_0";
    QTest::newRow("f12") << "f12"
                         << "KC_F12";
    QTest::newRow("grave") << "`"
                           << "KC_GRAVE";
    QTest::newRow("backslash") << "\\"
                               << "KC_BSLASH";
    QTest::newRow("caps") << "caps lock"
                          << "KC_CAPSLOCK";
    QTest::newRow("num lock") << "num lock"
                              << "KC_NUMLOCK";
    QTest::newRow("break") << "break"
                           << "KC_PAUSE";
    QTest::newRow("right menu") << "right menu"
                                << "KC_APPLICATION";
    QTest::newRow("ctrl") << "ctrl"
                          << "KC_LCTRL";
    QTest::newRow("windows") << "windows"
                             << "KC_LGUI";
    QTest::newRow("right windows") << "right windows"
                                   << "KC_RGUI";
    QTest::newRow("page down") << "page down"
                               << "KC_PGDOWN";
    QTest::newRow("right alt has none") << "right alt"
                                        << "";
    QTest::newRow("keypad has none") << "num 1"
                                     << "";
    QTest::newRow("f13 has none") << "f13"
                                  << "";
}

void TestKeycodes::recorder_aliases()
{
    QFETCH(QString, alias);
    QFETCH(QString, qmk_id);
    const Keycode* k = Keycode::find_by_recorder_alias(alias);
    QCOMPARE(k ? k->qmk_id() : QString(), qmk_id);
    // The alias table holds exactly 92 entries, so a rejected or stray registration would show up
    // here.
    QCOMPARE(Keycode::recorder_alias_to_keycode().size(), 92);
}

// "space" is already held by KC_SPACE, so creating another keycode with that recorder alias must
// throw RuntimeError.
void TestKeycodes::alias_clash_is_refused()
{
    try {
        Keycode::create(0x7E00, "TEST_CLASH", "x", std::nullopt, false, std::nullopt, {"space"});
        QFAIL("a second claim of a recorder alias must fail");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Misconfigured: two keycodes claim the same alias space"));
    }
    // After the failure the old owner still holds the alias and TEST_CLASH was not registered
    // under its name.
    QCOMPARE(Keycode::find_by_recorder_alias("space")->qmk_id(), QStringLiteral("KC_SPACE"));
    QVERIFY(!Keycode::find_by_qmk_id("TEST_CLASH"));
}

// is_number marks codes whose JSON form is the plain integer. 0x6B04 gives 27396 because no
// mod-tap entry exists for 0x6B00, and 0x01A4 gives 420 because the inner 0xA4 has no entry.
void TestKeycodes::serialize_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_number");
    QTest::newRow("ctrl+a") << 0x0104 << "LCTL(KC_A)" << false;
    QTest::newRow("layer tap") << 0x412C << "LT(1, KC_SPACE)" << false;
    QTest::newRow("mod tap") << 0x6229 << "LSFT_T(KC_ESCAPE)" << false;
    QTest::newRow("shifted symbol") << 0x0235 << "LSFT(KC_GRAVE)" << false;
    QTest::newRow("vendor shortcut") << 0x0157 << "LCTL(KC_KP_PLUS)" << false;
    QTest::newRow("combination") << 0x0F2C << "HYPR(KC_SPACE)" << false;
    QTest::newRow("masked empty inner") << 0x0200 << "LSFT(KC_NO)" << false;
    QTest::newRow("mod tap without entry") << 0x6B04 << "27396" << true;
    QTest::newRow("reset") << 0x5C00 << "RESET" << false;
    QTest::newRow("no key") << -1 << "-1" << true;
    QTest::newRow("joystick") << 0x5D13 << "摇杆按键10摇杆按键10" << false;
    QTest::newRow("joystick low") << 0x5D09 << "摇杆按键0" << false;
    QTest::newRow("vendor") << 0x7ACD << "LAYERS_UP" << false;
    QTest::newRow("inner without entry") << 0x01A4 << "420" << true;
    // A value above 16 bits stays a number even though its low 16 bits would read as LCTL(KC_A).
    QTest::newRow("above 16 bits") << 0x10104 << "65796" << true;
}

// A named code must deserialize back to its low 16 bits; a numeric one must carry the original
// integer unchanged.
void TestKeycodes::serialize()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(bool, is_number);
    Keycode::recreate_keyboard_keycodes(keyboard(2));
    QCOMPARE(Keycode::serialize(code), name);
    const nlohmann::json j = Keycode::serialize_json(code);
    QCOMPARE(j.is_number_integer(), is_number);
    if (is_number)
        QCOMPARE(j.get<int>(), code);
    else
        QCOMPARE(Keycode::deserialize(j), code & 0xFFFF);
}

// Labels use "\n" where the key face breaks lines, and a tooltip column of "-" means tooltip
// returns nothing.
void TestKeycodes::labels_and_tooltips_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tooltip");  // "-" for none
    QTest::newRow("letter") << 0x04 << "A"
                            << "KC_A: A键";
    QTest::newRow("digit") << 0x24 << "&\n7"
                           << "KC_7: 7键";
    QTest::newRow("no description") << 0xE0 << "LCtrl"
                                    << "KC_LCTRL";
    QTest::newRow("no key") << 0x00 << ""
                            << "KC_NO";
    QTest::newRow("transparent") << 0x01 << "▽"
                                 << "KC_TRNS";
    QTest::newRow("masked") << 0x0104 << "LCtl\n(kc)"
                            << "LCTL(kc): 按下左Ctrl键并且按下(KC)键";
    QTest::newRow("shifted shows outer") << 0x0235 << "LSft\n(kc)"
                                         << "LSFT(kc): 按下左Shift键并且按下(KC)键";
    QTest::newRow("mod tap") << 0x7D04 << "RCAG_T\n(kc)"
                             << "RCAG_T(kc): 长按触发右Ctrl键,右Alt键和右Gui键,单击触发(KC)键";
    // No outer entry exists for 0x6B00, so the code gets a hex label and no tooltip, as 0x7E04
    // does.
    QTest::newRow("unknown mod tap") << 0x6B04 << "0x6B04"
                                     << "-";
    QTest::newRow("unknown") << 0x7E04 << "0x7E04"
                             << "-";
    QTest::newRow("one shot") << 0x5507 << "OSM\nMeh"
                              << "OSM(MOD_MEH): 按下激活Ctrl键,Shift键和Alt键";
    QTest::newRow("joystick") << 0x5D1C << "摇杆\n按键 19"
                              << "摇杆按键19摇杆按键19";
    QTest::newRow("dial") << 0x7ABF << "滚轮\n持续\n顺转"
                          << "DIAL_RC: 模拟win10滚轮设备持续顺时针旋转";
}

void TestKeycodes::labels_and_tooltips()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QFETCH(QString, tooltip);
    Keycode::recreate_keyboard_keycodes(keyboard(2));
    QCOMPARE(Keycode::label(code), label);
    const std::optional<QString> t = Keycode::tooltip(code);
    // value_or maps an absent tooltip to "-" to match the data column.
    QCOMPARE(t.value_or(QStringLiteral("-")), tooltip);
}

void TestKeycodes::layers_follow_layer_count()
{
    // Three layers give 7 entries per layer. The two FN entries are absent, so 0x5F10 is not in
    // the map, and MO(3) is beyond the count and shows as hex.
    Keycode::recreate_keyboard_keycodes(keyboard(3));
    QCOMPARE(static_cast<int>(KEYCODES_LAYERS.size()), 7 * 3);
    QVERIFY(!KEYCODES_MAP.contains(0x5F10));
    QCOMPARE(Keycode::label(0x5103), QStringLiteral("0x5103"));

    // Four layers add FN_MO13 and FN_MO23 ahead of the per-layer entries: 2 + 28.
    Keycode::recreate_keyboard_keycodes(keyboard(4));
    QCOMPARE(static_cast<int>(KEYCODES_LAYERS.size()), 2 + 7 * 4);
    QCOMPARE(qmk_ids(KEYCODES_LAYERS).mid(0, 3), QStringList({"FN_MO13", "FN_MO23", "MO(0)"}));
    QCOMPARE(Keycode::label(0x5F10), QStringLiteral("Fn1\n(Fn3)"));
    QCOMPARE(Keycode::label(0x5103), QStringLiteral("MO(3)"));
    QCOMPARE(Keycode::serialize(0x5013), QStringLiteral("TO(3)"));
    QCOMPARE(*Keycode::tooltip(0x5802),
             QStringLiteral(
                 "TT(2): 按下时暂时切换到层2,连续单击5次后切换到层2,再连续单击5次后切回默认层"));
    QCOMPARE(*Keycode::tooltip(0x5201), QStringLiteral("DF(1): 设置层为1基础(默认)层"));
    QCOMPARE(Keycode::label(0x4304), QStringLiteral("LT 3\n(kc)"));
    QCOMPARE(*Keycode::tooltip(0x4304), QStringLiteral("LT(3, kc): 单击触发键值, 长按切换到层3 "));
    // Serialisation fills the masked placeholder with the inner key, here 0x04 as KC_A.
    QCOMPARE(Keycode::serialize(0x4304), QStringLiteral("LT(3, KC_A)"));
}

// With 17 layers, layer 16 is ORed into each base: TO 0x5000 | 16 = 0x5010 and MO 0x5100 | 16 =
// 0x5110.
void TestKeycodes::layer_numbers_are_ored_into_their_base()
{
    Keycode::recreate_keyboard_keycodes(keyboard(17));
    QCOMPARE(Keycode::find(0x5010)->qmk_id(), QStringLiteral("TO(16)"));
    QCOMPARE(Keycode::find(0x4000)->qmk_id(), QStringLiteral("LT(16, kc)"));
    QCOMPARE(Keycode::serialize(0x4004), QStringLiteral("LT(16, KC_A)"));
    QCOMPARE(Keycode::find(0x5110)->qmk_id(), QStringLiteral("MO(16)"));
}

void TestKeycodes::masked_layer_taps_persist_across_keyboards()
{
    // Building six layers registers the LT(5) mask at 0x4500, and the later four-layer build does
    // not remove that mask.
    Keycode::recreate_keyboard_keycodes(keyboard(6));
    Keycode::recreate_keyboard_keycodes(keyboard(4));
    QVERIFY(Keycode::is_mask(0x4504));
    // The mask survives with no outer entry, so 0x4504 gets a hex label, the decimal form 17668
    // and no tooltip, while LT(3) still serialises by name.
    QVERIFY(!Keycode::find_outer_keycode(0x4504));
    QCOMPARE(Keycode::label(0x4504), QStringLiteral("0x4504"));
    QCOMPARE(Keycode::serialize(0x4504), QStringLiteral("17668"));
    QVERIFY(!Keycode::tooltip(0x4504));
    QCOMPARE(Keycode::serialize(0x4304), QStringLiteral("LT(3, KC_A)"));
}

void TestKeycodes::user_keycodes()
{
    Keycode::recreate_keyboard_keycodes(keyboard(2));
    // Without custom keycodes, 16 default user entries fill 0x5F80 to 0x5F8F.
    QCOMPARE(static_cast<int>(KEYCODES_USER.size()), 16);
    QCOMPARE(KEYCODES_USER[0]->qmk_id(), QStringLiteral("自定义00"));
    QCOMPARE(KEYCODES_USER[15]->qmk_id(), QStringLiteral("自定义15"));
    QCOMPARE(KEYCODES_USER[15]->code(), 0x5F8F);
    QCOMPARE(Keycode::label(0x5F8F), QStringLiteral("自定义\n15"));
    QCOMPARE(*Keycode::tooltip(0x5F80), QStringLiteral("自定义00: 自定义键值0"));

    KeyboardKeycodeInfo info = keyboard(2);
    info.custom_keycodes = nlohmann::json::parse(R"([
        {"name": "Only name"},
        {"name": "Full", "title": "A full entry", "shortName": "FULL"},
        "not an object",
        {"name": 7, "shortName": "NUM"}
    ])");
    // Each array element takes the next slot, USERnn by index, even when it is not an object,
    // which is why the third is USER02. The label comes from "name" and falls back to the qmk_id
    // when the name is missing or not a string. A shortName becomes the serialised name, and a
    // title adds "shortName: title" as the tooltip.
    Keycode::recreate_keyboard_keycodes(info);
    QCOMPARE(static_cast<int>(KEYCODES_USER.size()), 4);
    const Keycode* first = KEYCODES_USER[0];
    QCOMPARE(first->qmk_id(), QStringLiteral("USER00"));
    QCOMPARE(first->label(), QStringLiteral("Only name"));
    QCOMPARE(*first->tooltip(), QStringLiteral("USER00"));
    QCOMPARE(Keycode::serialize(0x5F81), QStringLiteral("FULL"));
    QCOMPARE(*Keycode::tooltip(0x5F81), QStringLiteral("FULL: A full entry"));
    QCOMPARE(KEYCODES_USER[2]->qmk_id(), QStringLiteral("USER02"));
    QCOMPARE(KEYCODES_USER[3]->label(), QStringLiteral("USER03"));
    // The shortName is registered for lookup, so deserialising it returns the slot's code.
    QCOMPARE(Keycode::deserialize(QStringLiteral("FULL")), 0x5F81);

    // An empty list counts as absent.
    info.custom_keycodes = nlohmann::json::array();
    // After an empty array the 16 default user entries return.
    Keycode::recreate_keyboard_keycodes(info);
    QCOMPARE(KEYCODES_USER[0]->qmk_id(), QStringLiteral("自定义00"));
}

void TestKeycodes::macros_beyond_110_yield_to_user_keycodes()
{
    // 112 macros are followed by the 5 base macro entries, so DYN_REC_START1 sits at index 112.
    Keycode::recreate_keyboard_keycodes(keyboard(2, 112));
    QCOMPARE(static_cast<int>(KEYCODES_MACRO.size()), 112 + 5);
    QCOMPARE(KEYCODES_MACRO[112]->qmk_id(), QStringLiteral("DYN_REC_START1"));
    QCOMPARE(Keycode::label(0x5F12), QStringLiteral("宏0"));
    QCOMPARE(*Keycode::tooltip(0x5F13), QStringLiteral("宏1: 宏功能1"));
    // Macro 0 is at 0x5F12, so macros 110 and 111 would fall on 0x5F80 and 0x5F81. Those codes
    // keep their user-keycode labels.
    QCOMPARE(Keycode::label(0x5F80), QStringLiteral("自定义\n0"));
    QCOMPARE(Keycode::label(0x5F81), QStringLiteral("自定义\n1"));
    // The name of macro 111 is still registered at 0x5F81 even though the label there is the user
    // keycode's.
    QCOMPARE(Keycode::find_by_qmk_id("宏111")->code(), 0x5F81);
    // Macro 3 is 0x5F12 + 3 = 0x5F15.
    QCOMPARE(Keycode::deserialize(QStringLiteral("宏3")), 0x5F15);
}

void TestKeycodes::tap_dance_labels_come_from_hidden_entries()
{
    // The tap-dance group holds four entries, but find returns the hidden group's object for the
    // same code.
    Keycode::recreate_keyboard_keycodes(keyboard(2, 0, 4));
    QCOMPARE(static_cast<int>(KEYCODES_TAP_DANCE.size()), 4);
    QCOMPARE(Keycode::find(0x5702), KEYCODES_HIDDEN[2]);
    // TD(7) is past the count of four yet keeps its label, because the 256 hidden entries cover
    // 0x5700 to 0x57FF, up to TD(255).
    QCOMPARE(Keycode::label(0x5707), QStringLiteral("TD(7)"));
    QCOMPARE(*Keycode::tooltip(0x5707), QStringLiteral("TD(7)"));
    QCOMPARE(Keycode::serialize(0x57FF), QStringLiteral("TD(255)"));
}

void TestKeycodes::midi_levels_data()
{
    QTest::addColumn<QString>("midi");
    QTest::addColumn<int>("count");
    // Advanced gives the basic 73 entries plus the advanced 67; only the exact lowercase strings
    // select a level, so "Advanced" gives none.
    QTest::newRow("advanced") << "advanced" << 140;
    QTest::newRow("basic") << "basic" << 73;
    QTest::newRow("absent") << "" << 0;
    QTest::newRow("other") << "Advanced" << 0;
}

void TestKeycodes::midi_levels()
{
    QFETCH(QString, midi);
    QFETCH(int, count);
    KeyboardKeycodeInfo info = keyboard(2);
    info.midi = midi;
    Keycode::recreate_keyboard_keycodes(info);
    QCOMPARE(static_cast<int>(KEYCODES_MIDI.size()), count);
    // MI_C 0x5C2F belongs to the basic level, while 0x5CAD (channel 16) exists only at the
    // advanced level.
    QCOMPARE(Keycode::label(0x5C2F), count ? QStringLiteral("ᴹᴵᴰᴵ\nC") : QStringLiteral("0x5C2F"));
    QCOMPARE(Keycode::label(0x5CAD),
             count > 73 ? QStringLiteral("ᴹᴵᴰᴵ\nCH₁₆") : QStringLiteral("0x5CAD"));
    QCOMPARE(Keycode::label(0x5C3C),
             count ? QStringLiteral("ᴹᴵᴰᴵ\nC#₁/Dᵇ₁") : QStringLiteral("0x5C3C"));
    if (count) {
        QCOMPARE(*Keycode::tooltip(0x5C3C), QStringLiteral("MI_Cs_1: Midi send note C#₁/Dᵇ₁"));
        // Alternative names follow the primary one in alias(), so the sharp and flat spellings
        // share one entry.
        QCOMPARE(Keycode::find(0x5C3C)->alias(), QStringList({"MI_Cs_1", "MI_Db_1"}));
        QCOMPARE(Keycode::serialize(0x5CB0), QStringLiteral("MI_ALLOFF"));
    }
    if (count > 73) {
        QCOMPARE(*Keycode::tooltip(0x5C77), QStringLiteral("MI_OCT_N2: Midi set octave to -2"));
        QCOMPARE(*Keycode::tooltip(0x5C9B), QStringLiteral("MI_VEL_10: Midi set velocity to 127"));
        QCOMPARE(Keycode::find(0x5C92)->alias(), QStringList({"MI_VEL_1", "MI_VEL_0"}));
        QCOMPARE(Keycode::serialize(0x5CBA), QStringLiteral("MI_BENDU"));
    }
}

// Each count is the sum of the sizes of the groups a row enables, using the sizes in
// group_sizes_data. rgblight brings its mode group (11 + 9), while kelorgb brings only the 11 base
// entries.
void TestKeycodes::lighting_groups_data()
{
    QTest::addColumn<bool>("backlight");
    QTest::addColumn<bool>("rgblight");
    QTest::addColumn<bool>("kelorgb");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("underglow");
    QTest::addColumn<QString>("indicators");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QStringList>("first_names");
    QTest::addColumn<int>("count");
    QTest::newRow("none") << false << false << false << ""
                          << ""
                          << "" << true << QStringList() << 0;
    QTest::newRow("backlight") << true << false << false << ""
                               << ""
                               << "" << false << QStringList({"BL_TOGG"}) << 7;
    QTest::newRow("rgblight") << false << true << false << ""
                              << ""
                              << "" << false << QStringList({"RGB_TOG"}) << 20;
    QTest::newRow("kelorgb") << false << false << true << ""
                             << ""
                             << "" << false << QStringList({"RGB_TOG"}) << 11;
    QTest::newRow("control basic") << false << false << true << "basic"
                                   << ""
                                   << "" << true << QStringList({"RGB_TOG"}) << 11 + 1 + 3;
    QTest::newRow("control advanced, logo") << false << false << true << "advanced"
                                            << ""
                                            << "" << true << QStringList() << 11 + 2 + 1;
    QTest::newRow("control advanced, no logo") << false << false << true << "advanced"
                                               << ""
                                               << "" << false << QStringList() << 11 + 2;
    QTest::newRow("underglow advanced") << false << false << false << ""
                                        << "advanced"
                                        << "" << false << QStringList({"UG_RGB_MS"}) << 3 + 8;
    QTest::newRow("indicators base") << false << false << false << ""
                                     << ""
                                     << "base" << false << QStringList({"RGB_INDTOG"}) << 3;
    QTest::newRow("indicators advanced")
        << false << false << false << ""
        << ""
        << "advanced" << false << QStringList({"RGB_NUMTOG", "RGB_NUMMF"}) << 9;
    // Only "base" and "advanced" select indicator groups, so "basic" gives none.
    QTest::newRow("indicators basic is not base") << false << false << false << ""
                                                  << ""
                                                  << "basic" << false << QStringList() << 0;
    // Backlight comes first when enabled, which is why BL_TOGG leads the full list.
    QTest::newRow("everything") << true << true << true << "advanced"
                                << "advanced"
                                << "advanced" << true << QStringList({"BL_TOGG"})
                                << 7 + 11 + 9 + 2 + 1 + 3 + 8 + 9;
}

void TestKeycodes::lighting_groups()
{
    QFETCH(bool, backlight);
    QFETCH(bool, rgblight);
    QFETCH(bool, kelorgb);
    QFETCH(QString, control);
    QFETCH(QString, underglow);
    QFETCH(QString, indicators);
    QFETCH(bool, logo);
    QFETCH(QStringList, first_names);
    QFETCH(int, count);
    KeyboardKeycodeInfo info = keyboard(2);
    info.lighting_qmk_backlight = backlight;
    info.lighting_qmk_rgblight = rgblight;
    info.lighting_kelorgb = kelorgb;
    info.rgb_matrix_control = control;
    info.underglow_rgb_matrix = underglow;
    info.rgb_indicators = indicators;
    info.logo_rgb = logo;
    Keycode::recreate_keyboard_keycodes(info);
    QCOMPARE(static_cast<int>(KEYCODES_LIGHTS.size()), count);
    QCOMPARE(qmk_ids(KEYCODES_LIGHTS).mid(0, first_names.size()), first_names);
    // Backlight keys are labelled whatever the keyboard has; vendor keys only when offered.
    QCOMPARE(Keycode::label(0x5CBB), QStringLiteral("背光\n打开"));
    // The logo vendor key is offered only with a logo and advanced matrix control, and it shows as
    // hex otherwise.
    const bool logo_offered = logo && control == QLatin1String("advanced");
    QCOMPARE(Keycode::label(0x7AAE),
             logo_offered ? QStringLiteral("Logo灯\n开关") : QStringLiteral("0x7AAE"));
}

// The name registry only grows: names from an earlier keyboard still resolve, though
// the current registry no longer labels their codes.
void TestKeycodes::names_stay_resolvable()
{
    Keycode::recreate_keyboard_keycodes(keyboard(5, 8));
    Keycode::recreate_keyboard_keycodes(keyboard(2, 1));
    // MO(4) is not part of the two-layer registry, so find by code returns nothing.
    QVERIFY(!Keycode::find(0x5104));
    QCOMPARE(Keycode::find_by_qmk_id("MO(4)")->code(), 0x5104);
    // Names from the five-layer build still resolve: macro 7 is 0x5F12 + 7 = 0x5F19, and FN_MO13
    // is still found though two layers do not offer it.
    QCOMPARE(Keycode::deserialize(QStringLiteral("MO(4)")), 0x5104);  // through the evaluator
    QCOMPARE(Keycode::deserialize(QStringLiteral("宏7")), 0x5F19);
    QCOMPARE(Keycode::deserialize(QStringLiteral("FN_MO13")), 0x5F10);
    QVERIFY(!Keycode::find_by_qmk_id("KC_ENT"));  // alternative names are not primary names
}

// Unlike the other two test files, this one starts a full application object.
QTEST_MAIN(TestKeycodes)
#include "test_keycodes.moc"
