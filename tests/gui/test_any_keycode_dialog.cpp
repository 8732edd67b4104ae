/*
 * Tests AnyKeycodeDialog, which turns typed text into a keycode. Each typed case checks the result
 * label, the parsed value and whether OK is enabled. Other cases check the text prefilled from a
 * given keycode, and that OK and Cancel set the dialog's result. Keyboard keycodes are built once
 * first, with 4 layers and 4 macros, so every case runs against the same keycode set.
 */
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/keycodes/keycodes.h"
#include "gui/widgets/any_keycode_dialog.h"

class TestAnyKeycodeDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void typed_text_data();
    void typed_text();
    void prefill_data();
    void prefill();
    void ok_and_cancel();
};

void TestAnyKeycodeDialog::initTestCase()
{
    KeyboardKeycodeInfo info;
    info.layers = 4;
    info.macro_count = 4;
    Keycode::recreate_keyboard_keycodes(info);
}

void TestAnyKeycodeDialog::typed_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    // A value parses from hex, a name, a macro name or an expression; the label shows it in
    // upper-case hex without padding.
    QTest::newRow("hex") << "0x5c00"
                         << "对应键值: 0x5C00" << 0x5C00 << true;
    QTest::newRow("primary name") << "RESET"
                                  << "对应键值: 0x5C00" << 0x5C00 << true;
    QTest::newRow("macro name") << "宏3"
                                << "对应键值: 0x5F15" << 0x5F15 << true;
    QTest::newRow("expression") << "LT(2, KC_SPACE)"
                                << "对应键值: 0x422C" << 0x422C << true;
    QTest::newRow("momentary") << "MO(1)"
                               << "对应键值: 0x5101" << 0x5101 << true;
    QTest::newRow("top of range") << "0xFFFF"
                                  << "对应键值: 0xFFFF" << 0xFFFF << true;
    QTest::newRow("zero") << "0"
                          << "对应键值: 0x0" << 0 << true;
    // Empty text shows the prompt, leaves value at -1 and disables OK.
    QTest::newRow("empty") << ""
                           << "输入键值" << -1 << false;
    // Names are matched case-sensitively, and NK_ON is not accepted either.
    QTest::newRow("lower-case name") << "kc_a"
                                     << "无效键值: 未知名称: kc_a" << -1 << false;
    QTest::newRow("quantum alias") << "NK_ON"
                                   << "无效键值: 未知名称: NK_ON" << -1 << false;
    QTest::newRow("bad call") << "LT(1)"
                              << "无效键值: 函数 LT 需要 2 个参数, 给出了 1 个" << -1 << false;
    // Values outside 0 to 0xFFFF are still shown but keep OK disabled; 65536 and -5 keep their
    // number in value.
    QTest::newRow("too big") << "65536"
                             << "对应键值: 0x10000" << 65536 << false;
    QTest::newRow("negative") << "0 - 5"
                              << "对应键值: 0x-5" << -5 << false;
    QTest::newRow("fraction") << "1/2"
                              << "无效键值" << -1 << false;
    // Past int range the label still shows the number, while value falls back to -1.
    QTest::newRow("beyond int") << "0x7FFFFFFFFFFF"
                                << "对应键值: 0x7FFFFFFFFFFF" << -1 << false;
}

void TestAnyKeycodeDialog::typed_text()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(int, value);
    QFETCH(bool, ok);
    // Starts from 0x04 so OK is enabled before the text is cleared, showing that the typed text
    // alone decides it.
    AnyKeycodeDialog dlg(0x04);
    QVERIFY(dlg.ok_button()->isEnabled());
    dlg.line_edit()->clear();
    // Typing is simulated for ASCII text only (the test key mapper knows no other).
    bool ascii = true;
    // Non-ASCII text, such as the macro name, is inserted directly instead.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(dlg.line_edit(), text);
    else
        dlg.line_edit()->insert(text);
    QCOMPARE(dlg.result_label()->text(), result);
    QCOMPARE(dlg.value, value);
    QCOMPARE(dlg.ok_button()->isEnabled(), ok);
}

void TestAnyKeycodeDialog::prefill_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("ok");
    // The prefill uses a masked name for 0x0104, lower-case hex when no name exists, and a name
    // outside the names table for 0x5F10; -1 shows as -0x1 with OK disabled.
    QTest::newRow("masked name") << 0x0104 << "LCTL(KC_A)"
                                 << "对应键值: 0x104" << true;
    QTest::newRow("no name") << 0x7E04 << "0x7e04"
                             << "对应键值: 0x7E04" << true;
    QTest::newRow("name outside the names table") << 0x5F10 << "FN_MO13"
                                                  << "对应键值: 0x5F10" << true;
    QTest::newRow("no key") << -1 << "-0x1"
                            << "对应键值: 0x-1" << false;
}

void TestAnyKeycodeDialog::prefill()
{
    QFETCH(int, initial);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(bool, ok);
    AnyKeycodeDialog dlg(initial);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("请输入任意键值"));
    QCOMPARE(dlg.line_edit()->text(), text);
    // The prefilled text is fully selected, so typing replaces it.
    QCOMPARE(dlg.line_edit()->selectedText(), text);
    QCOMPARE(dlg.result_label()->text(), result);
    QCOMPARE(dlg.ok_button()->isEnabled(), ok);
    // value starts as the initial keycode, even -1.
    QCOMPARE(dlg.value, initial);
}

void TestAnyKeycodeDialog::ok_and_cancel()
{
    AnyKeycodeDialog dlg(0x04);
    dlg.line_edit()->setText("KC_B");
    dlg.show();
    // Clicking OK accepts with the value parsed from KC_B, 0x05.
    QTest::mouseClick(dlg.ok_button(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.value, 0x05);

    AnyKeycodeDialog cancelled(0x04);
    cancelled.show();
    // reject() alone yields Rejected.
    cancelled.reject();
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestAnyKeycodeDialog)
#include "test_any_keycode_dialog.moc"
