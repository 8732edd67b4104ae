/*
 * Checks the text, look and helper functions of the about-keyboard dialog against keyboards served
 * by the emulator HID backend. about_config gives a fixed identity, and text_of opens one keyboard
 * the way the window does and returns the dialog's text. Each test that touches the bus installs
 * the emulator backend and a no-op sleep, then restores both before it ends. The data-driven slots
 * take their rows from the matching _data tables, while reasons and hex_fields call the dialog's
 * static helpers directly.
 */
#include <QtTest>

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/about_keyboard.h"
#include "tests/support/emulator_fixture.h"

namespace {

// One-row, two-column keyboard whose USB identity, keyboard id 0x1234 and macro numbers (4 macros
// in 100 bytes) appear verbatim in the expected texts below.
EmulatedKeyboardConfig about_config()
{
    EmulatedKeyboardConfig c = basic_config(matrix_definition(1, 2));
    c.vendor_id = 0x1d50;
    c.product_id = 0x615e;
    c.manufacturer = "Kelo";
    c.product = "Board";
    c.keyboard_id = 0x1234;
    c.macro_count = 4;
    c.macro_buffer_size = 100;
    return c;
}

// The text of a keyboard opened on its own bus the way the window opens it (through the
// VIA definition stack when via_definition is not null).
QString text_of(const EmulatedKeyboardConfig& config,
                const nlohmann::json& via_definition = nlohmann::json())
{
    // The HID sleep becomes a no-op for the duration and the previous function is put back before
    // returning, as is the global backend.
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    EmulatorBackend backend;
    backend.add_keyboard(config);
    set_hid_backend(&backend);
    nlohmann::json stack;
    if (!via_definition.is_null()) {
        // The definition key is the decimal string of vendor id in the high 16 bits plus product
        // id, e.g. 0x1234 * 65536 + 0x5678 = 0x12345678, giving "305419896".
        QString via_id = QString::number(quint32(config.vendor_id) * 65536 + config.product_id);
        stack = {{"definitions", {{via_id.toStdString(), via_definition}}}};
    }
    // Only one keyboard is on the emulated bus, so the first device found is the one just added.
    std::shared_ptr<KeloDevice> device = find_kelo_devices(stack, true).value(0);
    device->open(via_definition);
    // The device found is cast to KeloKeyboard, and the dialog fills its text when it is
    // constructed.
    AboutKeyboard dialog(*static_cast<KeloKeyboard*>(device.get()));
    QString text = dialog.text_edit->toPlainText();
    // The global backend is cleared before the local backend goes out of scope.
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
    return text;
}

// Every line, the last included, ends in '\n' as the dialog text does, e.g. {"a", ""} gives
// "a\n\n".
QString lines(const QStringList& l)
{
    return l.join('\n') + '\n';
}

}  // namespace

// Each data-driven slot reads its rows from the _data slot of the same name, and initTestCase runs
// once before them all.
class TestAboutKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void whole_text_data();
    void whole_text();
    void dialog_shape();
    void reasons_data();
    void reasons();
    void hex_fields_data();
    void hex_fields();
};

void TestAboutKeyboard::initTestCase()
{
    // Loads the settings definition from the repository once for every test in the class.
    QmkSettings::initialize(repo_resource("qmk_settings.json"));
}

void TestAboutKeyboard::whole_text_data()
{
    // A kind of 0 means a sideloaded VIA keyboard, and any other kind is the Kelo protocol version
    // set in whole_text.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // With no Kelo protocol, the interface reads -1 and the keyboard id shows as -0000001, which
    // is hex_field of -1 at width 8; a banner line follows the device line.
    QTest::newRow("sideloaded VIA keyboard") << 0
                                             << lines({"制造商: Plain",
                                                       "产品: Via",
                                                       "供应商ID: 1234",
                                                       "产品ID: 5678",
                                                       "设备: emulator/1/keyboard/rawhid",
                                                       "",
                                                       "加载JSON的键盘,Kelo功能被禁用",
                                                       "",
                                                       "Via接口: 9",
                                                       "Kelo接口: -1",
                                                       "Kelo键盘ID: -0000001",
                                                       "",
                                                       "宏功能数目: 4",
                                                       "宏功能内存: 100 字节",
                                                       "宏功能延迟: 加载JSON的键盘不支持",
                                                       "宏功能扩展键值: 加载JSON的键盘不支持",
                                                       "",
                                                       "按键复用数目: 加载JSON的键盘不支持",
                                                       "组合键数目: 加载JSON的键盘不支持",
                                                       "键值覆盖数目: 加载JSON的键盘不支持",
                                                       "",
                                                       "QMK设置: 加载JSON的键盘不支持"});
    // Protocol 4 has tap dance, combos and one QMK setting, but is too old for macro extended
    // keycodes and key overrides.
    QTest::newRow("protocol 4") << 4
                                << lines({"制造商: Kelo",
                                          "产品: Board",
                                          "供应商ID: 1D50",
                                          "产品ID: 615E",
                                          "设备: emulator/1/keyboard/rawhid",
                                          "",
                                          "Via接口: 9",
                                          "Kelo接口: 4",
                                          "Kelo键盘ID: 00001234",
                                          "",
                                          "宏功能数目: 4",
                                          "宏功能内存: 100 字节",
                                          "宏功能延迟: 支持",
                                          "宏功能扩展键值: 旧版本的Kelo固件不支持",
                                          "",
                                          "按键复用数目: 8",
                                          "组合键数目: 8",
                                          "键值覆盖数目: 旧版本的Kelo固件不支持",
                                          "",
                                          "QMK设置: 支持"});
    // Protocol 5 supports the newer features, but no tap dance, key override or QMK settings are
    // configured, so those lines read as unsupported by the firmware.
    QTest::newRow("protocol 5") << 5
                                << lines({"制造商: Kelo",
                                          "产品: Board",
                                          "供应商ID: 1D50",
                                          "产品ID: 615E",
                                          "设备: emulator/1/keyboard/rawhid",
                                          "",
                                          "Via接口: 9",
                                          "Kelo接口: 5",
                                          "Kelo键盘ID: 00001234",
                                          "",
                                          "宏功能数目: 4",
                                          "宏功能内存: 100 字节",
                                          "宏功能延迟: 支持",
                                          "宏功能扩展键值: 支持",
                                          "",
                                          "按键复用数目: 固件不支持",
                                          "组合键数目: 3",
                                          "键值覆盖数目: 固件不支持",
                                          "",
                                          "QMK设置: 固件不支持"});
}

void TestAboutKeyboard::whole_text()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    EmulatedKeyboardConfig c = about_config();
    nlohmann::json via_definition;
    // The empty serial number and the definition passed to text_of make this keyboard load through
    // the cached definition stack as a sideloaded one.
    if (kind == 0) {
        // Plain VIA firmware, known through the cached definition stack.
        c.kelo_protocol = -1;
        c.serial_number = "";
        c.vendor_id = 0x1234;
        c.product_id = 0x5678;
        c.manufacturer = "Plain";
        c.product = "Via";
        via_definition = c.definition;
    } else if (kind == 4) {
        c.kelo_protocol = 4;
        c.tap_dance_count = 8;
        c.combo_count = 8;
        c.qmk_settings = {{2, 2, 50}};
    } else {
        c.kelo_protocol = 5;
        c.combo_count = 3;
    }
    // The two config fields left unset per row stay as about_config and basic_config give them.
    QCOMPARE(text_of(c, via_definition), expected);
}

void TestAboutKeyboard::dialog_shape()
{
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    EmulatorBackend backend;
    backend.add_keyboard(about_config());
    set_hid_backend(&backend);
    std::shared_ptr<KeloDevice> device = find_kelo_devices(nlohmann::json(), true).value(0);
    device->open();
    // The log is cleared after the open, so the check below sees only what the dialog itself
    // sends.
    backend.clear_log();

    AboutKeyboard dialog(*static_cast<KeloKeyboard*>(device.get()));
    // The title is the prefix followed by the product string.
    QCOMPARE(dialog.windowTitle(), QString("关于Kelo Board"));
    QVERIFY(dialog.text_edit->isReadOnly());
    QCOMPARE(dialog.text_edit->font().family(), QString("monospace"));
    QCOMPARE(dialog.text_edit->font().styleHint(), QFont::TypeWriter);
    // It only reads what the keyboard object holds.
    QVERIFY(backend.log().isEmpty());

    dialog.show();
    QVERIFY(dialog.isVisible());
    // The dialog's button box supplies the Ok button, and clicking it accepts and hides the
    // dialog.
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    // A device whose load failed keeps only its USB identity.
    static_cast<KeloKeyboard*>(device.get())->keyboard.reset();
    QCOMPARE(AboutKeyboard::about_text(*static_cast<KeloKeyboard*>(device.get())),
             lines({"制造商: Kelo", "产品: Board", "供应商ID: 1D50", "产品ID: 615E",
                    "设备: emulator/1/keyboard/rawhid", ""}));
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
}

void TestAboutKeyboard::reasons_data()
{
    // An empty banner means no banner line is expected, and the Via and Kelo interface lines take
    // its place.
    QTest::addColumn<bool>("sideload");
    QTest::addColumn<int>("kelo_protocol");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("banner");
    // Sideloading wins over the protocol version.
    QTest::newRow("sideloaded") << true << 5 << "加载JSON的键盘不支持"
                                << "加载JSON的键盘,Kelo功能被禁用";
    QTest::newRow("VIA firmware") << false << -1 << "VIA键盘不支持"
                                  << "Via键盘,Kelo功能被禁用";
    // Protocol 3 is below the minimum of 4 asked in reasons, so the reason names old firmware.
    QTest::newRow("old Kelo firmware") << false << 3 << "旧版本的Kelo固件不支持" << QString();
    // Protocol 4 meets the minimum, so the reason is the plain firmware one.
    QTest::newRow("recent enough") << false << 4 << "固件不支持" << QString();
}

void TestAboutKeyboard::reasons()
{
    QFETCH(bool, sideload);
    QFETCH(int, kelo_protocol);
    QFETCH(QString, reason);
    QFETCH(QString, banner);
    HidDeviceInfo info;
    info.path = "p";
    // The device is built straight from a HidDeviceInfo with no backend, and its keyboard object
    // is set up by hand.
    KeloKeyboard device(info);
    device.keyboard = std::make_unique<Keyboard>(nullptr);
    device.keyboard->sideload = sideload;
    device.keyboard->kelo_protocol = kelo_protocol;
    // want_min_kelo_fw with minimum 4 and about_combo give the same reason string for each row.
    QCOMPARE(AboutKeyboard::want_min_kelo_fw(*device.keyboard, 4), reason);
    QCOMPARE(AboutKeyboard::about_combo(*device.keyboard), reason);
    QStringList text = AboutKeyboard::about_text(device).split('\n');
    // Index 6 follows five identity lines and a blank line; Via reads -1 because nothing was read
    // from a bus.
    QCOMPARE(text.value(6), banner.isEmpty() ? QString("Via接口: -1") : banner);
    // With a banner, index 7 is the blank line that follows it.
    QCOMPARE(text.value(7),
             banner.isEmpty() ? QString("Kelo接口: %1").arg(kelo_protocol) : QString());
}

void TestAboutKeyboard::hex_fields_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    // hex_field writes uppercase hex padded with zeros to the width, and 0x1D50 already fills 4
    // digits.
    QTest::newRow("vendor id") << qint64(0x1d50) << 4 << "1D50";
    QTest::newRow("small vendor id") << qint64(0x0a) << 4 << "000A";
    QTest::newRow("keyboard id") << qint64(0x1234) << 8 << "00001234";
    // Values wider than the width keep all their digits instead of being cut.
    QTest::newRow("wide keyboard id") << qint64(0x1234567890AB) << 8 << "1234567890AB";
    // The minus sign counts toward the width: -1 at width 8 gives "-" plus seven digits.
    QTest::newRow("never read") << qint64(-1) << 8 << "-0000001";
    // Negative values wider than the width also keep every digit, giving 10 characters.
    QTest::newRow("negative, wide") << qint64(-0x123456789) << 8 << "-123456789";
}

void TestAboutKeyboard::hex_fields()
{
    QFETCH(qint64, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(AboutKeyboard::hex_field(value, width), text);
    // Unread keyboard ids, and ids with the top bit set, which are not negative.
    QCOMPARE(AboutKeyboard::hex_field(std::optional<quint64>(), 8), QString("-0000001"));
    QCOMPARE(AboutKeyboard::hex_field(std::optional<quint64>(0xD4A36200603E3007ULL), 8),
             QString("D4A36200603E3007"));
}

QTEST_MAIN(TestAboutKeyboard)
#include "test_about_keyboard.moc"
