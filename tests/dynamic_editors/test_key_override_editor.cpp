/*
 * Tests the key-override tab against an emulated board with two entries. Entry 0 is STORED, and
 * entry 1 has its option byte set to 0xC1 by hand after serializing. One case checks the layout of
 * page 0, the labels of its check boxes and every loaded field. A data-driven case clicks one
 * input of page 0 through change() and expects exactly one write of STORED with that single field
 * altered. Other cases show that bit 6 of the option byte is dropped when the entry is written
 * back, and that RESET_KEYCODE calls the unlock gate only as the replacement key. init and cleanup
 * swap the Unlocker implementation out and back for every case.
 */
#include <QtTest>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

#include "core/keycodes/keycodes.h"
#include "dynamic_editor_fixture.h"
#include "gui/widgets/checkbox_no_padding.h"
#include "gui/widgets/key_widget.h"

namespace {

// Backspace becomes Delete with left Shift on layer 0; Shift is suppressed; options:
// trigger down, required mod down, negative mod up, enabled.
const KeyOverrideEntry STORED(0x2A, 0x4C, 0x0001, 0x02, 0x00, 0x02, KeyOverrideOptions(0x87));

// No tap-dance or combo entries, and two key overrides.
EmulatedKeyboardConfig override_config()
{
    EmulatedKeyboardConfig c = dynamic_config(0, 0, 2);
    c.key_overrides = {
        override_entry(STORED),
        // Its option byte becomes 0xC1 below: enabled, trigger down and the unused bit 6.
        override_entry(KeyOverrideEntry(0x04, 0x05, 0xFFFF, 0, 0, 0, KeyOverrideOptions(0)))};
    // Byte 9 of the serialized entry is the option byte; it is patched after serializing so that
    // it holds a bit the options type does not produce.
    c.key_overrides[1][9] = 0xC1;
    return c;
}

QStringList texts(const QList<CheckBoxNoPadding*>& boxes)
{
    // The labels are collected in the order the boxes are kept.
    QStringList out;
    for (QCheckBox* b : boxes)
        out << b->text();
    return out;
}

// Clicks one input of a page: a check box by its bit, or a key chooser to a code.
void change(KeyOverrideEntryUI* page, const QString& input, int value)
{
    // The page must be built first, so that its inputs exist before they are clicked.
    built(page);
    // Each check-box input toggles the box at index value; the key choosers are set to value
    // instead. An unknown name clicks nothing.
    if (input == "enable")
        page->enable_chk->click();
    else if (input == "layers")
        page->layers->checkboxes[value]->click();
    else if (input == "trigger")
        page->trigger_key->set_keycode(value);
    else if (input == "trigger_mods")
        page->trigger_mods->checkboxes[value]->click();
    else if (input == "negative")
        page->negative_mods->checkboxes[value]->click();
    else if (input == "suppressed")
        page->suppressed_mods->checkboxes[value]->click();
    else if (input == "replacement")
        page->key_replacement->set_keycode(value);
    else if (input == "options")
        page->options->checkboxes[value]->click();
}

}  // namespace

// The entry type must be registered here so that the data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(KeyOverrideEntry)

// The key-override tab against the emulated keyboard.
class TestKeyOverrideEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pages_show_the_table();
    void each_input_writes_its_field_data();
    void each_input_writes_its_field();
    void unused_option_bit_is_not_written_back();
    void reset_keycode_needs_unlock_only_as_replacement();

private:
    Unlocker::Implementation previous_gate;
};

void TestKeyOverrideEditor::init()
{
    // This stores the implementation that was set before, so that cleanup can restore it.
    previous_gate = Unlocker::set_implementation(nullptr);
}

void TestKeyOverrideEditor::cleanup()
{
    Unlocker::set_implementation(previous_gate);
}

void TestKeyOverrideEditor::pages_show_the_table()
{
    // The fixture's log is empty after its rebuild, so later checks see only what this case sends.
    DynamicEditorFixture<KeyOverride> f(override_config());
    KeyOverride* e = f.editor;
    QVERIFY(e->valid());
    // Pages are made as far as the table needs them.
    QCOMPARE(e->key_override_entries_available.size(), e->tabs->count());
    QCOMPARE(e->tabs->count(), 2);
    QCOMPARE(e->tabs->tabText(0), QString("1"));
    QCOMPARE(e->tabs->tabText(1), QString("2"));

    KeyOverrideEntryUI* page = built(e->key_override_entries[0]);
    QVERIFY(page->findChild<QScrollArea*>());
    // The page's own grid is the one with two columns; the mask widgets have more.
    QGridLayout* grid = nullptr;
    // If more than one two-column grid exists, the last one found is kept.
    for (QGridLayout* g : page->findChildren<QGridLayout*>())
        if (g->columnCount() == 2)
            grid = g;
    QVERIFY(grid);
    QStringList labels;
    QList<QWidget*> inputs;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Every row is expected to hold a QLabel in column 0 and its input in column 1.
        labels << qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget())->text();
        inputs << grid->itemAtPosition(row, 1)->widget();
    }
    QCOMPARE(labels, (QStringList{"启用键值覆盖", "键值覆盖有效层", "触发键值", "触发修饰键",
                                  "失效修饰键", "禁用修饰键", "输出键值", "选项"}));
    QCOMPARE(inputs,
             (QList<QWidget*>{page->enable_chk, page->layers, page->trigger_key, page->trigger_mods,
                              page->negative_mods, page->suppressed_mods, page->key_replacement,
                              page->options}));
    // Box i stands for bit i of the mask, so RGui is bit 7 (0x80).
    QCOMPARE(texts(page->trigger_mods->checkboxes),
             (QStringList{"LCtrl", "LShift", "LAlt", "LGui", "RCtrl", "RShift", "RAlt", "RGui"}));
    QStringList layer_names;
    // There are sixteen layer boxes, named 0 to 15, one for each bit of the layer mask.
    for (int x = 0; x < 16; ++x)
        layer_names << QString::number(x);
    QCOMPARE(texts(page->layers->checkboxes), layer_names);
    QCOMPARE(
        texts(page->options->checkboxes),
        (QStringList{"触发键按下时激活", "触发修饰键按下时激活", "失效修饰键释放时激活",
                     "任一修饰键按下时激活", "其他键按下时不失效", "键值覆盖失效后,触发键不触发"}));

    // The stored entry, field by field.
    QVERIFY(page->enable_chk->isChecked());
    QCOMPARE(page->trigger_key->keycode, 0x2A);
    QCOMPARE(page->key_replacement->keycode, 0x4C);
    QCOMPARE(page->layers->save(), 0x0001);
    QCOMPARE(page->trigger_mods->save(), 0x02);
    QCOMPARE(page->negative_mods->save(), 0x00);
    QCOMPARE(page->suppressed_mods->save(), 0x02);
    // The options widget serializes 0x87 as 0x07, because bit 7, the enabled flag, is shown by
    // enable_chk instead.
    QCOMPARE(page->options->save().serialize(), 0x07);
    QVERIFY(page->save() == STORED);

    // Loading pages writes nothing.
    e->rebuild(f.device);
    QVERIFY(f.requests().isEmpty());
}

void TestKeyOverrideEditor::each_input_writes_its_field_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("value");
    QTest::addColumn<KeyOverrideEntry>("expected");
    // Each expected entry is a copy of STORED with one edit applied.
    auto with = [](auto edit) {
        KeyOverrideEntry e = STORED;
        edit(e);
        return e;
    };
    // Turning enable off takes the option byte from 0x87 to 0x07.
    QTest::newRow("enable off, bit 7 only")
        << "enable" << 0 << with([](KeyOverrideEntry& e) { e.options.enabled = false; });
    // Clicking layer 15 gives 0x0001 | 0x8000 = 0x8001.
    QTest::newRow("layer 15") << "layers" << 15
                              << with([](KeyOverrideEntry& e) { e.layers = 0x8001; });
    // Layer 0 is already set, so clicking it clears the mask to 0.
    QTest::newRow("layer 0 off") << "layers" << 0
                                 << with([](KeyOverrideEntry& e) { e.layers = 0; });
    QTest::newRow("trigger key") << "trigger" << 0x0104
                                 << with([](KeyOverrideEntry& e) { e.trigger = 0x0104; });
    // 0x02 | 0x80 = 0x82.
    QTest::newRow("trigger RGui") << "trigger_mods" << 7
                                  << with([](KeyOverrideEntry& e) { e.trigger_mods = 0x82; });
    QTest::newRow("negative LCtrl")
        << "negative" << 0 << with([](KeyOverrideEntry& e) { e.negative_mod_mask = 0x01; });
    QTest::newRow("negative RAlt")
        << "negative" << 6 << with([](KeyOverrideEntry& e) { e.negative_mod_mask = 0x40; });
    // Bit 1 is the only suppressed modifier set, so clicking it leaves 0.
    QTest::newRow("suppressed LShift off")
        << "suppressed" << 1 << with([](KeyOverrideEntry& e) { e.suppressed_mods = 0; });
    QTest::newRow("replacement key")
        << "replacement" << 0xBEEF << with([](KeyOverrideEntry& e) { e.replacement = 0xBEEF; });
    // Bit 0 is set in 0x87, so clicking it clears the flag.
    QTest::newRow("option 0 off") << "options" << 0 << with([](KeyOverrideEntry& e) {
        e.options.activation_trigger_down = false;
    });
    // STORED leaves options 3, 4 and 5 clear, so a click turns each of them on.
    QTest::newRow("option 3") << "options" << 3
                              << with([](KeyOverrideEntry& e) { e.options.one_mod = true; });
    QTest::newRow("option 4") << "options" << 4 << with([](KeyOverrideEntry& e) {
        e.options.no_reregister_trigger = true;
    });
    QTest::newRow("option 5") << "options" << 5 << with([](KeyOverrideEntry& e) {
        e.options.no_unregister_on_other_key_down = true;
    });
}

void TestKeyOverrideEditor::each_input_writes_its_field()
{
    QFETCH(QString, input);
    QFETCH(int, value);
    QFETCH(KeyOverrideEntry, expected);
    DynamicEditorFixture<KeyOverride> f(override_config());
    change(f.editor->key_override_entries[0], input, value);

    // The expected requests are one set request with code 0x06 and its read-back.
    QCOMPARE(f.requests(), entry_write(0x06, 0, override_entry(expected)));
    QCOMPARE(f.emulated->key_override(0), override_entry(expected));
    // The option byte of entry 1 is never touched by a write to entry 0.
    QCOMPARE(f.emulated->key_override(1)[9], quint8(0xC1));
}

void TestKeyOverrideEditor::unused_option_bit_is_not_written_back()
{
    DynamicEditorFixture<KeyOverride> f(override_config());
    KeyOverrideEntryUI* page = built(f.editor->key_override_entries[1]);
    // 0xC1: enabled, trigger down, and the unused bit 6.
    QVERIFY(page->enable_chk->isChecked());
    // Of 0xC1, only bit 0 shows in the options; bit 7 goes to enable_chk, and bit 6 has no box.
    QCOMPARE(page->options->save().serialize(), 0x01);

    // Changing the trigger writes the whole entry as the page holds it. The option byte becomes
    // 0x81, so bit 6 is lost.
    page->trigger_key->set_keycode(0x06);
    const KeyOverrideEntry written(0x06, 0x05, 0xFFFF, 0, 0, 0, KeyOverrideOptions(0x81));
    QCOMPARE(f.requests(), entry_write(0x06, 1, override_entry(written)));
    QCOMPARE(f.emulated->key_override(1)[9], quint8(0x81));
}

void TestKeyOverrideEditor::reset_keycode_needs_unlock_only_as_replacement()
{
    DynamicEditorFixture<KeyOverride> f(override_config());
    RecordingUnlocker unlocker(f.emulated);
    KeyOverrideEntryUI* page = built(f.editor->key_override_entries[0]);

    // The trigger travels little-endian in bytes 0 and 1, and setting it to RESET_KEYCODE needs no
    // unlock.
    page->trigger_key->set_keycode(RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 0);
    QCOMPARE(f.emulated->key_override(0)[0], quint8(0x00));
    QCOMPARE(f.emulated->key_override(0)[1], quint8(0x5C));

    // The replacement travels in bytes 2 and 3, and this write calls the unlocker once and unlocks
    // the board.
    page->key_replacement->set_keycode(RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 1);
    QVERIFY(f.emulated->unlocked());
    QCOMPARE(f.emulated->key_override(0)[2], quint8(0x00));
    QCOMPARE(f.emulated->key_override(0)[3], quint8(0x5C));
}

QTEST_MAIN(TestKeyOverrideEditor)
#include "test_key_override_editor.moc"
