#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QtTest>

#include <cmath>
#include <memory>

#include "core/keycodes/keycodes.h"
#include "core/keycodes/keymap/keymap_tables.h"
#include "core/kle/kle_serial.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/keycode_pictures.h"
#include "gui/widgets/keycode_search_results.h"
#include "gui/widgets/square_button.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "gui/widgets/themes.h"

namespace {

KeyboardKeycodeInfo plain_keyboard()
{
    KeyboardKeycodeInfo info;
    info.layers = 4;
    return info;
}

KeyboardKeycodeInfo full_keyboard()
{
    KeyboardKeycodeInfo info;
    info.layers = 4;
    info.macro_count = 3;
    info.tap_dance_count = 4;
    info.midi = "basic";
    info.lighting_qmk_backlight = true;
    return info;
}

QStringList tab_titles(const QTabWidget& tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs.count(); ++i)
        titles << tabs.tabText(i);
    return titles;
}

Tab* find_tab(const FilteredTabbedKeycodes& picker, const QString& title)
{
    for (Tab* tab : picker.all_tabs()) {
        if (tab->title() == title)
            return tab;
    }
    return nullptr;
}

SquareButton* find_button(const QList<SquareButton*>& buttons, const QString& qmk_id)
{
    for (SquareButton* btn : buttons) {
        if (btn->keycode() && btn->keycode()->qmk_id() == qmk_id)
            return btn;
    }
    return nullptr;
}

QSet<int> codes_of(const QList<SquareButton*>& buttons)
{
    QSet<int> codes;
    for (SquareButton* btn : buttons)
        codes.insert(btn->keycode()->code());
    return codes;
}

QSet<int> codes_of(std::initializer_list<const KeycodeGroup*> groups)
{
    QSet<int> codes;
    for (const KeycodeGroup* group : groups)
        for (Keycode* kc : *group)
            codes.insert(kc->code());
    return codes;
}

// A key chooser stand-in that records what the tray asks of it.
class FakeTarget : public QObject, public KeycodeTrayTarget {
public:
    void on_keycode_changed(int code) override { codes.append(code); }
    void on_anykey() override { ++anykeys; }
    void deselect() override { ++deselects; }

    QList<int> codes;
    int anykeys = 0;
    int deselects = 0;
};

// Types text as key presses, one character each (an input method delivers Chinese the
// same way: a key event carrying the text).
void type(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

}  // namespace

class TestTabbedKeycodes : public QObject {
    Q_OBJECT

private slots:
    // Must run first: the catalogue is process-wide and no keyboard has been loaded yet.
    void tabs_before_first_keyboard();

    void tabs_follow_keyboard_features_data();
    void tabs_follow_keyboard_features();
    void basic_only_filter();
    void recreate_keeps_current_tab();

    void pictures_are_complete_data();
    void pictures_are_complete();
    void picture_alternatives_cover_plain_list_data();
    void picture_alternatives_cover_plain_list();
    void picture_grid_uses_quarter_units();

    void picture_choice_by_width();
    void picture_width_without_buttons_data();
    void picture_width_without_buttons();
    void pickers_build_only_what_is_shown();
    void resizing_a_shown_picker_switches_pictures();
    void page_wider_than_its_window_chooses_once_laid_out();

    void clicks_emit_codes();
    void relabel_doubles_ampersands_and_follows_language();

    void search_shows_hits_of_every_tab();
    void search_follows_filter_and_catalogue();
    void focus_makes_the_hits_page_ahead();
    void keyboard_focus_is_framed_in_every_theme_data();
    void keyboard_focus_is_framed_in_every_theme();

    void tray_deselects_its_previous_target();
    void tray_drops_a_destroyed_target();
    void tab_widget_with_keycodes_closes_tray();

    void square_button_size();
    void flow_layout_wraps();

    void cleanup() { KeycodeDisplay::set_keymap_override(keymap_qwerty()); }
};

void TestTabbedKeycodes::tabs_before_first_keyboard()
{
    FilteredTabbedKeycodes picker;
    QCOMPARE(tab_titles(picker),
             QStringList({"基础键", "ISO/JIS", "QMK功能", "媒体鼠标键", "轮盘", "ZQ新增键"}));
}

void TestTabbedKeycodes::tabs_follow_keyboard_features_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("plain: macro tab from dynamic-macro keys, no MIDI, no lighting")
        << 0
        << QStringList({"基础键", "ISO/JIS", "切层键", "QMK功能", "媒体鼠标键", "轮盘", "宏功能",
                        "自定义", "ZQ新增键"});
    QTest::newRow("every feature")
        << 1
        << QStringList({"基础键", "ISO/JIS", "切层键", "QMK功能", "灯光键", "媒体鼠标键", "MIDI",
                        "轮盘", "宏功能", "按键复用", "自定义", "ZQ新增键"});
    QTest::newRow("vendor indicators alone give the lighting tab")
        << 2
        << QStringList({"基础键", "ISO/JIS", "切层键", "QMK功能", "灯光键", "媒体鼠标键", "轮盘",
                        "宏功能", "自定义", "ZQ新增键"});
}

void TestTabbedKeycodes::tabs_follow_keyboard_features()
{
    QFETCH(int, kind);
    QFETCH(QStringList, titles);

    KeyboardKeycodeInfo info = plain_keyboard();
    if (kind == 1)
        info = full_keyboard();
    if (kind == 2)
        info.rgb_indicators = "base";

    TabbedKeycodes picker;
    recreate_keyboard_keycodes(info);
    picker.recreate_keycode_buttons();
    QCOMPARE(tab_titles(*picker.all_keycodes()), titles);
    // Only the basic, ISO and media tabs have codes below 256.
    QCOMPARE(tab_titles(*picker.basic_keycodes()),
             QStringList({"基础键", "ISO/JIS", "媒体鼠标键"}));
}

void TestTabbedKeycodes::basic_only_filter()
{
    recreate_keyboard_keycodes(full_keyboard());
    TabbedKeycodes picker;
    QVERIFY(!picker.all_keycodes()->isHidden());
    QVERIFY(picker.basic_keycodes()->isHidden());

    picker.set_keycode_filter(keycode_filter_masked);
    QVERIFY(picker.all_keycodes()->isHidden());
    QVERIFY(!picker.basic_keycodes()->isHidden());
    picker.set_keycode_filter(nullptr);
    QVERIFY(!picker.all_keycodes()->isHidden());
    QVERIFY(picker.basic_keycodes()->isHidden());

    FilteredTabbedKeycodes* basic = picker.basic_keycodes();
    Tab* tab = find_tab(*basic, "基础键");
    QVERIFY(tab);
    AlternativeDisplay* widest = tab->alternatives().first();
    // The picture stays whole and the any-key button stays; only KC_NO and KC_TRNS flow.
    QCOMPARE(widest->picture()->buttons().size(), 106);
    QCOMPARE(widest->prefix_buttons().size(), 1);
    QCOMPARE(widest->prefix_buttons().first()->text(), QString("万能键"));
    QCOMPARE(codes_of(widest->keycode_buttons()), QSet<int>({0x0000, 0x0001}));
    QCOMPARE(codes_of(tab->alternatives().last()->keycode_buttons()),
             codes_of({&KEYCODES_SPECIAL, &KEYCODES_BASIC}));

    Tab* media = find_tab(*basic, "媒体鼠标键");
    const QList<SquareButton*> media_buttons = media->alternatives().first()->keycode_buttons();
    QVERIFY(!media_buttons.isEmpty());
    for (SquareButton* btn : media_buttons)
        QVERIFY(btn->keycode()->code() < 256);
    QVERIFY(media_buttons.size() < static_cast<int>(KEYCODES_MEDIA.size()));
}

void TestTabbedKeycodes::recreate_keeps_current_tab()
{
    KeyboardKeycodeInfo with_lights = full_keyboard();
    KeyboardKeycodeInfo without = plain_keyboard();
    recreate_keyboard_keycodes(with_lights);
    FilteredTabbedKeycodes picker;
    picker.setCurrentIndex(tab_titles(picker).indexOf("宏功能"));
    const int before = picker.currentIndex();

    // Tabs before it disappear, so its index moves; it must stay current all the same.
    recreate_keyboard_keycodes(without);
    picker.recreate_keycode_buttons();
    QVERIFY(picker.currentIndex() != before);
    QCOMPARE(picker.tabText(picker.currentIndex()), QString("宏功能"));
    // The per-keyboard lists show the new keyboard's keys: no macros, the five dynamic ones.
    Tab* macros = find_tab(picker, "宏功能");
    QCOMPARE(macros->alternatives().first()->keycode_buttons().size(), 5);

    // Back on the first keyboard, a tab after the returning ones stays current too.
    picker.setCurrentIndex(tab_titles(picker).indexOf("自定义"));
    recreate_keyboard_keycodes(with_lights);
    picker.recreate_keycode_buttons();
    QCOMPARE(picker.tabText(picker.currentIndex()), QString("自定义"));
    QCOMPARE(macros->alternatives().first()->keycode_buttons().size(), 3 + 5);
    // The returning tabs are back in their places.
    FilteredTabbedKeycodes fresh;
    QCOMPARE(tab_titles(picker), tab_titles(fresh));

    // A current tab that vanishes leaves an existing tab current.
    picker.setCurrentIndex(tab_titles(picker).indexOf("MIDI"));
    recreate_keyboard_keycodes(without);
    picker.recreate_keycode_buttons();
    QVERIFY(picker.currentIndex() >= 0);
    QVERIFY(!tab_titles(picker).contains("MIDI"));
}

void TestTabbedKeycodes::pictures_are_complete_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("keys");
    QTest::newRow("ansi_100") << "ansi_100" << 106;
    QTest::newRow("ansi_80") << "ansi_80" << 87;
    QTest::newRow("ansi_70") << "ansi_70" << 74;
    QTest::newRow("iso_100") << "iso_100" << 112;
    QTest::newRow("iso_80") << "iso_80" << 93;
    QTest::newRow("iso_70") << "iso_70" << 80;
    QTest::newRow("mods") << "mods" << 62;
    QTest::newRow("mods_narrow") << "mods_narrow" << 62;
}

void TestTabbedKeycodes::pictures_are_complete()
{
    QFETCH(QString, name);
    QFETCH(int, keys);
    const KleKeyboard kb = Serial::deserialize(keycode_picture(name));
    QCOMPARE(kb.keys.size(), keys);
    QSet<QString> names;
    for (const Key& key : kb.keys) {
        const QString id = key.label(0);
        QVERIFY2(Keycode::find_by_qmk_id(id), qPrintable(name + ": unknown legend " + id));
        names.insert(id);
    }
    QCOMPARE(names.size(), keys);
    // Every key of the picture becomes a button.
    DisplayKeyboard picture(keycode_picture(name));
    QCOMPARE(picture.buttons().size(), keys);
}

void TestTabbedKeycodes::picture_alternatives_cover_plain_list_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("basic") << "基础键";
    QTest::newRow("qmk") << "QMK功能";
}

void TestTabbedKeycodes::picture_alternatives_cover_plain_list()
{
    // Picture keys plus flow buttons offer exactly what the plain list offers.
    QFETCH(QString, title);
    FilteredTabbedKeycodes picker;
    Tab* tab = find_tab(picker, title);
    const QSet<int> plain = codes_of(tab->alternatives().last()->keycode_buttons());
    for (int i = 0; i + 1 < tab->alternatives().size(); ++i) {
        AlternativeDisplay* alt = tab->alternatives()[i];
        const QSet<int> offered =
            codes_of(alt->picture()->buttons()) + codes_of(alt->keycode_buttons());
        QCOMPARE(offered, plain);
        QVERIFY(!codes_of(alt->picture()->buttons()).intersects(codes_of(alt->keycode_buttons())));
    }
    // The ISO pictures carry the whole ISO/JIS group between picture and flow.
    Tab* iso = find_tab(picker, "ISO/JIS");
    for (int i = 0; i + 1 < iso->alternatives().size(); ++i) {
        AlternativeDisplay* alt = iso->alternatives()[i];
        const QSet<int> offered =
            codes_of(alt->picture()->buttons()) + codes_of(alt->keycode_buttons());
        QVERIFY(offered.contains(codes_of({&KEYCODES_ISO})));
    }
}

void TestTabbedKeycodes::picture_grid_uses_quarter_units()
{
    DisplayKeyboard picture(keycode_picture("iso_100"));
    auto* grid = qobject_cast<QGridLayout*>(picture.layout());
    QVERIFY(grid);
    auto cell = [&](const QString& id) {
        SquareButton* btn = find_button(picture.buttons(), id);
        int row, col, rows, cols;
        grid->getItemPosition(grid->indexOf(btn), &row, &col, &rows, &cols);
        return QVector<int>({row, col, rows, cols});
    };
    QCOMPARE(cell("KC_ESCAPE"), QVector<int>({0, 0, 4, 4}));
    // Row 2 is 0.25 further down; the ISO enter is 1.25 wide and 2 high at x 13.75.
    QCOMPARE(cell("KC_GRAVE"), QVector<int>({5, 0, 4, 4}));
    QCOMPARE(cell("KC_ENTER"), QVector<int>({9, 55, 8, 5}));
    QCOMPARE(cell("KC_KP_0"), QVector<int>({21, 74, 4, 8}));
    QCOMPARE(picture.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
}

void TestTabbedKeycodes::picture_choice_by_width()
{
    FilteredTabbedKeycodes picker;
    for (const QString& title : {QString("基础键"), QString("QMK功能")}) {
        Tab* tab = find_tab(picker, title);
        const QList<AlternativeDisplay*> alts = tab->alternatives();
        const int bar = tab->verticalScrollBar()->sizeHint().width();
        QVector<int> needed;
        for (AlternativeDisplay* alt : alts)
            needed << (alt->picture() ? alt->picture()->sizeHint().width() : 0);
        for (int i = 0; i + 1 < needed.size(); ++i)
            QVERIFY2(needed[i] > needed[i + 1], qPrintable(title));

        // Narrower than one button: the page's layout is still to come, nothing is shown.
        const int side = int(std::lround(tab->fontMetrics().height() * KEYCODE_BTN_RATIO));
        tab->select_alternative(bar + side - 1);
        QCOMPARE(tab->current_alternative(), nullptr);

        for (int i = 0; i < alts.size(); ++i) {
            // Just wider than needed wins; exactly as wide falls to the next one.
            tab->select_alternative(std::max(needed[i] + 1, side) + bar);
            QCOMPARE(tab->current_alternative(), alts[i]);
            int visible = 0;
            for (AlternativeDisplay* alt : alts)
                visible += alt->isHidden() ? 0 : 1;
            QCOMPARE(visible, 1);
            if (i + 1 < alts.size()) {
                tab->select_alternative(needed[i] + bar);
                QCOMPARE(tab->current_alternative(), alts[i + 1]);
            }
        }
    }
}

void TestTabbedKeycodes::page_wider_than_its_window_chooses_once_laid_out()
{
    // As in the window's first layout: the page is given more than the window has.
    QWidget window;
    window.resize(200, 300);
    auto* tab = new SimpleTab("媒体鼠标键", KEYCODES_MEDIA, &window);
    tab->setGeometry(0, 0, 600, 300);
    window.show();
    QVERIFY(tab->isVisible());
    QCOMPARE(tab->current_alternative(), nullptr);
    QVERIFY(!tab->alternatives().first()->is_built());
    // Nothing resizes it again: the choice still comes, for the width it has.
    QTRY_COMPARE(tab->current_alternative(), tab->alternatives().first());
    QVERIFY(tab->alternatives().first()->is_built());
}

void TestTabbedKeycodes::picture_width_without_buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("point_size");
    for (const QString& name : keycode_picture_names()) {
        QTest::newRow(qPrintable(name + " default font")) << name << 0;
        QTest::newRow(qPrintable(name + " 15pt")) << name << 15;
    }
}

void TestTabbedKeycodes::picture_width_without_buttons()
{
    // The width a picture asks for, worked out before any button exists, is the one the
    // built picture asks for: pictures are chosen by it before they are built.
    QFETCH(QString, name);
    QFETCH(int, point_size);
    QWidget host;
    if (point_size > 0) {
        QFont f = host.font();
        f.setPointSize(point_size);
        host.setFont(f);
    }
    auto* picture = new DisplayKeyboard(keycode_picture(name), &host);
    const int side = picture->buttons().first()->sizeHint().width();
    QCOMPARE(side, int(std::lround(host.fontMetrics().height() * KEYCODE_BTN_RATIO)));
    QCOMPARE(keycode_picture_width(name, side), picture->sizeHint().width());
}

void TestTabbedKeycodes::pickers_build_only_what_is_shown()
{
    recreate_keyboard_keycodes(full_keyboard());
    TabbedKeycodes picker;
    // Nothing is made before the picker is first shown (the tray may never be opened).
    QVERIFY(!picker.has_tab_sets());
    QVERIFY(picker.findChildren<SquareButton*>().isEmpty());

    picker.resize(800, 600);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QVERIFY(picker.has_tab_sets());
    FilteredTabbedKeycodes* all = picker.all_keycodes();
    Tab* basic = find_tab(*all, "基础键");
    Tab* media = find_tab(*all, "媒体鼠标键");
    QCOMPARE(all->currentWidget(), basic);
    QTRY_VERIFY(basic->current_alternative() && basic->current_alternative()->is_built());
    // Pictures that do not fit, pages not shown and the hidden basic-only set stay empty.
    int built = 0;
    for (AlternativeDisplay* alt : basic->alternatives())
        built += alt->is_built() ? 1 : 0;
    QCOMPARE(built, 1);
    QVERIFY(!media->alternatives().first()->is_built());
    for (Tab* tab : picker.basic_keycodes()->all_tabs())
        for (AlternativeDisplay* alt : tab->alternatives())
            QVERIFY(!alt->is_built());

    // A page gets its buttons when it is first shown, shown at once; of a page with
    // pictures only the alternative that fits is made.
    Tab* iso = find_tab(*all, "ISO/JIS");
    all->setCurrentWidget(iso);
    built = 0;
    for (AlternativeDisplay* alt : iso->alternatives())
        built += alt->is_built() ? 1 : 0;
    QCOMPARE(built, 1);
    QVERIFY(iso->current_alternative()->is_built());
    all->setCurrentWidget(media);
    AlternativeDisplay* shown = media->alternatives().first();
    QVERIFY(shown->is_built());
    const QList<SquareButton*> buttons = shown->keycode_buttons();
    QCOMPARE(codes_of(buttons), codes_of({&KEYCODES_MEDIA}));
    QVERIFY(buttons.first()->isVisible());

    // A rebuild while a per-keyboard page is off screen drops its old buttons at once;
    // the page comes back with the new keyboard's codes.
    Tab* macros = find_tab(*all, "宏功能");
    all->setCurrentWidget(macros);
    QVERIFY(macros->alternatives().first()->is_built());
    all->setCurrentWidget(media);
    KeyboardKeycodeInfo fewer = full_keyboard();
    fewer.macro_count = 1;
    recreate_keyboard_keycodes(fewer);
    picker.recreate_keycode_buttons();
    QCOMPARE(all->currentWidget(), media);
    all->setCurrentWidget(macros);
    QCOMPARE(codes_of(macros->alternatives().first()->keycode_buttons()),
             codes_of({&KEYCODES_MACRO}));
    recreate_keyboard_keycodes(plain_keyboard());
}

void TestTabbedKeycodes::resizing_a_shown_picker_switches_pictures()
{
    FilteredTabbedKeycodes picker;
    Tab* tab = find_tab(picker, "基础键");
    picker.setCurrentWidget(tab);
    const int wide = tab->alternatives()[0]->required_width();
    const int narrow = tab->alternatives()[2]->required_width();
    picker.resize(wide + 300, 900);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QTRY_COMPARE(tab->current_alternative(), tab->alternatives()[0]);
    picker.resize(narrow + 60, 900);
    QTRY_COMPARE(tab->current_alternative(), tab->alternatives()[2]);
    picker.resize(300, 900);
    QTRY_COMPARE(tab->current_alternative(), tab->alternatives()[3]);
}

void TestTabbedKeycodes::clicks_emit_codes()
{
    recreate_keyboard_keycodes(full_keyboard());
    TabbedKeycodes picker;
    picker.resize(600, 700);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy codes(&picker, &TabbedKeycodes::keycode_changed);
    QSignalSpy anykeys(&picker, &TabbedKeycodes::anykey);
    FilteredTabbedKeycodes* all = picker.all_keycodes();

    Tab* zuhe = find_tab(*all, "ZQ新增键");
    all->setCurrentWidget(zuhe);
    SquareButton* up = find_button(zuhe->current_alternative()->keycode_buttons(), "LAYERS_UP");
    QVERIFY(up);
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes.takeFirst().at(0).toInt(), 0x7ACD);

    // The any-key button asks for a typed keycode instead of emitting one.
    Tab* basic = find_tab(*all, "基础键");
    all->setCurrentWidget(basic);
    QTest::mouseClick(basic->current_alternative()->prefix_buttons().first(), Qt::LeftButton);
    QCOMPARE(anykeys.size(), 1);
    QCOMPARE(codes.size(), 0);

    // A masked picture key gives its outer code with an empty inner byte.
    Tab* qmk = find_tab(*all, "QMK功能");
    SquareButton* lsft = find_button(qmk->alternatives().first()->picture()->buttons(), "LSFT(kc)");
    QVERIFY(lsft);
    emit lsft->clicked();
    QCOMPARE(codes.takeFirst().at(0).toInt(), 0x0200);

    // The basic-only set forwards too.
    picker.set_keycode_filter(keycode_filter_masked);
    Tab* iso = find_tab(*picker.basic_keycodes(), "ISO/JIS");
    picker.basic_keycodes()->setCurrentWidget(iso);
    SquareButton* lang1 = find_button(iso->alternatives().last()->keycode_buttons(), "KC_LANG1");
    QVERIFY(lang1);
    emit lang1->clicked();
    QCOMPARE(codes.takeFirst().at(0).toInt(), 0x90);
}

void TestTabbedKeycodes::relabel_doubles_ampersands_and_follows_language()
{
    FilteredTabbedKeycodes picker;
    Tab* basic = find_tab(picker, "基础键");
    AlternativeDisplay* widest = basic->alternatives().first();
    SquareButton* seven = find_button(widest->picture()->buttons(), "KC_7");
    SquareButton* ampr = find_button(widest->keycode_buttons(), "KC_AMPR");
    SquareButton* z = find_button(widest->picture()->buttons(), "KC_Z");
    QVERIFY(seven && ampr && z);
    QCOMPARE(seven->text(), QString("&&\n7"));
    QCOMPARE(ampr->text(), QString("&&"));
    QCOMPARE(z->text(), QString("Z"));
    // A plain label carries no sheet (an empty rule set looks the same).
    QCOMPARE(z->styleSheet(), QString());

    // A language change relabels every picture and flow button, with the link colour.
    KeycodeDisplay::set_keymap_override(keymap_german());
    QCOMPARE(z->text(), QString("Y"));
    QVERIFY(z->styleSheet().contains("rgba("));
    SquareButton* six = find_button(widest->picture()->buttons(), "KC_6");
    QCOMPARE(six->text(), QString("&&\n6"));
    SquareButton* narrow_z = find_button(basic->alternatives().last()->keycode_buttons(), "KC_Z");
    QCOMPARE(narrow_z->text(), QString("Y"));

    KeycodeDisplay::set_keymap_override(keymap_qwerty());
    QCOMPARE(z->text(), QString("Z"));
    QCOMPARE(z->styleSheet(), QString());

    // Buttons made by a later rebuild carry the current language at once.
    KeycodeDisplay::set_keymap_override(keymap_german());
    picker.recreate_keycode_buttons();
    narrow_z = find_button(basic->alternatives().last()->keycode_buttons(), "KC_Z");
    QCOMPARE(narrow_z->text(), QString("Y"));
}

void TestTabbedKeycodes::tray_deselects_its_previous_target()
{
    TabbedKeycodes tray;
    tray.make_tray();
    tray.hide();
    QCOMPARE(TabbedKeycodes::tray(), &tray);
    FakeTarget first, second;

    TabbedKeycodes::open_tray(&first);
    QVERIFY(!tray.isHidden());
    QCOMPARE(tray.target(), &first);
    QVERIFY(!tray.all_keycodes()->isHidden());

    // Reopening for the same chooser keeps it; a new chooser deselects the old one.
    TabbedKeycodes::open_tray(&first, keycode_filter_masked);
    QCOMPARE(first.deselects, 0);
    QVERIFY(!tray.basic_keycodes()->isHidden());
    TabbedKeycodes::open_tray(&second);
    QCOMPARE(first.deselects, 1);
    QCOMPARE(second.deselects, 0);
    QCOMPARE(tray.target(), &second);
    QVERIFY(!tray.all_keycodes()->isHidden());

    // A search in the tray serves the current target too.
    tray.search_field()->setText("0x04");
    QTest::keyClick(tray.search_field(), Qt::Key_Return);
    QCOMPARE(second.codes, QList<int>({0x04}));
    second.codes.clear();

    // Codes and the any-key request go to the current target only.
    emit tray.all_keycodes()->keycode_changed(0x04);
    emit tray.all_keycodes()->anykey();
    QCOMPARE(second.codes, QList<int>({0x04}));
    QCOMPARE(second.anykeys, 1);
    QVERIFY(first.codes.isEmpty());

    TabbedKeycodes::close_tray();
    QCOMPARE(second.deselects, 1);
    QCOMPARE(tray.target(), nullptr);
    QVERIFY(tray.isHidden());
    QVERIFY(tray.search_field()->text().isEmpty());
    emit tray.all_keycodes()->keycode_changed(0x05);
    QCOMPARE(second.codes, QList<int>({0x04}));
    TabbedKeycodes::close_tray();
    QCOMPARE(second.deselects, 1);
}

void TestTabbedKeycodes::tray_drops_a_destroyed_target()
{
    TabbedKeycodes tray;
    tray.make_tray();
    auto target = std::make_unique<FakeTarget>();
    TabbedKeycodes::open_tray(target.get());
    target.reset();
    QCOMPARE(tray.target(), nullptr);
    emit tray.all_keycodes()->keycode_changed(0x04);
    TabbedKeycodes::close_tray();
    FakeTarget other;
    TabbedKeycodes::open_tray(&other);
    QCOMPARE(tray.target(), &other);
}

void TestTabbedKeycodes::tab_widget_with_keycodes_closes_tray()
{
    TabbedKeycodes tray;
    tray.make_tray();
    TabWidgetWithKeycodes tabs;
    tabs.addTab(new QWidget, "1");
    tabs.addTab(new QWidget, "2");
    tabs.resize(300, 200);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    FakeTarget target;

    TabbedKeycodes::open_tray(&target);
    tabs.setCurrentIndex(1);
    QCOMPARE(target.deselects, 1);
    QVERIFY(tray.isHidden());

    TabbedKeycodes::open_tray(&target);
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, QPoint(150, 150));
    QCOMPARE(target.deselects, 2);
    QCOMPARE(tray.target(), nullptr);
}

void TestTabbedKeycodes::square_button_size()
{
    SquareButton btn("M");
    const int h = btn.fontMetrics().height();
    QCOMPARE(btn.sizeHint(), QSize(qRound(h * 1.2), qRound(h * 1.2)));
    btn.setRelSize(3.5);
    QCOMPARE(btn.sizeHint().width(), qRound(h * 3.5));
    QCOMPARE(btn.sizeHint().height(), btn.sizeHint().width());
}

void TestTabbedKeycodes::flow_layout_wraps()
{
    QWidget host;
    auto* flow = new FlowLayout(&host);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(4);
    QList<SquareButton*> buttons;
    for (int i = 0; i < 5; ++i) {
        auto* btn = new SquareButton(QString::number(i), &host);
        btn->setRelSize(2);
        flow->addWidget(btn);
        buttons << btn;
    }
    const int side = buttons[0]->sizeHint().width();
    QVERIFY(flow->hasHeightForWidth());
    QCOMPARE(flow->expandingDirections(), Qt::Orientations());

    // Find the gap from a wide layout: one line.
    flow->setGeometry(QRect(0, 0, 10000, 100));
    const int step = buttons[1]->x() - buttons[0]->x();
    QVERIFY(step >= side + 4);
    QCOMPARE(buttons[4]->y(), 0);
    QCOMPARE(flow->heightForWidth(10000), side);

    // Exactly two fit (the trailing gap does not count): three lines.
    const int two = step + side;
    flow->setGeometry(QRect(0, 0, two, 100));
    QCOMPARE(buttons[1]->y(), 0);
    QCOMPARE(buttons[2]->x(), 0);
    QVERIFY(buttons[2]->y() > 0);
    QCOMPARE(buttons[4]->y(), 2 * buttons[2]->y());
    QCOMPARE(flow->heightForWidth(two), 2 * buttons[2]->y() + side);
    // One pixel less: one per line. Narrower than any item: still one per line.
    QCOMPARE(flow->heightForWidth(two - 1), 4 * buttons[2]->y() + side);
    QCOMPARE(flow->heightForWidth(1), 4 * buttons[2]->y() + side);
}

void TestTabbedKeycodes::search_shows_hits_of_every_tab()
{
    recreate_keyboard_keycodes(full_keyboard());
    TabbedKeycodes picker;
    picker.resize(800, 400);
    picker.show();
    QSignalSpy picked(&picker, &TabbedKeycodes::keycode_changed);
    QLineEdit* field = picker.search_field();

    // Media keys, found by their Chinese description, in place of the tabs.
    type(field, "音量");
    KeycodeSearchResults* results = picker.search_results();
    QVERIFY(results && results->isVisible());
    QVERIFY(!picker.all_keycodes()->isVisible());
    const QList<SquareButton*> hits = results->hit_buttons();
    QVERIFY(find_button(hits, "KC_VOLU") && find_button(hits, "KC_VOLD"));
    for (SquareButton* btn : hits) {
        QVERIFY(btn->isVisible());
        QVERIFY(codes_of({&KEYCODES_MEDIA}).contains(btn->keycode()->code()));
    }
    QCOMPARE(find_button(hits, "KC_VOLU")->text(), QString("音量+"));
    QCOMPARE(results->status(), QString("找到 %1 个键码").arg(hits.size()));

    // Hits of other tabs, and a click on one.
    field->clear();
    QTest::keyClicks(field, "TD(");
    QCOMPARE(codes_of(results->hit_buttons()), codes_of({&KEYCODES_TAP_DANCE}));
    results->hit_buttons().at(1)->click();
    QCOMPARE(picked.takeLast().at(0).toInt(), KEYCODES_TAP_DANCE.list().at(1)->code());

    // Enter picks the first hit and leaves the text selected for the next word.
    field->clear();
    QTest::keyClicks(field, "0x7C");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(picked.takeLast().at(0).toInt(), 0x7C);
    QCOMPARE(field->selectedText(), QString("0x7C"));

    // Escape clears the field and brings the tabs back.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(field->text().isEmpty());
    QVERIFY(!results->isVisible());
    QVERIFY(picker.all_keycodes()->isVisible());
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(picked.isEmpty());
}

void TestTabbedKeycodes::search_follows_filter_and_catalogue()
{
    recreate_keyboard_keycodes(full_keyboard());
    TabbedKeycodes picker;
    picker.show();
    QLineEdit* field = picker.search_field();
    QTest::keyClicks(field, "LT(");
    KeycodeSearchResults* results = picker.search_results();
    QVERIFY(results->hit_count() >= 4);  // LALT(kc) and the like follow the layer taps
    QCOMPARE(results->hit_buttons().first()->keycode()->qmk_id(), QString("LT(0, kc)"));

    // An inner part takes basic keycodes only: no masked hit, and the basic tab set
    // stays out of sight while the search lasts.
    picker.set_keycode_filter(keycode_filter_masked);
    QCOMPARE(results->hit_count(), 0);
    QCOMPARE(results->status(), QString("没有匹配的键码"));
    QVERIFY(!picker.basic_keycodes()->isVisible());
    picker.set_keycode_filter(nullptr);

    // Another keyboard: the hits are its entries, never the replaced ones (a relabel
    // after the rebuild would read them).
    field->setText("TD(");
    QCOMPARE(results->hit_count(), 4);
    recreate_keyboard_keycodes(plain_keyboard());
    picker.recreate_keycode_buttons();
    QCOMPARE(results->hit_count(), 0);
    KeycodeDisplay::set_keymap_override(keymap_qwerty());

    // More hits than a page holds are counted, and the first ones shown.
    field->setText("k");
    QVERIFY(results->hit_count() > KeycodeSearchResults::MAX_SHOWN);
    QCOMPARE(results->hit_buttons().size(), KeycodeSearchResults::MAX_SHOWN);
    QVERIFY(results->status().contains(QString::number(results->hit_count())));
}

void TestTabbedKeycodes::focus_makes_the_hits_page_ahead()
{
    recreate_keyboard_keycodes(full_keyboard());
    QWidget window;
    auto* picker = new TabbedKeycodes(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QLineEdit* field = picker->search_field();
    field->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();  // a queued show of a new button would land here

    // Made and hidden: the tabs stay on screen, and no button waits to show itself.
    KeycodeSearchResults* results = picker->search_results();
    QVERIFY(results);
    QVERIFY(results->isHidden());
    QVERIFY(picker->all_keycodes()->isVisible());
    const QList<SquareButton*> made = results->findChildren<SquareButton*>();
    QCOMPARE(made.size(), KeycodeSearchResults::MAX_SHOWN);
    for (SquareButton* btn : made)
        QVERIFY(btn->isHidden());

    // The first keystroke uses them: exactly its hits show.
    type(field, "TD(");
    QCOMPARE(results->findChildren<SquareButton*>().size(), KeycodeSearchResults::MAX_SHOWN);
    QCOMPARE(codes_of(results->hit_buttons()), codes_of({&KEYCODES_TAP_DANCE}));
    int shown = 0;
    for (SquareButton* btn : made)
        shown += btn->isVisible();
    QCOMPARE(shown, results->hit_buttons().size());
}

namespace {
// The longest horizontal run of pixels of exactly this colour: a frame's edge makes a
// long one, anti-aliased text never does.
int longest_run(const QImage& image, QRgb color)
{
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}
}  // namespace

void TestTabbedKeycodes::keyboard_focus_is_framed_in_every_theme_data()
{
    QTest::addColumn<QString>("theme");
    for (const auto& theme : Theme::themes())
        QTest::newRow(qPrintable(theme.first)) << theme.first;
}

void TestTabbedKeycodes::keyboard_focus_is_framed_in_every_theme()
{
    QFETCH(QString, theme);
    const QString style_before = QApplication::style()->objectName();
    const QPalette palette_before = QApplication::palette();
    Theme::set_theme(theme);
    const QRgb highlight = QApplication::palette().color(QPalette::Highlight).rgb();

    recreate_keyboard_keycodes(full_keyboard());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* picker = new TabbedKeycodes();
    layout->addWidget(picker);
    window.resize(1200, 400);  // room for every tab: no scroll buttons between bar and page
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTabBar* tabs = picker->all_keycodes()->tabBar();
    QWidget* page = picker->all_keycodes()->currentWidget();
    const int tab_width = tabs->tabRect(0).width();

    // A click gives no frame, as in Fusion; the keyboard's Tab frames the tab, then the page.
    tabs->setFocus(Qt::MouseFocusReason);
    QVERIFY(longest_run(tabs->grab().toImage(), highlight) < tab_width / 2);
    picker->search_field()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(picker->search_field(), Qt::Key_Tab);
    QVERIFY(tabs->hasFocus());
    QVERIFY(longest_run(tabs->grab().toImage(), highlight) >= tab_width / 2);
    QVERIFY(longest_run(page->grab().toImage(), highlight) < page->width() / 2);
    QTest::keyClick(tabs, Qt::Key_Tab);
    QVERIFY(page->hasFocus());
    QVERIFY(longest_run(page->grab().toImage(), highlight) >= page->width() - 4);
    QVERIFY(longest_run(tabs->grab().toImage(), highlight) < tab_width / 2);

    QApplication::setStyle(QStyleFactory::create(style_before));
    QApplication::setPalette(palette_before);
}

QTEST_MAIN(TestTabbedKeycodes)
#include "test_tabbed_keycodes.moc"
