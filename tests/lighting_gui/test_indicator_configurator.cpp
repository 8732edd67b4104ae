/*
 * Drives the indicator lighting editor on emulated keyboards that differ in controller and logo
 * light. The tests check which LED entries and effects each lock's combo boxes offer and select,
 * and the exact requests each user action sends. led_request and mode_request build the expected
 * 32-byte packets by hand from the fixture's preset state. Every test compares the whole request
 * list, which also fixes how many requests go out. Each test builds its own fixture, and init
 * makes any error box fail the running test.
 */
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include "gui/editor/indicator_configurator.h"
#include "gui/kelo_application.h"
#include "gui/lighting/indicators_handler.h"
#include "gui/uncaught_hook.h"
#include "tests/lighting_gui/lighting_fixture.h"
#include "tests/support/test_main.h"

namespace {

using Fixture = LightingFixture<IndicatorConfigurator>;

// Object-name prefixes of the three locks, in the same order as the preset arrays and the request
// groups.
const char* const LOCKS[3] = {"num_lock", "caps_lock", "scroll_lock"};

// The text lives in a static std::string because LightingBoard keeps only a raw pointer. That
// pointer stays valid until the next call, and every caller uses it at once. An empty controller
// gives null, so no rgb_matrix_control is written, while kelorgb and indicators are always on and
// underglow off.
LightingBoard board(const QString& controller, bool logo)
{
    static std::string text;
    text = controller.toStdString();
    return {"kelorgb", text.empty() ? nullptr : text.c_str(), false, true, logo};
}

QStringList texts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The indicator LED request: 07 46, then per group Num, Caps, Scroll: all-lights flags,
// single-LED indexes, key flags, underglow flags, logo flags.
QByteArray led_request(std::array<int, 15> groups)
{
    // Fifteen bytes follow the two-byte header, group by group. For example, {0,0,0,1,...} puts
    // Num's all-lights flag 0 at byte 2 and Num's single-LED index 1 at byte 5; unused bytes of
    // the 32 stay zero.
    QByteArray out(32, '\0');
    out[0] = 0x07;
    out[1] = 0x46;
    for (size_t i = 0; i < groups.size(); ++i)
        out[int(i) + 2] = char(groups[i]);
    return out;
}

// The indicator mode request with the fixture's state and the given changes.
QByteArray mode_request(std::array<int, 3> modes, std::array<std::array<int, 3>, 3> hsv)
{
    // Each mode takes two little-endian bytes at 2+2k, so modes 1, 2, 5 fill bytes 2 to 7. The HSV
    // triples follow from byte 8, so Caps' value byte lands at 8+3+2 = 13.
    QByteArray out(32, '\0');
    out[0] = 0x07;
    out[1] = 0x45;
    for (int k = 0; k < 3; ++k) {
        out[2 + 2 * k] = char(modes[size_t(k)] & 0xFF);
        out[3 + 2 * k] = char(modes[size_t(k)] >> 8);
        for (int c = 0; c < 3; ++c)
            out[8 + 3 * k + c] = char(hsv[size_t(k)][size_t(c)]);
    }
    return out;
}

// The fixture's preset indicator colours, copied so a test can change one byte and build the
// expected request.
const std::array<std::array<int, 3>, 3> HSV = {{{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}};
// The two lighting reads expected, in this order, after a colour has been applied.
const QList<QByteArray> REREAD = {get(0x41), get(0x49)};

}  // namespace

class TestIndicatorConfigurator : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        UncaughtHook::set_box_function([](const QString&) { QFAIL("error box"); });
    }
    void led_entries_data();
    void led_entries();
    void choosing_an_led_entry_sends_one_request_data();
    void choosing_an_led_entry_sends_one_request();
    void effects_are_shared_and_shown_as_the_keyboard_has_them();
    void brightness_and_colour_keep_to_their_lock();
    void save_sends_its_own_request();
};

void TestIndicatorConfigurator::led_entries_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QStringList>("entries");
    // led_offset is the index of LED0 among the entries, that is, the count of named entries in
    // front of it: 4, 3, 1 and 2 in the rows below.
    QTest::addColumn<int>("offset");
    // What each lock shows: Num has its all-lights flag, Caps its key flag, Scroll its
    // logo flag (read only from a keyboard with a logo light) and single LED 0.
    QTest::addColumn<QStringList>("selected");

    QTest::newRow("advanced, logo")
        << "advanced" << true << QStringList{"全部灯", "轴灯", "底灯", "LOGO灯", "LED0", "LED1"}
        << 4 << QStringList{"全部灯", "轴灯", "LOGO灯"};
    QTest::newRow("base, no logo")
        << "base" << false << QStringList{"全部灯", "轴灯", "底灯", "LED0", "LED1"} << 3
        << QStringList{"全部灯", "轴灯", "LED0"};
    // Without a key-light entry, Caps' key flag has nothing to show (rather than LED0).
    QTest::newRow("no control, no logo") << "" << false << QStringList{"全部灯", "LED0", "LED1"}
                                         << 1 << QStringList{"全部灯", "", "LED0"};
    // A basic controller offers neither key nor underglow entries, so Caps again shows nothing,
    // but the logo entry stays because the keyboard has a logo light.
    QTest::newRow("basic control, logo")
        << "basic" << true << QStringList{"全部灯", "LOGO灯", "LED0", "LED1"} << 2
        << QStringList{"全部灯", "", "LOGO灯"};
}

void TestIndicatorConfigurator::led_entries()
{
    QFETCH(QString, controller);
    QFETCH(bool, logo);
    QFETCH(QStringList, entries);
    QFETCH(int, offset);
    QFETCH(QStringList, selected);

    Fixture f(lighting_config(board(controller, logo)));
    QVERIFY(f.editor->valid());
    QCOMPARE(f.editor->handler->led_offset, offset);
    for (int lock = 0; lock < 3; ++lock) {
        QComboBox* led = f.find<QComboBox>(QString(LOCKS[lock]) + "_led");
        QCOMPARE(texts(led), entries);
        QCOMPARE(led->currentText(), selected[lock]);
    }
    // Building and filling the combos left no request behind once the fixture cleared the log
    // after rebuild.
    QVERIFY(f.requests().isEmpty());
}

void TestIndicatorConfigurator::choosing_an_led_entry_sends_one_request_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<int>("lock");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("sent");

    // Starting flags: all {1,0,0}, single LED {0,1,0}, key {0,1,0}, underglow 0,
    // logo {0,0,1} when the keyboard has a logo light.
    QTest::newRow("single LED") << "advanced" << true << 0 << "LED1"
                                << led_request({0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    // A named entry sets its own flag and clears the lock's other named flags. Caps loses its key
    // flag and gains underglow, and its single-LED index 1 is kept.
    QTest::newRow("underglow lights") << "advanced" << true << 1 << "底灯"
                                      << led_request({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1});
    QTest::newRow("key lights") << "advanced" << true << 2 << "轴灯"
                                << led_request({1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0});
    // On a keyboard with a logo light, Caps' choice of LOGO灯 clears its key flag, so the key group
    // becomes 0, 0, 0 and the logo group 0, 1, 1.
    QTest::newRow("logo light") << "advanced" << true << 1 << "LOGO灯"
                                << led_request({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    // LED0 on Caps sets its index to 0 and clears its key flag, which leaves every byte after
    // Num's all-lights flag zero; the logo flags are zero because no logo light was read.
    QTest::newRow("first LED, no named entries")
        << "" << false << 1 << "LED0" << led_request({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Scroll gains its all-lights flag. Its logo flag stays 0 here, unlike in the rows above,
    // because this keyboard has no logo light.
    QTest::newRow("all lights") << "" << false << 2 << "全部灯"
                                << led_request({1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
}

void TestIndicatorConfigurator::choosing_an_led_entry_sends_one_request()
{
    QFETCH(QString, controller);
    QFETCH(bool, logo);
    QFETCH(int, lock);
    QFETCH(QString, entry);
    QFETCH(QByteArray, sent);

    Fixture f(lighting_config(board(controller, logo)));
    QComboBox* led = f.find<QComboBox>(QString(LOCKS[lock]) + "_led");
    // The editor reacts to the index change that setCurrentIndex emits, and exactly one LED
    // request is expected, with no read after it.
    led->setCurrentIndex(led->findText(entry));
    QCOMPARE(f.requests(), QList<QByteArray>({sent}));
}

void TestIndicatorConfigurator::effects_are_shared_and_shown_as_the_keyboard_has_them()
{
    EmulatedKeyboardConfig config = lighting_config(board("advanced", false));
    // Scroll Lock runs an effect the keyboard does not list.
    config.indicator_state.mode = {1, 2, 6};
    Fixture f(config);
    const QStringList offered = {"关闭", "静态单色", "单色呼吸", "随机变换", "随机颜色"};
    const QStringList current = {"静态单色", "单色呼吸", "随机颜色"};
    for (int lock = 0; lock < 3; ++lock) {
        QComboBox* effect = f.find<QComboBox>(QString(LOCKS[lock]) + "_effect");
        // All three locks offer the same five names. Scroll's mode 6, which is not in the
        // keyboard's 1, 2, 5, is still shown by name as 随机颜色.
        QCOMPARE(texts(effect), offered);
        QCOMPARE(effect->currentText(), current[lock]);
    }
    QVERIFY(f.requests().isEmpty());

    // Index 3 stands for mode 5, so the request carries 5 for Num while Caps keeps 2 and Scroll
    // keeps its unlisted 6.
    f.find<QComboBox>("num_lock_effect")->setCurrentIndex(3);
    QCOMPARE(f.requests(), QList<QByteArray>({mode_request({5, 2, 6}, HSV)}));
}

void TestIndicatorConfigurator::brightness_and_colour_keep_to_their_lock()
{
    Fixture f(lighting_config(board("advanced", true)));
    QSlider* caps = f.find<QSlider>("caps_lock_brightness");
    // The key lights' limit (180), not the underglow engine's.
    QCOMPARE(caps->maximum(), 180);
    // The slider starts at Caps' value byte, 23.
    QCOMPARE(caps->value(), 23);
    caps->setValue(99);
    // The slider step only goes out once the event loop runs.
    Fixture::settle();
    auto hsv = HSV;
    // Only Caps' value byte changes; the modes and the other two colours go out as read.
    hsv[1][2] = 99;
    QCOMPARE(f.requests(), QList<QByteArray>({mode_request({1, 2, 5}, hsv)}));

    // A colour for Num Lock: its own swatch only, its brightness kept.
    f.clear();
    const QString caps_swatch = f.find<ClickableLabel>("caps_lock_color")->styleSheet();
    const QString scroll_swatch = f.find<ClickableLabel>("scroll_lock_color")->styleSheet();
    Dialogs::set_next_color(Qt::red);
    QTest::mouseClick(f.find<ClickableLabel>("num_lock_color"), Qt::LeftButton);
    // Red gives hue 0 and saturation 255, but Num keeps its own value byte 13 instead of red's
    // 255.
    hsv[0] = {0, 255, 13};
    QCOMPARE(f.requests(), QList<QByteArray>({mode_request({1, 2, 5}, hsv)}) + REREAD);
    // The dialog opened on Num's own hue 11 and saturation 12 at full value, not at its stored
    // brightness.
    QCOMPARE(Dialogs::shown().last().text, QColor::fromHsvF(11 / 255.0, 12 / 255.0, 1.0).name());
    QCOMPARE(f.find<ClickableLabel>("num_lock_color")->styleSheet(),
             QString("QWidget { background-color: #ff0000}"));
    QCOMPARE(f.find<ClickableLabel>("caps_lock_color")->styleSheet(), caps_swatch);
    QCOMPARE(f.find<ClickableLabel>("scroll_lock_color")->styleSheet(), scroll_swatch);

    // Cancelled: nothing is sent or painted.
    f.clear();
    // An invalid QColor is the cancelled answer.
    Dialogs::set_next_color(QColor());
    QTest::mouseClick(f.find<ClickableLabel>("caps_lock_color"), Qt::LeftButton);
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(f.find<ClickableLabel>("caps_lock_color")->styleSheet(), caps_swatch);
}

void TestIndicatorConfigurator::save_sends_its_own_request()
{
    Fixture f(lighting_config(board("advanced", true)));
    f.find<QSlider>("scroll_lock_brightness")->setValue(7);
    // No settle before the click: the pending brightness step still goes out ahead of the save
    // command 09 0B.
    QTest::mouseClick(f.editor->save_button, Qt::LeftButton);
    auto hsv = HSV;
    hsv[2][2] = 7;
    QCOMPARE(f.requests(), QList<QByteArray>({mode_request({1, 2, 5}, hsv), req({0x09, 0x0B})}));
    // The emulator's saved indicator state took the new value byte.
    QCOMPARE(f.emulated->saved_indicators().hsv[2][2], quint8(7));
    f.clear();
    f.editor->save_button->click();
    // A second save with nothing changed sends only the save command.
    QCOMPARE(f.requests(), QList<QByteArray>({req({0x09, 0x0B})}));
}

KELO_GUI_TEST_MAIN(TestIndicatorConfigurator)

#include "test_indicator_configurator.moc"
