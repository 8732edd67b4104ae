#include <QtTest>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "core/keycodes/keycodes.h"
#include "dynamic_editor_fixture.h"
#include "gui/widgets/key_widget.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "tests/support/error_of.h"

namespace {

EmulatedKeyboardConfig tap_dance_config()
{
    EmulatedKeyboardConfig c = dynamic_config(3, 0, 0);
    c.tap_dance = {u16_entry({0x04, 0x05, 0x06, 0x07, 200}), u16_entry({0x29, 0, 0, 0, 150}),
                   u16_entry({0, 0, 0, 0, 20000})};
    return c;
}

QStringList tab_titles(QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// The texts of column 0 of a page's grid, top to bottom.
QStringList grid_labels(QWidget* page)
{
    auto* grid = page->findChild<QGridLayout*>();
    QStringList out;
    for (int row = 0; grid && row < grid->rowCount(); ++row)
        if (auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget()))
            out << label->text();
    return out;
}

}  // namespace

// The tap-dance tab against the emulated keyboard: its pages, immediate key writes,
// tapping terms that wait for Save, Revert and the unlock for the bootloader keycode.
class TestTapDanceEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pages_show_the_table();
    void page_first_shown_lays_out_its_entry();
    void key_change_writes_that_entry();
    void tapping_term_waits_for_save_or_next_key_change();
    void revert_drops_unwritten_edits();
    void reset_keycode_asks_for_unlock_data();
    void reset_keycode_asks_for_unlock();

private:
    Unlocker::Implementation previous_gate;
};

void TestTapDanceEditor::init()
{
    previous_gate = Unlocker::set_implementation(nullptr);
}

void TestTapDanceEditor::cleanup()
{
    Unlocker::set_implementation(previous_gate);
}

void TestTapDanceEditor::pages_show_the_table()
{
    DynamicEditorFixture<TapDance> f(tap_dance_config());
    TapDance* e = f.editor;
    QVERIFY(e->valid());
    // Pages are made as far as the table needs them.
    QCOMPARE(e->tap_dance_entries_available.size(), e->tabs->count());
    QVERIFY(e->tap_dance_entries == e->tap_dance_entries_available.mid(0, 3));
    QCOMPARE(tab_titles(e->tabs), (QStringList{"0", "1", "2"}));
    QVERIFY(!e->btn_save->isEnabled());
    QCOMPARE(e->btn_save->text(), QString("保存"));
    QCOMPARE(e->btn_revert->text(), QString("恢复"));

    TapDanceEntryUI* page = built(e->tap_dance_entries[0]);
    QCOMPARE(grid_labels(page),
             (QStringList{"单击", "长按", "双击", "双击并长按", "单击判定时间(毫秒)"}));
    QCOMPARE(page->save(), (TapDanceEntry{0x04, 0x05, 0x06, 0x07, 200}));
    QCOMPARE(page->kc_inputs[0]->keycode, 0x04);
    QCOMPARE(page->txt_tapping_term->minimum(), 0);
    QCOMPARE(page->txt_tapping_term->maximum(), 10000);
    QCOMPARE(built(e->tap_dance_entries[1])->lbl_keycode->text(),
             QString("使用键值<code>TD(1)</code>在键位映射中设置此操作."));
    QCOMPARE(built(e->tap_dance_entries[1])->lbl_keycode->textFormat(), Qt::RichText);

    // A term above the spin box's range is shown as the keyboard holds it: the page is
    // not marked and no key change elsewhere rewrites it.
    QCOMPARE(e->tap_dance_entries[2]->save()[4], 20000);
    QCOMPARE(tab_titles(e->tabs).at(2), QString("2"));

    // Rebuilding for the same keyboard reuses the pages and writes nothing.
    built(e->tap_dance_entries[0])->kc_inputs[0]->set_keycode(0x08);
    f.backend.clear_log();
    e->rebuild(f.device);
    QCOMPARE(e->tap_dance_entries.first(), e->tap_dance_entries_available.first());
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(built(e->tap_dance_entries[0])->kc_inputs[0]->keycode, 0x08);

    // Without dynamic entries the tab is not offered and keeps its pages.
    EmulatedKeyboardConfig none = tap_dance_config();
    none.tap_dance_count = 0;
    DynamicEditorFixture<TapDance> g(none);
    QVERIFY(!g.editor->valid());
    EmulatedKeyboardConfig old = tap_dance_config();
    old.kelo_protocol = 3;
    DynamicEditorFixture<TapDance> h(old);
    QVERIFY(!h.editor->valid());
}

void TestTapDanceEditor::page_first_shown_lays_out_its_entry()
{
    DynamicEditorFixture<TapDance> f(tap_dance_config());
    // The page scrolls in less room than its keys need: give it a tab's room.
    f.host.resize(800, 600);
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    TapDanceEntryUI* page = f.editor->tap_dance_entries[1];
    QVERIFY(!page->built());

    // Made while on screen: shown and laid out like any page (centred, not left at the
    // origin), with the keyboard's entry.
    f.editor->tabs->setCurrentIndex(1);
    QVERIFY(page->built());
    QCoreApplication::processEvents();
    QVERIFY(page->kc_inputs[0]->isVisible());
    const QRect key(page->kc_inputs[0]->mapTo(page, QPoint()), page->kc_inputs[0]->size());
    QVERIFY(page->rect().contains(key));
    QVERIFY(key.x() > 0);
    QCOMPARE(page->save(), f.keyboard()->tap_dance_get(1));
}

void TestTapDanceEditor::key_change_writes_that_entry()
{
    DynamicEditorFixture<TapDance> f(tap_dance_config());
    TapDanceEntryUI* page = built(f.editor->tap_dance_entries[1]);
    // Through the chooser, as a click in the tray ends.
    page->kc_inputs[1]->on_keycode_changed(0x2C);

    const EntryBytes written = u16_entry({0x29, 0x2C, 0, 0, 150});
    QCOMPARE(f.requests(), entry_write(0x02, 1, written));
    QCOMPARE(f.emulated->tap_dance(1), written);
    QCOMPARE(f.keyboard()->tap_dance_get(1), (TapDanceEntry{0x29, 0x2C, 0, 0, 150}));
    QCOMPARE(tab_titles(f.editor->tabs), (QStringList{"0", "1", "2"}));
    QVERIFY(!f.editor->btn_save->isEnabled());
}

void TestTapDanceEditor::tapping_term_waits_for_save_or_next_key_change()
{
    DynamicEditorFixture<TapDance> f(tap_dance_config());
    TapDance* e = f.editor;
    built(e->tap_dance_entries[1])->txt_tapping_term->setValue(300);
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(tab_titles(e->tabs), (QStringList{"0", "1*", "2"}));
    QVERIFY(e->btn_save->isEnabled());

    QTest::mouseClick(e->btn_save, Qt::LeftButton);
    QCOMPARE(f.requests(), entry_write(0x02, 1, u16_entry({0x29, 0, 0, 0, 300})));
    QCOMPARE(tab_titles(e->tabs), (QStringList{"0", "1", "2"}));
    QVERIFY(!e->btn_save->isEnabled());

    // A pending term goes out with the next key change, on whichever page, in page order.
    f.backend.clear_log();
    built(e->tap_dance_entries[1])->txt_tapping_term->setValue(250);
    built(e->tap_dance_entries[0])->kc_inputs[3]->set_keycode(0x0A);
    QCOMPARE(f.requests(), entry_write(0x02, 0, u16_entry({0x04, 0x05, 0x06, 0x0A, 200})) +
                               entry_write(0x02, 1, u16_entry({0x29, 0, 0, 0, 250})));
    QCOMPARE(f.emulated->tap_dance(1), u16_entry({0x29, 0, 0, 0, 250}));
    QCOMPARE(tab_titles(e->tabs), (QStringList{"0", "1", "2"}));
}

void TestTapDanceEditor::revert_drops_unwritten_edits()
{
    DynamicEditorFixture<TapDance> f(tap_dance_config());
    TapDance* e = f.editor;
    built(e->tap_dance_entries[0])->txt_tapping_term->setValue(999);
    built(e->tap_dance_entries[2])->txt_tapping_term->setValue(1);
    QCOMPARE(tab_titles(e->tabs), (QStringList{"0*", "1", "2*"}));

    QTest::mouseClick(e->btn_revert, Qt::LeftButton);
    // Only the entry counts are read again; nothing is written.
    QCOMPARE(f.requests(), QList<QByteArray>{req({0xFE, 0x0D, 0x00})});
    QCOMPARE(built(e->tap_dance_entries[0])->txt_tapping_term->value(), 200);
    QCOMPARE(built(e->tap_dance_entries[2])->txt_tapping_term->value(), 20000);
    QCOMPARE(tab_titles(e->tabs), (QStringList{"0", "1", "2"}));
    QVERIFY(!e->btn_save->isEnabled());
    QCOMPARE(f.emulated->tap_dance(0), u16_entry({0x04, 0x05, 0x06, 0x07, 200}));
}

void TestTapDanceEditor::reset_keycode_asks_for_unlock_data()
{
    QTest::addColumn<int>("field");
    QTest::newRow("on tap") << 0;
    QTest::newRow("on hold") << 1;
    QTest::newRow("on double tap") << 2;
    QTest::newRow("on tap and hold") << 3;
}

void TestTapDanceEditor::reset_keycode_asks_for_unlock()
{
    QFETCH(int, field);
    DynamicEditorFixture<TapDance> f(tap_dance_config());
    RecordingUnlocker unlocker(f.emulated);
    TapDanceEntryUI* page = built(f.editor->tap_dance_entries[1]);
    page->kc_inputs[field]->set_keycode(RESET_KEYCODE);

    QCOMPARE(unlocker.calls, 1);
    QVERIFY(f.emulated->unlocked());
    TapDanceEntry expected{0x29, 0, 0, 0, 150};
    expected[size_t(field)] = RESET_KEYCODE;
    QCOMPARE(f.keyboard()->tap_dance_get(1), expected);
    // The write comes after the unlock and the keyboard took it.
    const QList<QByteArray> write = entry_write(0x02, 1, u16_entry(expected));
    const QList<QByteArray> sent = f.requests();
    QCOMPARE(sent.mid(sent.size() - 2), write);
    QCOMPARE(sent.indexOf(write.first()), sent.size() - 2);
    QCOMPARE(f.emulated->tap_dance(1), u16_entry(expected));
}

QTEST_MAIN(TestTapDanceEditor)
#include "test_tap_dance_editor.moc"
