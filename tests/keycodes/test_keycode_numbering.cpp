/*
 * Tests the two-way translation between the program's keycode numbers and the newer numbering,
 * through to_newer and from_newer. Each returns an empty std::optional<int> when a code has no
 * counterpart. One sweep over the whole 16-bit space checks that the two functions undo each
 * other. Table rows then pin exact pairs and codes that have no equivalent. A catalogue built by
 * Keycode::recreate_keyboard_keycodes is checked to translate almost entirely. The last slot
 * checks that a foreign keycode, which wraps the keyboard's own number, is never shown as the
 * program code with the same value.
 */
#include <QtTest>

#include "core/keycodes/keycode_numbering.h"
#include "core/keycodes/keycodes.h"

using keycode_numbering::from_newer;
using keycode_numbering::to_newer;

class TestKeycodeNumbering : public QObject {
    Q_OBJECT

private slots:
    void both_ways_over_the_whole_space();
    void known_keycodes_data();
    void known_keycodes();
    void without_equivalent_data();
    void without_equivalent();
    void every_catalogue_keycode_but_the_vendors_translates();
    void foreign_keycodes_show_as_the_keyboards_number();
};

// Every code that to_newer accepts must land inside 16 bits and come back unchanged through
// from_newer. Every code that from_newer accepts must likewise come back through to_newer.
// Together these make the two functions inverses on their domains.
void TestKeycodeNumbering::both_ways_over_the_whole_space()
{
    int program_side = 0, newer_side = 0;
    for (int code = 0; code <= 0xFFFF; ++code) {
        if (std::optional<int> newer = to_newer(code)) {
            ++program_side;
            QVERIFY2(*newer >= 0 && *newer <= 0xFFFF, qPrintable(QString::number(code, 16)));
            QCOMPARE(from_newer(*newer), std::optional<int>(code));
        }
        if (std::optional<int> program = from_newer(code)) {
            ++newer_side;
            QCOMPARE(to_newer(*program), std::optional<int>(code));
        }
    }
    // With round trips holding both ways, equal counts confirm that neither side has codes the
    // other cannot reach.
    QCOMPARE(program_side, newer_side);
    // The values just outside 16 bits, -1 and 0x10000, give no result in either direction.
    QVERIFY(!to_newer(-1) && !to_newer(0x10000) && !from_newer(-1) && !from_newer(0x10000));
}

// Each row pairs a program code with its newer code. Mouse keys shift down: KC_MS_U 0x00F0 becomes
// 0x00CD, and inside RGUI the inner KC_BTN1 0xF4 becomes 0xD1 while the wrapper byte 0x18 stays.
// Layer switches are repacked: LM(2, MOD_LCTL) 0x5921 keeps layer 2 in bits 4 to 7 and the mod 1
// in the low nibble, and becomes 0x5000 | 2<<5 | 1 = 0x5041.
void TestKeycodeNumbering::known_keycodes_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("newer");
    QTest::newRow("KC_A") << 0x0004 << 0x0004;
    QTest::newRow("KC_BRID") << 0x00BE << 0x00BE;
    QTest::newRow("KC_RGUI") << 0x00E7 << 0x00E7;
    QTest::newRow("KC_MS_U") << 0x00F0 << 0x00CD;
    QTest::newRow("KC_BTN5") << 0x00F8 << 0x00D5;
    QTest::newRow("KC_WH_U") << 0x00F9 << 0x00D9;
    QTest::newRow("KC_ACL2") << 0x00FF << 0x00DF;
    QTest::newRow("LCTL(KC_A)") << 0x0104 << 0x0104;
    QTest::newRow("RGUI(KC_BTN1)") << 0x18F4 << 0x18D1;
    QTest::newRow("LT(1, KC_SPACE)") << 0x412C << 0x412C;
    QTest::newRow("LT(15, KC_MS_D)") << 0x4FF1 << 0x4FCE;
    QTest::newRow("LSFT_T(KC_ESCAPE)") << 0x6229 << 0x2229;
    QTest::newRow("RCAG_T(KC_A)") << 0x7D04 << 0x3D04;
    // In the newer numbering TO, MO, DF, TG, OSL, OSM and TT share 0x52xx with a 5-bit layer
    // field. MO runs 0x5220 to 0x523F, so MO(31) is 0x523F and DF starts at 0x5240.
    QTest::newRow("TO(3)") << 0x5013 << 0x5203;
    QTest::newRow("MO(1)") << 0x5101 << 0x5221;
    QTest::newRow("MO(31)") << 0x511F << 0x523F;
    QTest::newRow("DF(2)") << 0x5202 << 0x5242;
    QTest::newRow("TG(0)") << 0x5300 << 0x5260;
    QTest::newRow("OSL(5)") << 0x5405 << 0x5285;
    QTest::newRow("OSM(MOD_LSFT)") << 0x5502 << 0x52A2;
    QTest::newRow("TD(7)") << 0x5707 << 0x5707;
    QTest::newRow("TT(1)") << 0x5801 << 0x52C1;
    QTest::newRow("LM(2, MOD_LCTL)") << 0x5921 << 0x5041;
    QTest::newRow("LM(15, MOD_LGUI)") << 0x59F8 << 0x51E8;
    QTest::newRow("RESET") << 0x5C00 << 0x7C00;
    QTest::newRow("MAGIC_SWAP_CONTROL_CAPSLOCK") << 0x5C02 << 0x7000;
    QTest::newRow("MAGIC_TOGGLE_NKRO") << 0x5C14 << 0x7013;
    QTest::newRow("KC_GESC") << 0x5C16 << 0x7C16;
    QTest::newRow("KC_ASUP") << 0x5C17 << 0x7C11;
    QTest::newRow("AU_TOG") << 0x5C1F << 0x7482;
    QTest::newRow("CLICKY_RESET") << 0x5C25 << 0x748F;
    QTest::newRow("MU_MOD") << 0x5C29 << 0x7493;
    QTest::newRow("MI_C") << 0x5C2F << 0x7103;
    // MI_VEL_1 and MI_VEL_2 land two apart; the newer 0x7167 between them has no program code and
    // is listed in without_equivalent.
    QTest::newRow("MI_VEL_1") << 0x5C92 << 0x7166;
    QTest::newRow("MI_VEL_2") << 0x5C93 << 0x7168;
    QTest::newRow("MI_CH16") << 0x5CAD << 0x7182;
    QTest::newRow("MI_BENDU") << 0x5CBA << 0x718F;
    QTest::newRow("BL_DEC") << 0x5CBD << 0x7803;
    QTest::newRow("BL_TOGG") << 0x5CBF << 0x7802;
    QTest::newRow("BL_BRTG") << 0x5CC1 << 0x7806;
    QTest::newRow("RGB_TOG") << 0x5CC2 << 0x7820;
    QTest::newRow("RGB_M_T") << 0x5CD5 << 0x7833;
    QTest::newRow("KC_SFTENT") << 0x5CD9 << 0x7C1E;
    QTest::newRow("HPT_DWLD") << 0x5CF2 << 0x7C4C;
    QTest::newRow("KC_RAPC") << 0x5CF6 << 0x7C1D;
    QTest::newRow("CMB_TOG") << 0x5CF9 << 0x7C52;
    QTest::newRow("MAGIC_UNSWAP_RCTL_RGUI") << 0x5CFD << 0x701A;
    QTest::newRow("MAGIC_EE_HANDS_RIGHT") << 0x5D02 << 0x701F;
    QTest::newRow("DYN_MACRO_PLAY2") << 0x5D07 << 0x7C57;
    QTest::newRow("joystick 31") << 0x5D28 << 0x741F;
    QTest::newRow("FN_MO23") << 0x5F11 << 0x7C78;
    QTest::newRow("macro 0") << 0x5F12 << 0x7700;
    QTest::newRow("macro 109") << 0x5F7F << 0x776D;
    QTest::newRow("user 0") << 0x5F80 << 0x7E00;
    QTest::newRow("user 127") << 0x5FFF << 0x7E7F;
}

// Each row is checked in both directions, so a pair that holds only one way fails.
void TestKeycodeNumbering::known_keycodes()
{
    QFETCH(int, program);
    QFETCH(int, newer);
    QCOMPARE(to_newer(program), std::optional<int>(newer));
    QCOMPARE(from_newer(newer), std::optional<int>(program));
}

// program_side says which function to ask. MO(32) has nothing to map to, because the next newer
// number after MO(31), 0x5240, is DF(0). Vendor codes sit in 0x7AAC to 0x7AD3.
void TestKeycodeNumbering::without_equivalent_data()
{
    QTest::addColumn<bool>("program_side");
    QTest::addColumn<int>("code");
    QTest::newRow("vendor UG_RGB_TOG") << true << 0x7AAC;
    QTest::newRow("vendor DJUK") << true << 0x7AD3;
    QTest::newRow("vendor dial button") << true << 0x7ABB;
    QTest::newRow("legacy function key") << true << 0x00C0;
    QTest::newRow("MO(32)") << true << 0x5120;
    QTest::newRow("unnamed quantum") << true << 0x5C01;
    QTest::newRow("mod-tap of the vendor's codes") << false << 0x3AAC;
    QTest::newRow("mouse button 6") << false << 0x00D6;
    QTest::newRow("control panel") << false << 0x00BF;
    QTest::newRow("velocity 1") << false << 0x7167;
    QTest::newRow("persistent default layer") << false << 0x52E0;
    QTest::newRow("debug toggle") << false << 0x7C02;
    QTest::newRow("repeat key") << false << 0x7C79;
    QTest::newRow("plover") << false << 0x5A40;
    QTest::newRow("unicode map") << false << 0x8000;
}

void TestKeycodeNumbering::without_equivalent()
{
    QFETCH(bool, program_side);
    QFETCH(int, code);
    // The chosen function must return an empty optional for this code.
    QVERIFY(!(program_side ? to_newer(code) : from_newer(code)));
}

// All optional groups are enabled (16 layers, macros, tap dances, advanced MIDI, backlight and
// rgblight), so the registry holds as many entries as possible. Only the vendor range is skipped.
void TestKeycodeNumbering::every_catalogue_keycode_but_the_vendors_translates()
{
    KeyboardKeycodeInfo info;
    info.layers = 16;
    info.macro_count = 16;
    info.tap_dance_count = 32;
    info.midi = "advanced";
    info.lighting_qmk_backlight = info.lighting_qmk_rgblight = true;
    // This rebuild must come before reading qmk_id_to_keycode, which lists the registry it
    // produces.
    Keycode::recreate_keyboard_keycodes(info);
    int checked = 0;
    for (const Keycode* k : Keycode::qmk_id_to_keycode()) {
        const int code = k->code();
        if (code >= 0x7AAC && code <= 0x7AD3)
            continue;
        QVERIFY2(to_newer(code), qPrintable(k->qmk_id()));
        ++checked;
    }
    // The lower bound keeps the loop from passing on a nearly empty registry.
    QVERIFY(checked > 700);
}

void TestKeycodeNumbering::foreign_keycodes_show_as_the_keyboards_number()
{
    // 0x7810 is RGUI_T(KC_M) to the program; the keyboard's own 0x7810 must not say so.
    Keycode::recreate_keyboard_keycodes(KeyboardKeycodeInfo());
    // foreign_keycode gives a held value distinct from the program code 0x7810. foreign_wire_code
    // recovers the keyboard's number from it.
    const int held = foreign_keycode(0x7810);
    QVERIFY(is_foreign_keycode(held) && foreign_wire_code(held) == 0x7810);
    // A foreign value is labelled with its raw hex number, carries no tooltip and is not treated
    // as a masked code.
    QCOMPARE(Keycode::label(held), QString("0x7810"));
    QVERIFY(!Keycode::tooltip(held));
    QVERIFY(!Keycode::is_mask(held));
    // The plain 0x7810 still resolves to the program's own entry, so the two values stay apart.
    QVERIFY(Keycode::label(0x7810) != QString("0x7810"));
}

// Runs the slots under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestKeycodeNumbering)
#include "test_keycode_numbering.moc"
