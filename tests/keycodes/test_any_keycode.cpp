/*
 * Exercises the text and JSON parser that turns keycode expressions into numbers. It covers names,
 * wrapper functions, arithmetic with integer and fraction results, user keycodes, and limits on
 * size and depth. Keycode::deserialize returns 0 on any failure, and with the strict flag set it
 * throws ValueError with a message instead. The tests run in declaration order, and the name table
 * is checked before user_keycodes_join_the_names_table fills the user group.
 */
#include <QtTest>

#include <set>

#include "core/app/errors.h"
#include "core/keycodes/any_keycode.h"
#include "core/keycodes/keycodes.h"

class TestAnyKeycode : public QObject {
    Q_OBJECT

private slots:
    void names_table_of_static_groups();
    void function_names();
    void deserialize_data();
    void deserialize();
    void errors_data();
    void errors();
    void division_results();
    void deserialize_json_values_data();
    void deserialize_json_values();
    void user_keycodes_join_the_names_table();
    void hostile_input_is_refused_quietly();
};

// Runs first, before any keyboard: the user group is still empty.
void TestAnyKeycode::names_table_of_static_groups()
{
    // A set, so a name that appears in several groups is counted once.
    std::set<QString> names;
    for (const KeycodeGroup* g :
         {&KEYCODES_SPECIAL, &KEYCODES_BASIC, &KEYCODES_SHIFTED, &KEYCODES_ISO, &KEYCODES_BACKLIGHT,
          &KEYCODES_MEDIA, &KEYCODES_DIAL_BASE, &KEYCODES_RGBLIGHT, &KEYCODES_RGBLIGHT_MODE,
          &KEYCODES_RGB_MATRIX_CONTROL_ADV, &KEYCODES_RGB_MATRIX_CONTROL_ADV_LOGO,
          &KEYCODES_RGB_MATRIX_CONTROL_BASE, &KEYCODES_UG_RGB_MATRIX_BASE,
          &KEYCODES_UG_RGB_MATRIX_ADV, &KEYCODES_RGB_MATRIX_IND, &KEYCODES_RGB_MATRIX_IND_ADV})
        for (const Keycode* k : *g)
            for (const QString& a : k->alias())
                names.insert(a);
    QCOMPARE(static_cast<int>(names.size()), 446);

    const AnyKeycode any;
    // The parser's table holds 10 names beyond these group aliases. RESET is absent from it, yet
    // deserialize accepts RESET, so that name is resolved by another path.
    QCOMPARE(any.names().size(), 446 + 10);
    QCOMPARE(any.names().value("MOD_HYPR"), qint64(0x0F));
    QCOMPARE(any.names().value("KC_ZKHK"), qint64(0x35));
    QCOMPARE(any.names().value("RADIAL_BUTTON_CONTINUE"), qint64(0x7ABF));
    QVERIFY(!any.names().contains("NK_ON"));
    QVERIFY(!any.names().contains("RESET"));
    QVERIFY(!any.names().contains("MI_C"));
}

void TestAnyKeycode::function_names()
{
    const QStringList expected =
        QString(
            "LCTL C LSFT S LALT A LOPT LGUI G LCMD LWIN RCTL RSFT RALT ALGR ROPT RGUI RCMD RWIN "
            "C_S HYPR MEH "
            "LCAG SGUI SCMD SWIN LSG LCA LSA RSA SAGR RCS LCG RCG LT TO MO DF TG OSL LM OSM TT MT "
            "TD "
            "LCTL_T CTL_T RCTL_T LSFT_T SFT_T RSFT_T LALT_T LOPT_T ALT_T OPT_T RALT_T ROPT_T "
            "ALGR_T "
            "LGUI_T LCMD_T LWIN_T GUI_T CMD_T WIN_T RGUI_T RCMD_T RWIN_T C_S_T MEH_T LCAG_T RCAG_T "
            "HYPR_T "
            "ALL_T SGUI_T SCMD_T SWIN_T LSG_T LCA_T LSA_T RSA_T SAGR_T RCS_T LCG_T RCG_T")
            .split(' ');
    QCOMPARE(expected.size(), 84);
    // Only the names are compared, after sorting both lists, so the order in the table does not
    // matter.
    QStringList actual = AnyKeycode::functions().keys();
    actual.sort();
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(actual, sorted);
}

// Wrappers place their argument in the low byte. LT builds 0x4000 | layer << 8 | low byte, so
// LT(1, KC_SPACE) gives 0x412C, and LT(17, KC_A) keeps only the low nibble of 17, giving 0x4104
// again. TD(300) keeps 300 & 0xFF = 0x2C, giving 0x572C. Rows that end in 0 are failures in
// non-strict mode.
void TestAnyKeycode::deserialize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("masked name") << "LCTL(KC_A)" << 0x0104;
    QTest::newRow("layer tap") << "LT(1, KC_SPACE)" << 0x412C;
    QTest::newRow("layer tap 2") << "LT(2, KC_SPACE)" << 0x422C;
    QTest::newRow("layer tap keeps low byte") << "LT(1, LCTL(KC_A))" << 0x4104;
    QTest::newRow("layer tap low nibble") << "LT(17, KC_A)" << 0x4104;
    QTest::newRow("vendor shortcut") << "C+A" << 0x0104;
    QTest::newRow("vendor plus") << "C++" << 0x0157;
    QTest::newRow("joystick") << "摇杆按键10摇杆按键10" << 0x5D13;
    QTest::newRow("alternative name") << "KC_ENT" << 0x28;
    QTest::newRow("quantum alias") << "NK_ON" << 0;
    QTest::newRow("quantum primary") << "MAGIC_HOST_NKRO" << 0x5C09;
    QTest::newRow("reset") << "RESET" << 0x5C00;
    QTest::newRow("hex") << "0x5c00" << 0x5C00;
    QTest::newRow("upper hex") << "0X5C00" << 0x5C00;
    QTest::newRow("decimal") << "27396" << 27396;
    QTest::newRow("no key") << "-1" << -1;
    QTest::newRow("mod tap") << "MT(MOD_LCTL|MOD_LSFT, KC_ESC)" << 0x6329;
    QTest::newRow("mod tap right") << "MT(MOD_RSFT|MOD_RALT, KC_A)" << 0x7604;
    QTest::newRow("nested wrappers") << "LCTL(LSFT(KC_A))" << 0x0304;
    QTest::newRow("one shot") << "OSM(MOD_LCTL|MOD_LSFT)" << 0x5503;
    QTest::newRow("to") << "TO(3)" << 0x5013;
    QTest::newRow("layer mod") << "LM(1, MOD_LSFT)" << 0x5912;
    QTest::newRow("tap dance low byte") << "TD(300)" << 0x572C;
    QTest::newRow("mod tap shorthand") << "RCAG_T(KC_A)" << 0x7D04;
    QTest::newRow("hyper tap") << "HYPR_T(KC_A)" << 0x6F04;
    QTest::newRow("momentary without keyboard") << "MO(1)" << 0x5101;
    QTest::newRow("right combo") << "RSA(KC_B)" << 0x1605;
    // Operator precedence works as follows: 4 << 1 = 8, 3 & 8 = 0, 2 ^ 0 = 2, and 1 | 2 = 3.
    // Division and modulo round toward minus infinity, so -7 // 2 is -4 and -7 % 3 is 2.
    QTest::newRow("operators") << "(1 + 2) * 3 - 4" << 5;
    QTest::newRow("precedence") << "1 | 2 ^ 3 & 4 << 1" << 3;
    QTest::newRow("unary") << "~0 & 0xFF" << 0xFF;
    QTest::newRow("floor division") << "-7 // 2" << -4;
    QTest::newRow("modulo") << "-7 % 3" << 2;
    QTest::newRow("even division") << "0x0200 / 2" << 0x100;
    QTest::newRow("shift right") << "0x5C00 >> 8" << 0x5C;
    QTest::newRow("spaces") << "  LSFT ( KC_1 )  " << 0x021E;
    QTest::newRow("lower case name") << "kc_a" << 0;
    QTest::newRow("fraction") << "1/2" << 0;
    QTest::newRow("garbage") << "LCTL(" << 0;
}

void TestAnyKeycode::deserialize()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(Keycode::deserialize(text), code);
    // A JSON string must decode exactly like the same text passed directly.
    QCOMPARE(Keycode::deserialize(nlohmann::json(text.toStdString())), code);
}

void TestAnyKeycode::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("case-sensitive name") << "kc_a"
                                         << "未知名称: kc_a";
    QTest::newRow("quantum alias") << "NK_ON"
                                   << "未知名称: NK_ON";
    QTest::newRow("function as name") << "LCTL"
                                      << "未知名称: LCTL";
    QTest::newRow("unknown function") << "FOO(1)"
                                      << "未知函数: FOO";
    QTest::newRow("too few arguments") << "LT(1)"
                                       << "函数 LT 需要 2 个参数, 给出了 1 个";
    QTest::newRow("too many arguments") << "LCTL(1, 2)"
                                        << "函数 LCTL 需要 1 个参数, 给出了 2 个";
    QTest::newRow("no arguments") << "MO()"
                                  << "函数 MO 需要 1 个参数, 给出了 0 个";
    QTest::newRow("unfinished") << "LT(1,"
                                << "语法错误: 表达式不完整";
    QTest::newRow("dangling operator") << "1 +"
                                       << "语法错误: 表达式不完整";
    QTest::newRow("two values") << "1 2"
                                << "语法错误: 第 3 个字符 \"2\" 处";
    QTest::newRow("stray paren") << "1)"
                                 << "语法错误: 第 2 个字符 \")\" 处";
    QTest::newRow("empty") << ""
                           << "语法错误: 表达式为空";
    QTest::newRow("blank") << "   "
                           << "语法错误: 表达式为空";
    QTest::newRow("real literal") << "1.5"
                                  << "语法错误: 第 1 个字符处的数字写法无效";
    QTest::newRow("bare hex prefix") << "0x"
                                     << "语法错误: 第 1 个字符处的数字写法无效";
    QTest::newRow("string") << "'a'"
                            << "不支持的符号: \"'\" (第 1 个字符)";
    QTest::newRow("attribute") << "KC_A.bit_length()"
                               << "不支持的符号: \".\" (第 5 个字符)";
    QTest::newRow("power") << "2**8"
                           << "不支持的运算符: **";
    QTest::newRow("comparison") << "1 == 1"
                                << "不支持的符号: \"=\" (第 3 个字符)";
    QTest::newRow("division by zero") << "1/0"
                                      << "除数为零";
    QTest::newRow("modulo by zero") << "1%0"
                                    << "除数为零";
    QTest::newRow("literal overflow") << "9223372036854775808"
                                      << "数值过大";
    QTest::newRow("product overflow") << "0x7FFFFFFFFFFFFFFF * 2"
                                      << "数值过大";
    QTest::newRow("shift overflow") << "1 << 64"
                                    << "数值过大";
    QTest::newRow("negative shift") << "1 << -1"
                                    << "移位数不能为负";
    QTest::newRow("bitwise on fraction") << "1/2 | 1"
                                         << "运算符 | 只能用于整数";
    QTest::newRow("fraction argument") << "LT(1/2, KC_A)"
                                       << "函数 LT 的参数必须是整数";
}

void TestAnyKeycode::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        Keycode::deserialize(text, true);
        QFAIL("an error was expected");
    } catch (const ValueError& e) {
        QCOMPARE(e.message(), message);
    }
    // The same input without the strict flag gives 0 instead of throwing.
    QCOMPARE(Keycode::deserialize(text), 0);
}

// "/" gives a whole number when it divides evenly and a fraction otherwise; only whole
// numbers are keycodes.
void TestAnyKeycode::division_results()
{
    const AnyKeycode any;
    // 1/2 * 4 stays a fraction with value 2.0, so a fraction does not become whole again after
    // later arithmetic. Only 9/3, which divides evenly, yields an integer.
    AnyKeycodeValue v = any.decode("1/2");
    QVERIFY(!v.is_integer);
    QCOMPARE(v.real, 0.5);
    v = any.decode("1/2 * 4");
    QVERIFY(!v.is_integer);
    QCOMPARE(v.real, 2.0);
    v = any.decode("9/3");
    QVERIFY(v.is_integer);
    QCOMPARE(v.integer, qint64(3));
    QVERIFY_EXCEPTION_THROWN(Keycode::deserialize(QStringLiteral("1/2"), true), ValueError);
}

void TestAnyKeycode::deserialize_json_values_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("fails");
    // 70000 is accepted but 2^40 is refused, so JSON integers are bounded below that width. Reals,
    // booleans, null and containers fail as well, and all of these give 0 when the strict flag is
    // not set.
    QTest::newRow("integer") << "42" << 42 << false;
    QTest::newRow("no key") << "-1" << -1 << false;
    QTest::newRow("big integer kept") << "70000" << 70000 << false;
    QTest::newRow("name") << "\"KC_A\"" << 4 << false;
    QTest::newRow("too wide") << "1099511627776" << 0 << true;
    QTest::newRow("unsigned too wide") << "18446744073709551615" << 0 << true;
    QTest::newRow("real") << "3.5" << 0 << true;
    QTest::newRow("bool") << "true" << 0 << true;
    QTest::newRow("null") << "null" << 0 << true;
    QTest::newRow("array") << "[1]" << 0 << true;
    QTest::newRow("object") << "{\"a\": 1}" << 0 << true;
}

void TestAnyKeycode::deserialize_json_values()
{
    QFETCH(QString, json);
    QFETCH(int, code);
    QFETCH(bool, fails);
    const nlohmann::json val = nlohmann::json::parse(json.toStdString());
    QCOMPARE(Keycode::deserialize(val), code);
    if (fails)
        QVERIFY_EXCEPTION_THROWN(Keycode::deserialize(val, true), ValueError);
    else
        QCOMPARE(Keycode::deserialize(val, true), code);
}

void TestAnyKeycode::user_keycodes_join_the_names_table()
{
    KeyboardKeycodeInfo info;
    info.layers = 2;
    info.custom_keycodes =
        nlohmann::json::parse(R"([{"shortName": "MY_KEY"}, {"shortName": "OTHER"}])");
    Keycode::recreate_keyboard_keycodes(info);
    // The user keycodes are numbered in list order from 0x5F80. MY_KEY gets 0x5F80, whose low byte
    // 0x80 is what ends up inside LT, and OTHER gets 0x5F81.
    QCOMPARE(Keycode::deserialize(QStringLiteral("LT(1, MY_KEY)")), 0x4180);
    QCOMPARE(Keycode::deserialize(QStringLiteral("OTHER - 1")), 0x5F80);
    // After a rebuild without custom entries, the given names disappear and the second code
    // answers to its default name instead.
    info.custom_keycodes = nlohmann::json();
    Keycode::recreate_keyboard_keycodes(info);
    QCOMPARE(Keycode::deserialize(QStringLiteral("OTHER - 1")), 0);
    QCOMPARE(Keycode::deserialize(QStringLiteral("自定义01 - 1")), 0x5F80);
}

// Deep nesting, long text and odd characters end in an error, never in a crash.
void TestAnyKeycode::hostile_input_is_refused_quietly()
{
    // Depth is refused with a ValueError instead of exhausting the stack, yet 60 levels still
    // parse.
    const QString deep = QString("(").repeated(100000) + "1" + QString(")").repeated(100000);
    QVERIFY_EXCEPTION_THROWN(Keycode::deserialize(deep, true), ValueError);
    const QString deep_calls = QString("LCTL(").repeated(5000) + "1" + QString(")").repeated(5000);
    QVERIFY_EXCEPTION_THROWN(Keycode::deserialize(deep_calls, true), ValueError);
    const QString unary = QString("-").repeated(100000) + "1";
    QVERIFY_EXCEPTION_THROWN(Keycode::deserialize(unary, true), ValueError);

    const QString nested_ok = QString("(").repeated(60) + "7" + QString(")").repeated(60);
    QCOMPARE(Keycode::deserialize(nested_ok, true), 7);

    // The length limit falls between 900 and 1500 additions. Inputs over it are refused with a
    // message that starts with a fixed prefix.
    const QString long_sum = QString("1+").repeated(1500) + "1";
    try {
        Keycode::deserialize(long_sum, true);
        QFAIL("a long expression must be refused");
    } catch (const ValueError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("表达式过长")));
    }
    const QString fits = QString("1+").repeated(900) + "1";
    QCOMPARE(Keycode::deserialize(fits, true), 901);

    // Each of these inputs, including a NUL character, an emoji, a newline and constructs from
    // other languages, must simply give 0 without the strict flag.
    for (const QString& s :
         {QString(QChar(0)), QStringLiteral("\xF0\x9F\x98\x80"), QStringLiteral("KC_A\nKC_B"),
          QStringLiteral("LT(1, KC_A"), QStringLiteral(",,"), QStringLiteral("()"),
          QStringLiteral("__import__('os').system('true')"), QStringLiteral("[1]"),
          QStringLiteral("lambda: 1"), QStringLiteral("1 if 1 else 2")})
        QCOMPARE(Keycode::deserialize(s), 0);
}

QTEST_MAIN(TestAnyKeycode)
#include "test_any_keycode.moc"
