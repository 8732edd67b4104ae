/*
 * Tests the combos tab against an emulated board that holds two combo entries, each case on a
 * fresh DynamicEditorFixture whose request log is already empty. One case checks the pages, their
 * labels and loaded values, and that a second rebuild sends nothing. A data-driven case changes
 * one field of entry 1 and expects its set request, the matching get request and the stored bytes.
 * The last case checks that RESET_KEYCODE asks the unlock gate only as the output. init sets the
 * Unlocker implementation to nullptr and cleanup puts back what that call returned.
 */
#include <QtTest>

#include <QGridLayout>
#include <QLabel>

#include "core/keycodes/keycodes.h"
#include "dynamic_editor_fixture.h"
#include "gui/widgets/key_widget.h"

namespace {

EmulatedKeyboardConfig combo_config()
{
    // Two combos and no other entries; entry 0 leaves inputs 3 and 4 at zero, while entry 1 uses
    // all four inputs.
    EmulatedKeyboardConfig c = dynamic_config(0, 2, 0);
    c.combos = {u16_entry({0x0D, 0x0E, 0, 0, 0x29}), u16_entry({0x07, 0x09, 0x0A, 0x0B, 0x2B})};
    return c;
}

// The key chooser of a combo field: inputs 0..3, then the output.
KeyWidget* field_widget(ComboEntryUI* page, int field)
{
    // The page's key choosers are made on build, so this runs before either array is read.
    built(page);
    // Fields 0 to 3 pick an input and any higher field picks the output; for example, field 4
    // gives kc_output.
    return field < 4 ? page->kc_inputs[field] : page->kc_output;
}

}  // namespace

// The combos tab against the emulated keyboard.
class TestCombosEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pages_show_the_table();
    void each_field_writes_its_entry_data();
    void each_field_writes_its_entry();
    void reset_keycode_needs_unlock_only_as_output();

private:
    Unlocker::Implementation previous_gate;
};

void TestCombosEditor::init()
{
    // The value returned here is the implementation that was set before, and cleanup restores it.
    previous_gate = Unlocker::set_implementation(nullptr);
}

void TestCombosEditor::cleanup()
{
    Unlocker::set_implementation(previous_gate);
}

void TestCombosEditor::pages_show_the_table()
{
    // The fixture clears the log after its own rebuild, so later checks see only what this case
    // sends.
    DynamicEditorFixture<Combos> f(combo_config());
    Combos* e = f.editor;
    QVERIFY(e->valid());
    // Pages are made as far as the table needs them.
    QCOMPARE(e->combo_entries_available.size(), e->tabs->count());
    QCOMPARE(e->combo_entries.size(), 2);
    QCOMPARE(e->tabs->count(), 2);
    QCOMPARE(e->tabs->tabText(0), QString("1"));
    QCOMPARE(e->tabs->tabText(1), QString("2"));

    // Page index 1 has the tab title "2" and holds entry 1 of the table.
    ComboEntryUI* page = built(e->combo_entries[1]);
    auto* grid = page->findChild<QGridLayout*>();
    QStringList labels;
    // Each row is expected to have a QLabel in column 0, and the loop reads them in row order.
    for (int row = 0; row < grid->rowCount(); ++row)
        labels << qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget())->text();
    QCOMPARE(labels, (QStringList{"键值1", "键值2", "键值3", "键值4", "输出键值"}));
    QCOMPARE(grid->itemAtPosition(4, 1)->widget(), page->kc_output);
    QCOMPARE(page->save(), (ComboEntry{0x07, 0x09, 0x0A, 0x0B, 0x2B}));

    // Loading pages writes nothing.
    e->rebuild(f.device);
    // The same device is rebuilt a second time, and the log must still be empty.
    QVERIFY(f.requests().isEmpty());
}

void TestCombosEditor::each_field_writes_its_entry_data()
{
    // Each row gives a field, the code put into it, and the set request for entry 1 with only that
    // field changed.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("expected");
    // Page "2" (index 1): 07 09 0A 0B 2B.
    QTest::newRow("key 1") << 0 << 0x04
                           << set_request(0x04, 1, u16_entry({0x04, 0x09, 0x0A, 0x0B, 0x2B}));
    // For example, 0x0104 in field 1 lands in bytes 2 and 3 as 0x04 and 0x01.
    QTest::newRow("key 2") << 1 << 0x0104
                           << set_request(0x04, 1, u16_entry({0x07, 0x0104, 0x0A, 0x0B, 0x2B}));
    // A zero code is still written; it is not skipped.
    QTest::newRow("key 3") << 2 << 0
                           << set_request(0x04, 1, u16_entry({0x07, 0x09, 0, 0x0B, 0x2B}));
    QTest::newRow("key 4") << 3 << 0xABCD
                           << set_request(0x04, 1, u16_entry({0x07, 0x09, 0x0A, 0xABCD, 0x2B}));
    QTest::newRow("output") << 4 << 0x5121
                            << set_request(0x04, 1, u16_entry({0x07, 0x09, 0x0A, 0x0B, 0x5121}));
}

void TestCombosEditor::each_field_writes_its_entry()
{
    QFETCH(int, field);
    QFETCH(int, code);
    QFETCH(QByteArray, expected);
    DynamicEditorFixture<Combos> f(combo_config());
    field_widget(f.editor->combo_entries[1], field)->set_keycode(code);

    // The set request with code 0x04 is followed by the read-back get request, which uses code
    // 0x03 for the same index.
    QCOMPARE(f.requests(), (QList<QByteArray>{expected, req({0xFE, 0x0D, 0x03, 1})}));
    EntryBytes stored{};
    // The 10 entry bytes sit at offset 4 of the request, as set_request places them.
    for (int i = 0; i < 10; ++i)
        stored[size_t(i)] = quint8(expected.at(4 + i));
    QCOMPARE(f.emulated->combo(1), stored);
    // Entry 0 must stay as configured.
    QCOMPARE(f.emulated->combo(0), u16_entry({0x0D, 0x0E, 0, 0, 0x29}));
}

void TestCombosEditor::reset_keycode_needs_unlock_only_as_output()
{
    DynamicEditorFixture<Combos> f(combo_config());
    RecordingUnlocker unlocker(f.emulated);
    ComboEntryUI* page = built(f.editor->combo_entries[0]);

    // RESET_KEYCODE as an input makes no unlock call and leaves the board locked.
    page->kc_inputs[2]->set_keycode(RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 0);
    QVERIFY(!f.emulated->unlocked());
    QCOMPARE(f.requests(), entry_write(0x04, 0, u16_entry({0x0D, 0x0E, RESET_KEYCODE, 0, 0x29})));
    QCOMPARE(f.emulated->combo(0), u16_entry({0x0D, 0x0E, RESET_KEYCODE, 0, 0x29}));

    // The log is cleared so that only the output write is checked next.
    f.backend.clear_log();
    page->kc_output->set_keycode(RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 1);
    QVERIFY(f.emulated->unlocked());
    const EntryBytes written = u16_entry({0x0D, 0x0E, RESET_KEYCODE, 0, RESET_KEYCODE});
    // Only the last two requests are compared, because the unlock exchange can come before them.
    QCOMPARE(f.requests().mid(f.requests().size() - 2), entry_write(0x04, 0, written));
    QCOMPARE(f.emulated->combo(0), written);
}

QTEST_MAIN(TestCombosEditor)
#include "test_combos_editor.moc"
