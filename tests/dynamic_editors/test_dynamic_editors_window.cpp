#include <QtTest>

#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>

#include "core/keycodes/keycodes.h"
#include "dynamic_editor_fixture.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/editor_container.h"
#include "gui/error_messages.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/key_widget.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/square_button.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

namespace {

// What the shared tests need of one of the three tabs.
struct DynamicTab {
    BasicEditor* editor = nullptr;
    QTabWidget* tabs = nullptr;
    int set_code = 0;
    // The first key chooser of page x: on tap, key 1 or the trigger, which all travel
    // in bytes 0 and 1 of the entry.
    std::function<KeyWidget*(int x)> key;
    // That field in the keyboard object's copy of entry x.
    std::function<int(int x)> stored;
};

template <class E>
E* find_editor(MainWindow& w)
{
    for (BasicEditor* e : w.editors())
        if (auto* found = dynamic_cast<E*>(e))
            return found;
    return nullptr;
}

Keyboard* open_keyboard(MainWindow& w)
{
    KeloKeyboard* kb = w.current_keyboard();
    return kb ? kb->keyboard.get() : nullptr;
}

DynamicTab dynamic_tab(MainWindow& w, const QString& kind)
{
    DynamicTab t;
    if (kind == "tap dance") {
        TapDance* e = find_editor<TapDance>(w);
        t = {e, e->tabs, 0x02, [e](int x) { return built(e->tap_dance_entries[x])->kc_inputs[0]; },
             [&w](int x) { return open_keyboard(w)->tap_dance_get(x)[0]; }};
    } else if (kind == "combos") {
        Combos* e = find_editor<Combos>(w);
        t = {e, e->tabs, 0x04, [e](int x) { return built(e->combo_entries[x])->kc_inputs[0]; },
             [&w](int x) { return open_keyboard(w)->combo_get(x)[0]; }};
    } else {
        KeyOverride* e = find_editor<KeyOverride>(w);
        t = {e, e->tabs, 0x06,
             [e](int x) { return built(e->key_override_entries[x])->trigger_key; },
             [&w](int x) { return open_keyboard(w)->key_override_get(x).trigger; }};
    }
    return t;
}

// A board whose three tables start with 0x04 (KC_A) in the first key of every entry.
EmulatedKeyboardConfig board(int tap_dance, int combos, int key_overrides)
{
    EmulatedKeyboardConfig c = dynamic_config(tap_dance, combos, key_overrides);
    c.start_unlocked = true;
    c.tap_dance.assign(size_t(tap_dance), u16_entry({0x04, 0, 0, 0, 200}));
    c.combos.assign(size_t(combos), u16_entry({0x04, 0x05, 0, 0, 0x06}));
    c.key_overrides.assign(
        size_t(key_overrides),
        override_entry(KeyOverrideEntry(0x04, 0x05, 1, 2, 0, 0, KeyOverrideOptions(0x80))));
    return c;
}

// The emulator's copy of the first field of entry x.
int emulated_first_field(EmulatedKeyboard* kb, const QString& kind, int x)
{
    EntryBytes e = kind == "tap dance" ? kb->tap_dance(x)
                   : kind == "combos"  ? kb->combo(x)
                                       : kb->key_override(x);
    return e[0] | e[1] << 8;
}

int page_of(QTabWidget* tabs, BasicEditor* editor)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* page = qobject_cast<EditorContainer*>(tabs->widget(i));
            page && page->editor == editor)
            return i;
    return -1;
}

// Notes whether a tab set of the tray was shown while another one still was: for that
// moment the tray asked for room for both, and the window grew.
class TabSetOverlap : public QObject {
public:
    explicit TabSetOverlap(TabbedKeycodes* tray) : tray_(tray) { qApp->installEventFilter(this); }
    ~TabSetOverlap() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->parent() == tray_ &&
            qobject_cast<FilteredTabbedKeycodes*>(watched)) {
            for (auto* set : tray_->findChildren<FilteredTabbedKeycodes*>(
                     QString(), Qt::FindDirectChildrenOnly))
                seen = seen || (set != watched && set->isVisible());
        }
        return false;
    }

private:
    TabbedKeycodes* tray_;
};

}  // namespace

// The three tabs in the real window: joining it, long tables, refused writes, undo, the
// preview of a layout-file restore and a keyboard that goes away, each as the user meets them (mouse clicks on a key chooser
// and the keycode tray; errors end in the error box).
class TestDynamicEditorsWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void tabs_join_the_window();
    void long_table_shows_first_128_data();
    void long_table_shows_first_128();
    void write_is_checked_data();
    void write_is_checked();
    void undo_writes_the_earlier_entry_data();
    void undo_writes_the_earlier_entry();
    void tap_dance_save_is_one_undo_step();
    void restore_preview();
    void keyboard_going_away_data();
    void keyboard_going_away();
    void tray_keeps_the_window_size_and_three_rows();
    void page_keeps_its_keys_whole_beside_the_tray_data();
    void page_keeps_its_keys_whole_beside_the_tray();

private:
    // Swaps the keyboard on the bus for a new one; the window opens it.
    void use_keyboard(const EmulatedKeyboardConfig& config);
    // Clicks the key chooser, then the tray's button for code.
    void pick(KeyWidget* chooser, int code);
    QList<QByteArray> requests() const;

    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* bus = nullptr;
    EmulatedKeyboard* emulated = nullptr;
    std::unique_ptr<MainWindow> window;
    QStringList error_boxes;
};

void TestDynamicEditorsWindow::initTestCase()
{
    QSettings("Kelo", "Kelo").clear();
    fixture = std::make_unique<WindowFixture>(&error_boxes);
    bus = &fixture->bus;
    // One window for every case, as in the program: its editors are made once and
    // rebuilt for each keyboard.
    window = WindowFixture::make_window();
    window->show();
}

void TestDynamicEditorsWindow::cleanupTestCase()
{
    window.reset();
    fixture.reset();
}

void TestDynamicEditorsWindow::init()
{
    Dialogs::clear();
    error_boxes.clear();
}

void TestDynamicEditorsWindow::use_keyboard(const EmulatedKeyboardConfig& config)
{
    for (EmulatedKeyboard* kb : bus->keyboards()) {
        if (bus->is_plugged(kb))
            bus->unplug(kb);
        if (kb->bootloader() && bus->is_plugged(kb->bootloader()))
            bus->unplug(kb->bootloader());
    }
    emulated = bus->add_keyboard(config);
    window->autorefresh->update();
    QVERIFY(window->current_keyboard());
    bus->clear_log();
}

void TestDynamicEditorsWindow::pick(KeyWidget* chooser, int code)
{
    QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->rect().center());
    QCOMPARE(window->tray_keycodes->target(), static_cast<KeycodeTrayTarget*>(chooser));
    // The tray's page fills once its layout has given it its width.
    SquareButton* button = nullptr;
    const auto find = [&] {
        for (SquareButton* b : window->tray_keycodes->findChildren<SquareButton*>())
            if (b->keycode() && b->keycode()->code() == code && !button)
                button = b;
        return button != nullptr;
    };
    QTRY_VERIFY(find());
    QTest::mouseClick(button, Qt::LeftButton);
}

QList<QByteArray> TestDynamicEditorsWindow::requests() const
{
    QList<QByteArray> out;
    for (const EmulatorLogEntry& e : bus->log())
        out << e.bytes;
    return out;
}

void TestDynamicEditorsWindow::tabs_join_the_window()
{
    use_keyboard(board(2, 3, 4));
    QStringList titles;
    for (int i = 0; i < window->tabs->count(); ++i)
        titles << window->tabs->tabText(i);
    QVERIFY(titles.contains("按键复用"));
    QVERIFY(titles.indexOf("按键复用") < titles.indexOf("组合键"));
    QVERIFY(titles.indexOf("组合键") < titles.indexOf("键值覆盖"));
    QCOMPARE(find_editor<TapDance>(*window)->tabs->count(), 2);
    QCOMPARE(find_editor<Combos>(*window)->tabs->count(), 3);
    QCOMPARE(find_editor<KeyOverride>(*window)->tabs->count(), 4);

    // A keyboard below protocol 4 and one without entries get none of the three.
    for (EmulatedKeyboardConfig c : {board(2, 3, 4), board(0, 0, 0)}) {
        if (c.tap_dance_count)
            c.kelo_protocol = 3;
        use_keyboard(c);
        for (BasicEditor* e : {static_cast<BasicEditor*>(find_editor<TapDance>(*window)),
                               static_cast<BasicEditor*>(find_editor<Combos>(*window)),
                               static_cast<BasicEditor*>(find_editor<KeyOverride>(*window))}) {
            QVERIFY(!e->valid());
            QCOMPARE(page_of(window->tabs, e), -1);
        }
    }
    QVERIFY(error_boxes.isEmpty());
}

void TestDynamicEditorsWindow::long_table_shows_first_128_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("last_title");
    QTest::newRow("tap dance") << "tap dance" << QList<int>{200, 1, 1} << "127";
    QTest::newRow("combos") << "combos" << QList<int>{1, 200, 1} << "128";
    QTest::newRow("key overrides") << "key overrides" << QList<int>{1, 1, 200} << "128";
}

void TestDynamicEditorsWindow::long_table_shows_first_128()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, counts);
    QFETCH(QString, last_title);
    use_keyboard(board(counts[0], counts[1], counts[2]));
    DynamicTab t = dynamic_tab(*window, kind);
    window->tabs->setCurrentIndex(page_of(window->tabs, t.editor));
    QCOMPARE(t.tabs->count(), 128);
    QCOMPARE(t.tabs->tabText(127), last_title);

    // The page is made when it is shown, with the entry the keyboard holds.
    auto* last = qobject_cast<LazyPage*>(t.tabs->widget(127));
    QVERIFY(last && !last->built());
    t.tabs->setCurrentIndex(127);
    QVERIFY(last->built());
    QCOMPARE(t.key(127)->keycode, 0x04);
    pick(t.key(127), 0x1E);
    // The write and its read-back.
    QCOMPARE(requests().size(), 2);
    QCOMPARE(requests().first().left(4), req({0xFE, 0x0D, t.set_code, 127}).left(4));
    QCOMPARE(requests().last(), req({0xFE, 0x0D, t.set_code - 1, 127}));
    QCOMPARE(emulated_first_field(emulated, kind, 127), 0x1E);
    for (int x = 128; x < 200; ++x)
        QCOMPARE(t.stored(x), 0x04);
    // Pages nobody opened were never made and wrote nothing.
    for (int x = 2; x < 127; ++x)
        QVERIFY(!qobject_cast<LazyPage*>(t.tabs->widget(x))->built());
    QVERIFY(error_boxes.isEmpty());
}

void TestDynamicEditorsWindow::write_is_checked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refuse");
    for (const char* kind : {"tap dance", "combos", "key overrides"}) {
        QTest::newRow(qPrintable(QString("%1, stored").arg(kind))) << kind << false;
        QTest::newRow(qPrintable(QString("%1, refused").arg(kind))) << kind << true;
    }
}

void TestDynamicEditorsWindow::write_is_checked()
{
    QFETCH(QString, kind);
    QFETCH(bool, refuse);
    use_keyboard(board(2, 2, 2));
    DynamicTab t = dynamic_tab(*window, kind);
    window->tabs->setCurrentIndex(page_of(window->tabs, t.editor));
    t.tabs->setCurrentIndex(1);

    // The set reply's first byte is no status: junk there changes nothing.
    emulated->set_entry_write_reply(0xA5);
    if (refuse)
        emulated->fail_status(1, 0x02);
    pick(t.key(1), 0x1E);
    const int held = refuse ? 0x04 : 0x1E;
    QCOMPARE(emulated_first_field(emulated, kind, 1), held);
    QCOMPARE(t.key(1)->keycode, held);
    QCOMPARE(t.stored(1), held);
    QCOMPARE(t.tabs->tabText(1), kind == "tap dance" ? QString("1") : QString("2"));
    if (!refuse) {
        QVERIFY2(error_boxes.isEmpty(), qPrintable(error_boxes.join(" | ")));
        QCOMPARE(window->undo_stack->count(), 1);
        return;
    }
    QCOMPARE(error_boxes.size(), 1);
    QCOMPARE(error_boxes.first(),
             user_message(QString("the device refused dynamic=%1 entry 1").arg(t.set_code)));
    // Nothing was written, so there is nothing to undo.
    QCOMPARE(window->undo_stack->count(), 0);

    // Picking it again is a fresh write, and this time the keyboard takes it.
    bus->clear_log();
    pick(t.key(1), 0x1E);
    QCOMPARE(requests().size(), 2);
    QCOMPARE(emulated_first_field(emulated, kind, 1), 0x1E);
    QCOMPARE(t.key(1)->keycode, 0x1E);
    QCOMPARE(error_boxes.size(), 1);
}

void TestDynamicEditorsWindow::undo_writes_the_earlier_entry_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tap dance") << "tap dance";
    QTest::newRow("combos") << "combos";
    QTest::newRow("key overrides") << "key overrides";
}

void TestDynamicEditorsWindow::undo_writes_the_earlier_entry()
{
    QFETCH(QString, kind);
    use_keyboard(board(2, 2, 2));
    DynamicTab t = dynamic_tab(*window, kind);
    window->tabs->setCurrentIndex(page_of(window->tabs, t.editor));
    t.tabs->setCurrentIndex(1);
    pick(t.key(1), 0x1E);
    QCOMPARE(window->undo_stack->count(), 1);

    bus->clear_log();
    window->undo_stack->undo();
    // One write of the earlier entry through the same operation, and its read-back.
    QCOMPARE(requests().size(), 2);
    QCOMPARE(requests().first().left(6), req({0xFE, 0x0D, t.set_code, 1, 0x04, 0}).left(6));
    QCOMPARE(emulated_first_field(emulated, kind, 1), 0x04);
    QCOMPARE(t.stored(1), 0x04);
    QCOMPARE(t.key(1)->keycode, 0x04);

    window->undo_stack->redo();
    QCOMPARE(emulated_first_field(emulated, kind, 1), 0x1E);
    QCOMPARE(t.key(1)->keycode, 0x1E);
    QVERIFY(error_boxes.isEmpty());

    // Another keyboard's steps do not apply: opening one clears the stack.
    use_keyboard(board(2, 2, 2));
    QCOMPARE(window->undo_stack->count(), 0);
}

void TestDynamicEditorsWindow::tap_dance_save_is_one_undo_step()
{
    use_keyboard(board(3, 1, 1));
    TapDance* e = find_editor<TapDance>(*window);
    window->tabs->setCurrentIndex(page_of(window->tabs, e));
    // A tapping term waits for the next key change, which writes both entries.
    built(e->tap_dance_entries[0])->txt_tapping_term->setValue(300);
    QCOMPARE(window->undo_stack->count(), 0);
    e->tabs->setCurrentIndex(2);
    pick(built(e->tap_dance_entries[2])->kc_inputs[1], 0x1E);
    QCOMPARE(window->undo_stack->count(), 1);
    QCOMPARE(window->undo_stack->undoText(), QString("按键复用 0, 2"));

    window->undo_stack->undo();
    QCOMPARE(emulated->tap_dance(0), u16_entry({0x04, 0, 0, 0, 200}));
    QCOMPARE(emulated->tap_dance(2), u16_entry({0x04, 0, 0, 0, 200}));
    QCOMPARE(e->tap_dance_entries[0]->save(), (TapDanceEntry{0x04, 0, 0, 0, 200}));
    QCOMPARE(e->tap_dance_entries[2]->save(), (TapDanceEntry{0x04, 0, 0, 0, 200}));
    QVERIFY(!e->btn_save->isEnabled());
    window->undo_stack->redo();
    QCOMPARE(emulated->tap_dance(0), u16_entry({0x04, 0, 0, 0, 300}));
    QCOMPARE(emulated->tap_dance(2), u16_entry({0x04, 0x1E, 0, 0, 200}));
    QVERIFY(error_boxes.isEmpty());
}

void TestDynamicEditorsWindow::restore_preview()
{
    use_keyboard(board(2, 2, 2));
    Keyboard* kb = open_keyboard(*window);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.kel");
    Dialogs::set_next_file_name(path);
    window->on_layout_save();

    // A file equal to the keyboard: said so, nothing sent, no further question.
    bus->clear_log();
    Dialogs::clear();
    Dialogs::set_next_file_name(path);
    window->on_layout_load();
    QVERIFY(requests().isEmpty());
    QCOMPARE(Dialogs::shown().last().kind, Dialogs::Kind::Information);
    QVERIFY(Dialogs::shown().last().text.contains("完全相同"));

    kb->combo_set(1, {0x1E, 0x05, 0, 0, 0x06});
    kb->set_key(0, 0, 1, 0x29);
    TapDance* tap_dance = find_editor<TapDance>(*window);
    built(tap_dance->tap_dance_entries[0])->txt_tapping_term->setValue(300);
    // Cancelled: the preview named the changes and nothing was written; a tapping term
    // not saved yet is still there.
    bus->clear_log();
    Dialogs::clear();
    Dialogs::set_next_file_name(path);
    Dialogs::set_next_answer(QMessageBox::No);
    window->on_layout_load();
    QVERIFY(requests().isEmpty());
    const QString preview = Dialogs::shown().last().text;
    QCOMPARE(Dialogs::shown().last().kind, Dialogs::Kind::Question);
    QVERIFY2(preview.contains("键位映射:1 处不同") && preview.contains("KC_ESCAPE → KC_NO") &&
                 preview.contains("组合键:1 处不同(2)") && preview.contains("按键复用:相同"),
             qPrintable(preview));
    QCOMPARE(emulated->combo(1), u16_entry({0x1E, 0x05, 0, 0, 0x06}));
    QCOMPARE(tap_dance->tap_dance_entries[0]->save()[4], 300);
    QVERIFY(tap_dance->btn_save->isEnabled());

    // Confirmed: the file is written.
    Dialogs::set_next_file_name(path);
    Dialogs::set_next_answer(QMessageBox::Yes);
    window->on_layout_load();
    QCOMPARE(emulated->combo(1), u16_entry({0x04, 0x05, 0, 0, 0x06}));
    QCOMPARE(int(emulated->keycode(0, 0, 1)), 0);
    QVERIFY(error_boxes.isEmpty());
}

void TestDynamicEditorsWindow::keyboard_going_away_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reboot");
    for (const char* kind : {"tap dance", "combos", "key overrides"}) {
        QTest::newRow(qPrintable(QString("%1, unplugged").arg(kind))) << kind << false;
        QTest::newRow(qPrintable(QString("%1, rebooted").arg(kind))) << kind << true;
    }
}

void TestDynamicEditorsWindow::keyboard_going_away()
{
    QFETCH(QString, kind);
    QFETCH(bool, reboot);
    use_keyboard(board(2, 2, 2));
    DynamicTab t = dynamic_tab(*window, kind);
    window->tabs->setCurrentIndex(page_of(window->tabs, t.editor));
    KeyWidget* chooser = t.key(0);

    if (reboot)
        bus->replace(emulated, emulated->bootloader());
    else
        bus->unplug(emulated);
    // Before the watcher notices, the user changes a key: one error, nothing else.
    pick(chooser, 0x1E);
    QCOMPARE(error_boxes.size(), 1);

    window->autorefresh->update();
    QCOMPARE(page_of(window->tabs, t.editor), -1);
    QVERIFY(!t.editor->valid());
    // The kept page can no longer reach anything.
    bus->clear_log();
    chooser->set_keycode(0x1F);
    QVERIFY(requests().isEmpty());
    QCOMPARE(error_boxes.size(), 1);
}

void TestDynamicEditorsWindow::tray_keeps_the_window_size_and_three_rows()
{
    EmulatedKeyboardConfig c = board(2, 0, 0);
    // LCTL(KC_A): the chooser has an inner part, which offers basic keycodes only.
    c.tap_dance[0] = u16_entry({0x0104, 0, 0, 0, 200});
    use_keyboard(c);
    window->resize(1024, 768);
    QApplication::processEvents();
    DynamicTab t = dynamic_tab(*window, "tap dance");
    window->tabs->setCurrentIndex(page_of(window->tabs, t.editor));
    KeyWidget* chooser = t.key(0);
    QTRY_VERIFY(chooser->isVisible());
    QCOMPARE(window->size(), QSize(1024, 768));
    KeyItem* item = chooser->widgets.first();
    QVERIFY(item->masked);
    const double scale = chooser->get_scale();
    const QPointF inner = item->mask_polygon.boundingRect().center() * scale;
    const QPointF outer = (item->polygon.boundingRect().topLeft() + QPointF(2, 2)) * scale;
    QCOMPARE(chooser->hit_test(inner), std::make_pair(item, true));
    QCOMPARE(chooser->hit_test(outer), std::make_pair(item, false));

    TabbedKeycodes* tray = window->tray_keycodes;
    TabSetOverlap overlap(tray);
    for (bool basic : {false, true}) {
        QTest::mouseClick(chooser, Qt::LeftButton, {}, (basic ? inner : outer).toPoint());
        QApplication::processEvents();
        QCOMPARE(window->size(), QSize(1024, 768));
        FilteredTabbedKeycodes* set = basic ? tray->basic_keycodes() : tray->all_keycodes();
        QVERIFY(set->isVisible());
        // Three rows of keys on the tray's page without scrolling.
        auto* page = qobject_cast<QScrollArea*>(set->currentWidget());
        QVERIFY(page);
        SquareButton* button = nullptr;
        QTRY_VERIFY((button = page->findChild<SquareButton*>()) && button->isVisible());
        QVERIFY2(page->viewport()->height() >= 3 * button->height(),
                 qPrintable(QString("page %1 px, key %2 px")
                                .arg(page->viewport()->height())
                                .arg(button->height())));
    }
    QVERIFY(!overlap.seen);
}

void TestDynamicEditorsWindow::page_keeps_its_keys_whole_beside_the_tray_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"tap dance", "combos", "key overrides"})
        QTest::newRow(kind) << QString(kind);
}

void TestDynamicEditorsWindow::page_keeps_its_keys_whole_beside_the_tray()
{
    // The tray takes its three rows from the page above it: a page that no longer fits
    // scrolls, its key choosers are never drawn cut off.
    QFETCH(QString, kind);
    use_keyboard(board(2, 2, 2));
    window->resize(1024, 768);
    QApplication::processEvents();
    DynamicTab t = dynamic_tab(*window, kind);
    window->tabs->setCurrentIndex(page_of(window->tabs, t.editor));
    KeyWidget* chooser = t.key(0);
    QTRY_VERIFY(chooser->isVisible());
    QTest::mouseClick(chooser, Qt::LeftButton, {}, chooser->rect().center());
    QTRY_VERIFY(window->tray_keycodes->isVisible());
    QApplication::processEvents();
    QCOMPARE(window->size(), QSize(1024, 768));
    const QList<KeyWidget*> keys = t.tabs->currentWidget()->findChildren<KeyWidget*>();
    QVERIFY(!keys.isEmpty());
    for (KeyWidget* key : keys)
        QVERIFY2(
            key->height() >= key->minimumSizeHint().height(),
            qPrintable(
                QString("%1 of %2 px").arg(key->height()).arg(key->minimumSizeHint().height())));
}

KELO_GUI_TEST_MAIN(TestDynamicEditorsWindow)

#include "test_dynamic_editors_window.moc"
