/*
 * Drives the RGB lighting tab against emulated keyboards and checks which sections it shows and
 * the exact requests it sends. Each test builds a LightingFixture from a LightingBoard
 * configuration, acts on a widget found by object name, then compares the fixture's logged
 * requests, in order, with lists built from req and get, including the reads a refresh appends.
 * Case tables live in function-local statics, so a data function and its test function reach the
 * same case through a row index. init clears the captured message boxes before each row, and
 * colour dialogs are answered in advance through Dialogs::set_next_color.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <functional>

#include "gui/editor/rgb_configurator.h"
#include "gui/kelo_application.h"
#include "gui/lighting/lighting_handlers.h"
#include "gui/uncaught_hook.h"
#include "tests/lighting_gui/lighting_fixture.h"
#include "tests/support/test_main.h"

namespace {

using Fixture = LightingFixture<RGBConfigurator>;

// Names only the lighting kind and leaves the other fields at their defaults.
const LightingBoard BACKLIGHT_RGBLIGHT = {"qmk_backlight_rgblight"};
// Fields follow the order used in sections_per_keyboard: lighting kind, controller, underglow, an
// unnamed flag left false, and logo.
const LightingBoard FULL = {"kelorgb", "advanced", true, false, true};

// What a refresh reads on each board.
const QList<QByteArray> RGBLIGHT_REREAD = {get(0x80), get(0x81), get(0x82),
                                           get(0x83), get(0x09), get(0x0A)};
// On FULL this re-read follows the colour writes and update_from_keyboard, but not the writes of
// its other controls.
const QList<QByteArray> FULL_REREAD = {get(0x41), get(0x46)};

using Action = std::function<void(Fixture&)>;

// One row of controls_send: the emulated board, the user action, and every request expected after
// it, in order.
struct ControlCase {
    const char* name;
    LightingBoard board;
    Action action;
    QList<QByteArray> sent;
};

// A slider step goes out later rather than on setValue, so the action settles before the caller
// compares requests; the slider tests below show steps collapsing until then.
template <class W>
Action set_value(const char* name, int value)
{
    return [=](Fixture& f) {
        f.find<W>(name)->setValue(value);
        Fixture::settle();
    };
}

Action click(const char* name)
{
    // Check boxes send on click, so no settle is needed.
    return [=](Fixture& f) { f.find<QCheckBox>(name)->click(); };
}

// findText gives -1 for a missing text, which clears the selection instead of choosing an entry.
Action choose(const char* name, const char* text)
{
    return [=](Fixture& f) {
        QComboBox* combo = f.find<QComboBox>(name);
        combo->setCurrentIndex(combo->findText(QString::fromUtf8(text)));
    };
}

// a is taken by value, so appending b leaves the caller's list untouched.
QList<QByteArray> plus(QList<QByteArray> a, const QList<QByteArray>& b)
{
    return a << b;
}

const std::vector<ControlCase>& control_cases()
{
    // Per-key and underglow requests repeat the whole mode state, so each row differs from the
    // start only where its control writes: the per-key start is effect 13, speed 0x80, hue 10,
    // saturation 20, brightness 30, and moving the brightness to 100 changes only the last value.
    // The controller rows clear one switch or set the override against a start of all switches on
    // and override off.
    static const std::vector<ControlCase> cases = {
        {"backlight brightness",
         BACKLIGHT_RGBLIGHT,
         set_value<QSlider>("backlight_brightness", 200),
         {req({0x07, 0x09, 200})}},
        {"backlight breathing on",
         BACKLIGHT_RGBLIGHT,
         click("backlight_breathing"),
         {req({0x07, 0x0A, 1})}},
        {"rgblight effect",
         BACKLIGHT_RGBLIGHT,
         choose("rgblight_effect", "彩虹循环 1"),
         {req({0x07, 0x81, 6})}},
        // The rgblight brightness re-reads all lighting after the write.
        {"rgblight brightness", BACKLIGHT_RGBLIGHT, set_value<QSlider>("rgblight_brightness", 77),
         plus({req({0x07, 0x80, 77})}, RGBLIGHT_REREAD)},
        // The per-key lighting only sends, each request with the whole mode state.
        {"kelorgb effect",
         FULL,
         choose("kelorgb_effect", "Kelo控制"),
         {req({0x07, 0x41, 1, 0, 0x80, 10, 20, 30})}},
        {"kelorgb brightness",
         FULL,
         set_value<QSlider>("kelorgb_brightness", 100),
         {req({0x07, 0x41, 13, 0, 0x80, 10, 20, 100})}},
        {"kelorgb speed",
         FULL,
         set_value<QSlider>("kelorgb_speed", 9),
         {req({0x07, 0x41, 13, 0, 9, 10, 20, 30})}},
        // Controller: underglow switch, key switch, logo switch, indicator override.
        {"indicator override", FULL, click("indicator_override"), {req({0x07, 0x43, 1, 1, 1, 1})}},
        {"key lights off", FULL, click("key_rgb"), {req({0x07, 0x43, 1, 0, 1, 0})}},
        {"underglow lights off", FULL, click("underglow_rgb"), {req({0x07, 0x43, 0, 1, 1, 0})}},
        {"logo light off", FULL, click("logo_rgb"), {req({0x07, 0x43, 1, 1, 0, 0})}},
        {"underglow effect",
         FULL,
         choose("ug_effect", "循环呼吸"),
         {req({0x07, 0x44, 3, 0, 5, 40, 50, 60})}},
        {"underglow brightness",
         FULL,
         set_value<QSlider>("ug_brightness", 90),
         {req({0x07, 0x44, 2, 0, 5, 40, 50, 90})}},
        {"underglow speed",
         FULL,
         set_value<QSlider>("ug_speed", 7),
         {req({0x07, 0x44, 2, 0, 7, 40, 50, 60})}},
    };
    // Built once, on first use.
    return cases;
}

// One row of color_dialog: the swatch to click, the colour the dialog returns, and the requests
// expected.
struct ColorCase {
    const char* name;
    LightingBoard board;
    const char* swatch;
    QColor answer;  // invalid: cancelled
    QList<QByteArray> sent;
};

const std::vector<ColorCase>& color_cases()
{
    // A chosen colour writes its hue and saturation and keeps the other values, e.g. red on the
    // underglow puts 0 and 255 where 40 and 50 were while speed 5 and brightness 60 stay; each
    // write is followed by a re-read, and a cancelled dialog sends nothing.
    static const std::vector<ColorCase> cases = {
        {"kelorgb cancelled", FULL, "kelorgb_color", QColor(), {}},
        // White has no hue: hue 0, saturation 0, and the brightness stays.
        {"kelorgb white", FULL, "kelorgb_color", Qt::white,
         plus({req({0x07, 0x41, 13, 0, 0x80, 0, 0, 30})}, FULL_REREAD)},
        {"underglow red", FULL, "ug_color", Qt::red,
         plus({req({0x07, 0x44, 2, 0, 5, 0, 255, 60})}, FULL_REREAD)},
        {"underglow cancelled", FULL, "ug_color", QColor(), {}},
        // rgblight takes the dialog's value as its brightness, in a request of its own.
        {"rgblight black", BACKLIGHT_RGBLIGHT, "rgblight_color", Qt::black,
         plus({req({0x07, 0x80, 0}), req({0x07, 0x83, 0, 0})}, RGBLIGHT_REREAD)},
        {"rgblight red", BACKLIGHT_RGBLIGHT, "rgblight_color", Qt::red,
         plus({req({0x07, 0x80, 255}), req({0x07, 0x83, 0, 255})}, RGBLIGHT_REREAD)},
        {"rgblight cancelled", BACKLIGHT_RGBLIGHT, "rgblight_color", QColor(), {}},
    };
    return cases;
}

}  // namespace

// boxes collects the text of every message box the uncaught-error hook would show, so a test can
// require that none appeared.
class TestRgbConfigurator : public QObject {
    Q_OBJECT

    QStringList boxes;

private slots:
    void init();
    void sections_per_keyboard_data();
    void sections_per_keyboard();
    void controls_send_data();
    void controls_send();
    void offered_effects_follow_the_keyboard();
    void effect_outside_the_offer_is_shown_not_replaced_data();
    void effect_outside_the_offer_is_shown_not_replaced();
    void rgblight_effect_toggles_colour_row();
    void brightness_limits_and_refresh_send_nothing();
    void color_dialog_data();
    void color_dialog();
    void save_sends_the_save_request_only();
    void slider_steps_are_sent_once_each_and_the_last_always();
};

// QtTest calls init before each test function and each data row, so boxes starts empty every time.
void TestRgbConfigurator::init()
{
    boxes.clear();
    UncaughtHook::set_box_function([this](const QString& t) { boxes << t; });
}

// One row per combination of lighting engine, controller, underglow and logo, with the section
// labels expected in display order; a row whose tab is not valid skips the label check.
void TestRgbConfigurator::sections_per_keyboard_data()
{
    QTest::addColumn<int>("lighting");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("underglow");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("labels");

    // lighting: 0 none, 1 qmk_backlight, 2 qmk_backlight_rgblight, 3 kelorgb
    const QStringList backlight = {"背光亮度", "背光呼吸"};
    const QStringList rgblight = {"底灯灯效", "底灯亮度", "底灯颜色"};
    const QStringList kelorgb = {"全局灯光设置", "灯光效果", "灯光颜色", "灯光亮度", "灯光速度"};
    const QStringList controller = {"  ", "灯光设置", "指示灯常亮", "轴灯开关", "底灯开关"};
    const QStringList underglow = {"  ",       "底灯灯光设置", "底灯效果",
                                   "底灯颜色", "底灯亮度",     "底灯速度"};
    QTest::newRow("backlight only") << 1 << "" << false << false << true << backlight;
    QTest::newRow("backlight and rgblight")
        << 2 << "" << false << false << true << backlight + rgblight;
    QTest::newRow("everything") << 3 << "advanced" << true << true << true
                                << kelorgb + controller + QStringList{"LOGO灯开关"} + underglow;
    QTest::newRow("no logo light")
        << 3 << "advanced" << false << false << true << kelorgb + controller;
    // The logo switch sits in the controller section, so without the advanced controller the logo
    // flag adds no label.
    QTest::newRow("logo without advanced control")
        << 3 << "base" << false << true << true << kelorgb;
    QTest::newRow("underglow engine alone") << 0 << "" << true << false << true << underglow;
    QTest::newRow("controller alone") << 0 << "advanced" << false << false << true << controller;
    QTest::newRow("no lighting") << 0 << "base" << false << true << false << QStringList();
}

void TestRgbConfigurator::sections_per_keyboard()
{
    QFETCH(int, lighting);
    QFETCH(QString, controller);
    QFETCH(bool, underglow);
    QFETCH(bool, logo);
    QFETCH(bool, valid);
    QFETCH(QStringList, labels);

    // Indexed by the lighting column, so 0 passes a null kind.
    const char* kinds[] = {nullptr, "qmk_backlight", "qmk_backlight_rgblight", "kelorgb"};
    const std::string ctl = controller.toStdString();
    // ctl outlives the use of board, keeping the pointer from c_str valid; an empty controller
    // becomes null.
    LightingBoard board{kinds[lighting], ctl.empty() ? nullptr : ctl.c_str(), underglow, false,
                        logo};
    Fixture f(lighting_config(board));
    QCOMPARE(f.editor->valid(), valid);
    if (valid)
        QCOMPARE(f.shown_labels(), labels);
    // The save button stays visible with its text even in the row whose tab is not valid.
    QVERIFY(f.editor->save_button->isVisible());
    QCOMPARE(f.editor->save_button->text(), QString("保存"));
    QVERIFY(f.requests().isEmpty());
}

void TestRgbConfigurator::controls_send_data()
{
    QTest::addColumn<int>("index");
    // Each row carries only the index into control_cases and is named after that case.
    for (size_t i = 0; i < control_cases().size(); ++i)
        QTest::newRow(control_cases()[i].name) << int(i);
}

void TestRgbConfigurator::controls_send()
{
    QFETCH(int, index);
    const ControlCase& c = control_cases()[size_t(index)];
    Fixture f(lighting_config(c.board));
    c.action(f);
    QCOMPARE(f.requests(), c.sent);
    // No uncaught error reached a message box during the action.
    QVERIFY(boxes.isEmpty());
}

// The per-key and underglow effect lists come from what the emulated FULL keyboard offers, unlike
// rgblight's fixed list of 37.
void TestRgbConfigurator::offered_effects_follow_the_keyboard()
{
    Fixture f(lighting_config(FULL));
    auto texts = [](QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    };
    QComboBox* effect = f.find<QComboBox>("kelorgb_effect");
    QCOMPARE(texts(effect), QStringList({"关闭", "Kelo控制", "彩虹循环", "彩虹涟漪响应 2"}));
    QCOMPARE(effect->currentText(), QString("彩虹循环"));
    QCOMPARE(texts(f.find<QComboBox>("ug_effect")), QStringList({"关闭", "单色呼吸", "循环呼吸"}));
    QCOMPARE(f.find<QComboBox>("ug_effect")->currentText(), QString("单色呼吸"));

    // Choosing by position sends the id of that entry.
    effect->setCurrentIndex(3);
    // Index 3 sends that entry's id, 40, which the emulated keyboard then reports as its mode.
    QCOMPARE(f.requests(), QList<QByteArray>({req({0x07, 0x41, 40, 0, 0x80, 10, 20, 30})}));
    QCOMPARE(f.emulated->lighting().rgb_mode, quint16(40));

    // The rgblight list is fixed.
    QCOMPARE(f.find<QComboBox>("rgblight_effect")->count(), 37);
}

// Mode 20 has a name but is not offered; 300 lies beyond the name table and shows as its number.
void TestRgbConfigurator::effect_outside_the_offer_is_shown_not_replaced_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("named effect not listed") << 20 << "彩虹螺旋";
    QTest::newRow("id beyond the table") << 300 << "未知灯效 (300)";
}

void TestRgbConfigurator::effect_outside_the_offer_is_shown_not_replaced()
{
    QFETCH(int, mode);
    QFETCH(QString, shown);
    EmulatedKeyboardConfig config = lighting_config(FULL);
    config.lighting.rgb_mode = quint16(mode);
    config.lighting.ug_mode = quint16(mode);
    Fixture f(config);
    QCOMPARE(f.find<QComboBox>("kelorgb_effect")->currentText(), shown);
    // Five entries: the four offered ones plus one added to show the current effect.
    QCOMPARE(f.find<QComboBox>("kelorgb_effect")->count(), 5);
    // Both ids lie beyond the underglow table.
    QCOMPARE(f.find<QComboBox>("ug_effect")->currentText(), QString("未知灯效 (%1)").arg(mode));

    // A refresh shows it again and sends nothing but its reads.
    f.editor->update_from_keyboard();
    // The refresh sends only its reads, and the unchanged rgb_mode shows the added entry was not
    // written back.
    QCOMPARE(f.requests(), FULL_REREAD);
    QCOMPARE(f.emulated->lighting().rgb_mode, quint16(mode));
}

// The rgblight colour row is shown only for some effects, and each index chosen writes the effect.
void TestRgbConfigurator::rgblight_effect_toggles_colour_row()
{
    Fixture f(lighting_config(BACKLIGHT_RGBLIGHT));
    QComboBox* effect = f.find<QComboBox>("rgblight_effect");
    QLabel* swatch = f.find<ClickableLabel>("rgblight_color");
    QVERIFY(swatch->isVisible());
    for (int i = 0; i < 37; ++i) {
        effect->setCurrentIndex(i);
        // Index 0 and indices 6 through 14 hide the swatch and its label; e.g. index 5 shows them,
        // 6 hides them and 15 shows them again.
        const bool colour = i != 0 && (i < 6 || i > 14);
        QCOMPARE(swatch->isVisible(), colour);
        QCOMPARE(f.shown_labels().contains("底灯颜色"), colour);
    }
    // Every choice wrote the effect.
    QCOMPARE(f.requests().size(), 37);
    // The last request carries the final index, 36.
    QCOMPARE(f.requests().last(), req({0x07, 0x81, 36}));

    // An index the table lacks: no selection, nothing written back.
    EmulatedKeyboardConfig config = lighting_config(BACKLIGHT_RGBLIGHT);
    // 37 is one past the last index of the fixed list.
    config.lighting.rgblight_effect = 37;
    Fixture g(config);
    QCOMPARE(g.find<QComboBox>("rgblight_effect")->currentIndex(), -1);
    g.editor->update_from_keyboard();
    QCOMPARE(g.requests(), RGBLIGHT_REREAD);
}

// Starting widget values come from the emulated lighting, and a refresh after outside changes only
// reads.
void TestRgbConfigurator::brightness_limits_and_refresh_send_nothing()
{
    Fixture f(lighting_config(FULL));
    QSlider* key = f.find<QSlider>("kelorgb_brightness");
    QSlider* ug = f.find<QSlider>("ug_brightness");
    // The two brightness sliders stop at different maxima, 180 and 170, while speed spans the full
    // byte.
    QCOMPARE(key->maximum(), 180);
    QCOMPARE(key->value(), 30);
    QCOMPARE(ug->maximum(), 170);
    QCOMPARE(ug->value(), 60);
    QCOMPARE(f.find<QSlider>("kelorgb_speed")->value(), 0x80);
    QCOMPARE(f.find<QSlider>("kelorgb_speed")->maximum(), 255);
    QVERIFY(f.find<QCheckBox>("key_rgb")->isChecked());
    QVERIFY(!f.find<QCheckBox>("indicator_override")->isChecked());
    // The swatch shows its colour through the style sheet; its text is a single space.
    QCOMPARE(f.find<ClickableLabel>("kelorgb_color")->text(), QString(" "));
    // The swatch shows hue and saturation at full value, never the brightness.
    QCOMPARE(f.find<ClickableLabel>("kelorgb_color")->styleSheet(),
             QString("QWidget { background-color: %1}")
                 .arg(QColor::fromHsvF(10 / 255.0, 20 / 255.0, 1.0).name()));

    // The keyboard changed behind the tab's back: a refresh shows it and only reads.
    f.keyboard()->set_kelorgb_mode(1);
    f.keyboard()->set_key_rgb(0);
    // clear drops the log so only the refresh's requests are compared.
    f.clear();
    f.editor->update_from_keyboard();
    QCOMPARE(f.requests(), FULL_REREAD);
    QCOMPARE(f.find<QComboBox>("kelorgb_effect")->currentText(), QString("Kelo控制"));
    QVERIFY(!f.find<QCheckBox>("key_rgb")->isChecked());
}

void TestRgbConfigurator::color_dialog_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < color_cases().size(); ++i)
        QTest::newRow(color_cases()[i].name) << int(i);
}

// Each row presets the dialog's answer, clicks the swatch, and checks that exactly one colour
// dialog was recorded.
void TestRgbConfigurator::color_dialog()
{
    QFETCH(int, index);
    const ColorCase& c = color_cases()[size_t(index)];
    Fixture f(lighting_config(c.board));
    ClickableLabel* swatch = f.find<ClickableLabel>(c.swatch);
    const QString before = swatch->styleSheet();
    const EmulatedLighting lighting = f.emulated->lighting();
    Dialogs::set_next_color(c.answer);
    QTest::mouseClick(swatch, Qt::LeftButton);

    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown()[0].kind, Dialogs::Kind::Color);
    // The dialog opens on the colour the swatch shows.
    QVERIFY(before.endsWith(Dialogs::shown()[0].text + "}"));
    QCOMPARE(f.requests(), c.sent);
    // A cancelled dialog leaves the style sheet and the whole emulated lighting state as they
    // were.
    if (!c.answer.isValid()) {
        QCOMPARE(swatch->styleSheet(), before);
        QVERIFY(f.emulated->lighting() == lighting);
    } else {
        // An accepted colour is shown by its own name, whatever brightness the keyboard keeps.
        QCOMPARE(swatch->styleSheet(),
                 QString("QWidget { background-color: %1}").arg(c.answer.name()));
    }
}

void TestRgbConfigurator::save_sends_the_save_request_only()
{
    // On both boards a click on save sends one request and nothing else.
    for (const LightingBoard& board : {BACKLIGHT_RGBLIGHT, FULL}) {
        Fixture f(lighting_config(board));
        QTest::mouseClick(f.editor->save_button, Qt::LeftButton);
        QCOMPARE(f.requests(), QList<QByteArray>({req({0x09})}));
    }
    // A slider step not sent yet goes out before the save, so the save keeps it.
    Fixture f(lighting_config(FULL));
    // The step is still pending when save is clicked; it goes out first, so the saved state holds
    // speed 3, and settling afterwards adds nothing because the pending step was used up.
    f.find<QSlider>("kelorgb_speed")->setValue(3);
    f.editor->save_button->click();
    QCOMPARE(f.requests(),
             QList<QByteArray>({req({0x07, 0x41, 13, 0, 3, 10, 20, 30}), req({0x09})}));
    QCOMPARE(f.emulated->saved_lighting().rgb_speed, quint8(3));
    Fixture::settle();
    QCOMPARE(f.requests().size(), 2);
}

void TestRgbConfigurator::slider_steps_are_sent_once_each_and_the_last_always()
{
    Fixture f(lighting_config(BACKLIGHT_RGBLIGHT));
    QSlider* slider = f.find<QSlider>("rgblight_brightness");
    slider->setFocus();
    // Steps one at a time: each is written and followed by a re-read.
    QTest::keyClick(slider, Qt::Key_Right);
    Fixture::settle();
    QTest::keyClick(slider, Qt::Key_Right);
    Fixture::settle();
    QCOMPARE(f.requests(), plus(plus({req({0x07, 0x80, 0x31})}, RGBLIGHT_REREAD),
                                plus({req({0x07, 0x80, 0x32})}, RGBLIGHT_REREAD)));
    QCOMPARE(slider->value(), 0x32);

    // Steps that pile up while the keyboard is busy: only the newest goes out.
    f.clear();
    // Forty-one values are set without settling, and only the last, 140, is written, followed by
    // one re-read.
    for (int v = 100; v <= 140; ++v)
        slider->setValue(v);
    Fixture::settle();
    QCOMPARE(f.requests(), plus({req({0x07, 0x80, 140})}, RGBLIGHT_REREAD));
    QCOMPARE(f.emulated->lighting().rgblight_brightness, quint8(140));
}

KELO_GUI_TEST_MAIN(TestRgbConfigurator)

#include "test_rgb_configurator.moc"
