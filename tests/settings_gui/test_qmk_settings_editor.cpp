/*
 * Checks the QMK settings editor tab against an emulated keyboard using a small settings
 * definition. SettingsFixture opens the keyboard, lays the editor into a shown host widget and
 * rebuilds it from the device. It then clears the backend log, so requests() returns only what a
 * test's own clicks and edits send. Dialogs run in test mode with canned answers and a record of
 * what was shown. The tests check page titles, where a trailing "*" marks a changed page, the
 * button states, the widget values and the exact request bytes.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/qmk_settings_editor.h"
#include "tests/support/emulator_fixture.h"

namespace {

// Pages share id 1 (bits 0 and 1 on "Alpha*", bit 2 on "Beta"); "Alpha*" lists id 2
// before id 1 so that the save order (first met) differs from the id order. "Gamma"
// has one supported field out of five, "Delta" none.
const char* const DEFINITION = R"({"tabs": [
    {"name": "Alpha*", "fields": [
        {"qsid": 2, "type": "integer", "title": "two", "width": 2, "min": 10, "max": 100},
        {"qsid": 1, "type": "boolean", "bit": 0, "title": "bit zero", "width": 1},
        {"qsid": 1, "type": "boolean", "bit": 1, "title": "bit one"}]},
    {"name": "Beta", "fields": [
        {"qsid": 3, "type": "integer", "title": "three", "width": 1, "min": 0, "max": 50},
        {"qsid": 1, "type": "boolean", "bit": 2, "title": "bit two"}]},
    {"name": "Gamma", "fields": [
        {"qsid": 20, "type": "boolean", "bit": 0, "title": "absent a"},
        {"qsid": 21, "type": "boolean", "bit": 0, "title": "absent b"},
        {"qsid": 4, "type": "integer", "title": "four", "width": 4, "min": 0, "max": 1000},
        {"qsid": 22, "type": "integer", "title": "absent c", "width": 1, "min": 0, "max": 9},
        {"qsid": 23, "type": "boolean", "bit": 3, "title": "absent d"}]},
    {"name": "Delta", "fields": [
        {"qsid": 30, "type": "boolean", "bit": 0, "title": "never"}]}
]})";

// Id 40 is one the definition does not know.
EmulatedKeyboardConfig settings_config()
{
    // Each entry gives an id, its width in bytes matching the definition's widths, and the value
    // the emulator starts with. For id 1, 0x01 sets only bit 0.
    EmulatedKeyboardConfig c = basic_config(matrix_definition(1, 2));
    c.qmk_settings = {{1, 1, 0x01}, {2, 2, 50}, {3, 1, 7}, {4, 4, 300}, {40, 1, 9}};
    return c;
}

QByteArray set_req(int qsid, std::initializer_list<int> value)
{
    // The request starts with 0xFE 0x0B and the id in two little-endian bytes; the value bytes
    // overwrite the request from offset 4 onward. For example, set_req(4, {0x2C, 0x01, 0x00,
    // 0x00}) carries 0x012C = 300.
    QByteArray r = req({0xFE, 0x0B, qsid & 0xFF, qsid >> 8});
    int i = 4;
    for (int b : value)
        r[i++] = char(b);
    return r;
}

QByteArray get_req(int qsid)
{
    // A read request has the same layout under sub-command 0x0A and carries no value bytes.
    return req({0xFE, 0x0A, qsid & 0xFF, qsid >> 8});
}

// The requests of a full re-read: one query page, then every known id.
QList<QByteArray> reread()
{
    // The query starts at offset 0. Ids 1 to 4 follow in increasing order; id 40 is left out, and
    // so are the definition ids the keyboard does not list.
    return {req({0xFE, 0x09, 0, 0}), get_req(1), get_req(2), get_req(3), get_req(4)};
}

// Holds one emulated keyboard, its opened device and an editor built from it, and restores the HID
// globals when destroyed.
struct SettingsFixture {
    explicit SettingsFixture(const EmulatedKeyboardConfig& config = settings_config(),
                             std::function<void(EmulatedKeyboard*)> before_rebuild = {})
    {
        previous_sleep = set_hid_sleep([](int) {});
        emulated = backend.add_keyboard(config);
        set_hid_backend(&backend);
        device = find_kelo_devices(nlohmann::json(), true).value(0);
        device->open();
        editor = new QmkSettingsEditor();
        // host takes the editor as its layout, and with it ownership, so the fixture never deletes
        // editor itself.
        host.setLayout(editor);
        host.resize(800, 600);
        host.show();
        // The hook runs after the open and before rebuild, so it can change how the settings reads
        // behave.
        if (before_rebuild)
            before_rebuild(emulated);
        editor->rebuild(device);
        // Reads made by rebuild are dropped from the log, so requests() starts empty in every
        // test.
        backend.clear_log();
    }
    ~SettingsFixture()
    {
        set_hid_backend(nullptr);
        set_hid_sleep(previous_sleep);
    }

    // Returns null once the device's keyboard object has been reset.
    Keyboard* keyboard() const { return static_cast<KeloKeyboard*>(device.get())->keyboard.get(); }

    GenericOption* option(const QString& title) const
    {
        // Returns the first option on any page whose label text equals the title, skipping options
        // without a label, or null when none match.
        for (const auto& page : editor->tabs)
            for (GenericOption* opt : page)
                if (opt->lbl && opt->lbl->text() == title)
                    return opt;
        return nullptr;
    }
    QCheckBox* check(const QString& title) const
    {
        // qobject_cast gives null when the title belongs to another option type, so check and spin
        // then return null.
        auto* opt = qobject_cast<BooleanOption*>(option(title));
        return opt ? opt->checkbox : nullptr;
    }
    QSpinBox* spin(const QString& title) const
    {
        auto* opt = qobject_cast<IntegerOption*>(option(title));
        return opt ? opt->spinbox : nullptr;
    }
    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < editor->tabs_widget->count(); ++i)
            out << editor->tabs_widget->tabText(i);
        return out;
    }
    QList<QByteArray> requests() const
    {
        QList<QByteArray> out;
        // Bytes of every logged request, in the order they were sent.
        for (const EmulatorLogEntry& e : backend.log())
            out << e.bytes;
        return out;
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    SleepFunction previous_sleep;
    EmulatorBackend backend;
    EmulatedKeyboard* emulated = nullptr;
    std::shared_ptr<KeloDevice> device;
    QWidget host;
    QmkSettingsEditor* editor = nullptr;
};

}  // namespace

class TestQmkSettingsEditor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void valid_data();
    void valid();
    void pages_show_supported_fields_with_keyboard_values();
    void marks_compare_per_id();
    void save_writes_every_shown_id_in_page_order();
    void undo_rereads_the_keyboard();
    void reset_asks_first_data();
    void reset_asks_first();
    void bits_no_field_covers_are_kept();
    void out_of_range_value_is_shown_as_read_data();
    void out_of_range_value_is_shown_as_read();
    void failed_read_is_disabled_and_never_written();
    void dropped_keyboard_object_is_left_alone();
};

void TestQmkSettingsEditor::initTestCase()
{
    // Parses the definition once and installs it for every test in the class.
    QmkSettings::initialize_from(nlohmann::json::parse(DEFINITION));
}

void TestQmkSettingsEditor::init()
{
    // Test mode records each dialog and answers it from the queued answer; clear empties the
    // record left by earlier tests.
    Dialogs::set_test_mode(true);
    Dialogs::clear();
}

void TestQmkSettingsEditor::cleanup()
{
    Dialogs::set_test_mode(false);
}

void TestQmkSettingsEditor::valid_data()
{
    QTest::addColumn<int>("kelo_protocol");
    QTest::addColumn<bool>("with_settings");
    QTest::addColumn<bool>("expected");
    // Validity needs both protocol 4 or later and a keyboard that lists settings; either one alone
    // is not enough.
    QTest::newRow("protocol 4 with settings") << 4 << true << true;
    QTest::newRow("protocol 3 with settings") << 3 << true << false;
    QTest::newRow("protocol 5 without settings") << 5 << false << false;
}

void TestQmkSettingsEditor::valid()
{
    QFETCH(int, kelo_protocol);
    QFETCH(bool, with_settings);
    QFETCH(bool, expected);
    EmulatedKeyboardConfig c = settings_config();
    c.kelo_protocol = kelo_protocol;
    if (!with_settings)
        c.qmk_settings.clear();
    SettingsFixture f(c);
    QCOMPARE(f.editor->valid(), expected);
    QCOMPARE(f.editor->tabs_widget->count() > 0, expected);

    // Without a device (unplugged) the tab is not valid; its last pages stay.
    int pages = f.editor->tabs_widget->count();
    // Rebuilding without a device sends nothing and keeps the pages built before.
    f.editor->rebuild(nullptr);
    QVERIFY(!f.editor->valid());
    QCOMPARE(f.editor->tabs_widget->count(), pages);
    QVERIFY(f.requests().isEmpty());
}

void TestQmkSettingsEditor::pages_show_supported_fields_with_keyboard_values()
{
    SettingsFixture f;
    // The "*" the file ends a title with goes when the marks are computed.
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    // Delta has no supported field and gets no page, while Gamma keeps only "four" of its five
    // fields.
    QCOMPARE(f.editor->tabs.size(), 3);
    QCOMPARE(f.editor->tabs[0].size(), 3);
    QCOMPARE(f.editor->tabs[1].size(), 2);
    QCOMPARE(f.editor->tabs[2].size(), 1);
    QVERIFY(!f.option("absent a") && !f.option("never"));

    QVERIFY(f.check("bit zero")->isChecked());
    QVERIFY(!f.check("bit one")->isChecked());
    QVERIFY(!f.check("bit two")->isChecked());
    QCOMPARE(f.spin("two")->value(), 50);
    QCOMPARE(f.spin("two")->minimum(), 10);
    QCOMPARE(f.spin("two")->maximum(), 100);
    QCOMPARE(f.spin("three")->value(), 7);
    QCOMPARE(f.spin("four")->value(), 300);
    for (const auto& page : f.editor->tabs)
        for (GenericOption* opt : page)
            QVERIFY(opt->has_value());

    // Save and undo stay disabled until some value differs from what was read, whereas reset is
    // enabled from the start.
    QVERIFY(!f.editor->btn_save->isEnabled());
    QVERIFY(!f.editor->btn_undo->isEnabled());
    QVERIFY(f.editor->btn_reset->isEnabled());
    QCOMPARE(f.editor->btn_save->text(), QString("保存"));
    QCOMPARE(f.editor->btn_undo->text(), QString("撤销"));
    QCOMPARE(f.editor->btn_reset->text(), QString("重置"));
    // Id 40 is listed but unknown: never read.
    QVERIFY(f.keyboard()->supported_settings.count(40));
    QVERIFY(!f.keyboard()->settings.count(40));
}

void TestQmkSettingsEditor::marks_compare_per_id()
{
    SettingsFixture f;
    // Bit 2 of id 1 sits on "Beta", bits 0 and 1 on "Alpha": both pages change.
    f.check("bit two")->click();
    QCOMPARE(f.titles(), (QStringList{"Alpha*", "Beta*", "Gamma"}));
    QVERIFY(f.editor->btn_save->isEnabled());
    QVERIFY(f.editor->btn_undo->isEnabled());

    // Back to what the keyboard holds: no marks, nothing to save.
    f.check("bit two")->click();
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    QVERIFY(!f.editor->btn_save->isEnabled());
    QVERIFY(!f.editor->btn_undo->isEnabled());

    // 301 differs from the 300 read, so only Gamma is marked, and nothing is sent before save.
    f.spin("four")->setValue(301);
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma*"}));
    QVERIFY(f.requests().isEmpty());
}

void TestQmkSettingsEditor::save_writes_every_shown_id_in_page_order()
{
    SettingsFixture f;
    f.check("bit two")->click();
    f.click(f.editor->btn_save);
    // Every shown id is written, not just the changed one, in first-met order across pages: 2, 1,
    // 3, 4. Id 1 becomes 0x01 | 0x04 = 5, id 2 is 50 = 0x32 over two bytes, and id 4 is 300 = 0x2C
    // 0x01 0x00 0x00.
    QCOMPARE(f.requests(),
             (QList<QByteArray>{set_req(2, {0x32, 0x00}), set_req(1, {0x05}), set_req(3, {0x07}),
                                set_req(4, {0x2C, 0x01, 0x00, 0x00})}));
    QCOMPARE(f.emulated->qmk_setting(1), std::optional<quint32>(5));
    // After the save, the keyboard object's cached value matches what was written, so no page
    // stays marked.
    QCOMPARE(f.keyboard()->settings.at(1), qint64(5));
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    QVERIFY(!f.editor->btn_save->isEnabled());
    QVERIFY(!f.editor->btn_undo->isEnabled());

    // Disabled again: a click sends nothing.
    f.backend.clear_log();
    f.click(f.editor->btn_save);
    QVERIFY(f.requests().isEmpty());
}

void TestQmkSettingsEditor::undo_rereads_the_keyboard()
{
    SettingsFixture f;
    f.spin("two")->setValue(99);
    f.check("bit zero")->click();
    QCOMPARE(f.titles(), (QStringList{"Alpha*", "Beta*", "Gamma"}));
    // Undo discards the edits by sending the full reread sequence and refilling the widgets from
    // the answers.
    f.click(f.editor->btn_undo);
    QCOMPARE(f.requests(), reread());
    QCOMPARE(f.spin("two")->value(), 50);
    QVERIFY(f.check("bit zero")->isChecked());
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    QVERIFY(!f.editor->btn_save->isEnabled());
    // The emulator still holds 50 because the edit was never saved.
    QCOMPARE(f.emulated->qmk_setting(2), std::optional<quint32>(50));
}

void TestQmkSettingsEditor::reset_asks_first_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestQmkSettingsEditor::reset_asks_first()
{
    QFETCH(bool, yes);
    SettingsFixture f;
    // A saved 60 makes the reset observable, since the emulator's default for id 2 is 50.
    f.spin("two")->setValue(60);
    f.click(f.editor->btn_save);
    QCOMPARE(f.emulated->qmk_setting(2), std::optional<quint32>(60));
    f.backend.clear_log();

    // The queued answer decides the question that reset shows before it sends anything.
    Dialogs::set_next_answer(yes ? QMessageBox::Yes : QMessageBox::No);
    f.click(f.editor->btn_reset);
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::Question);
    QCOMPARE(Dialogs::shown().first().title, QString());
    QCOMPARE(Dialogs::shown().first().text, QString("是否重置全部设置并恢复到默认设置?"));
    if (!yes) {
        QVERIFY(f.requests().isEmpty());
        QCOMPARE(f.spin("two")->value(), 60);
        return;
    }
    // A yes sends the reset command 0xFE 0x0C, then a full reread that brings id 2 back to the
    // emulator default of 50.
    QCOMPARE(f.requests(), QList<QByteArray>{req({0xFE, 0x0C})} + reread());
    QCOMPARE(f.emulated->qmk_setting(2), std::optional<quint32>(50));
    QCOMPARE(f.spin("two")->value(), 50);
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
}

void TestQmkSettingsEditor::bits_no_field_covers_are_kept()
{
    EmulatedKeyboardConfig c = settings_config();
    c.qmk_settings[0].default_value = 0x81;  // bit 7 has no field
    SettingsFixture f(c);
    QVERIFY(f.check("bit zero")->isChecked());
    // Not an edit: nothing is marked.
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    QVERIFY(!f.editor->btn_save->isEnabled());
    // A change of a shown bit writes that bit and keeps the one nobody sees.
    f.check("bit zero")->click();
    f.click(f.editor->btn_save);
    // 0x81 with bit 0 cleared gives 0x80, so bit 7 survives the write.
    QVERIFY(f.requests().contains(set_req(1, {0x80})));
    QCOMPARE(f.emulated->qmk_setting(1), std::optional<quint32>(0x80));
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
}

void TestQmkSettingsEditor::out_of_range_value_is_shown_as_read_data()
{
    QTest::addColumn<int>("qsid");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("above max") << 2 << quint32(500) << "two"
                               << "500" << true << set_req(2, {0xF4, 0x01});
    QTest::newRow("below min") << 2 << quint32(5) << "two"
                               << "5" << true << set_req(2, {0x05});
    // Beyond what a spin box holds: shown, but neither editable nor written.
    QTest::newRow("beyond a spin box") << 4 << quint32(0xFFFFFFFF) << "four"
                                       << "4294967295" << false << QByteArray();
}

void TestQmkSettingsEditor::out_of_range_value_is_shown_as_read()
{
    QFETCH(int, qsid);
    QFETCH(quint32, value);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(bool, editable);
    QFETCH(QByteArray, written);
    EmulatedKeyboardConfig c = settings_config();
    // Only the setting with the row's id starts from the row's value; the others keep
    // settings_config values.
    for (EmulatedQmkSetting& s : c.qmk_settings)
        if (s.id == qsid)
            s.default_value = value;
    SettingsFixture f(c);
    QSpinBox* box = f.spin(title);
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->isEnabled(), editable);
    // Not clamped, so nothing counts as changed.
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
    QVERIFY(!f.editor->btn_save->isEnabled());

    // Saving another change writes the value back as read, or not at all.
    f.check("bit two")->click();
    f.click(f.editor->btn_save);
    int writes = 0;
    for (const QByteArray& r : f.requests())
        writes += r.startsWith(set_req(qsid, {}).left(4)) ? 1 : 0;
    QCOMPARE(writes, editable ? 1 : 0);
    if (editable)
        QVERIFY(f.requests().contains(written));
    // The emulator ends up holding the original value, whether it was written back unchanged or
    // not written at all.
    QCOMPARE(f.emulated->qmk_setting(qsid), std::optional<quint32>(value));
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));
}

void TestQmkSettingsEditor::failed_read_is_disabled_and_never_written()
{
    // Ids are read in increasing order: the first read, id 1, fails.
    SettingsFixture f(settings_config(), [](EmulatedKeyboard* emu) { emu->fail_status(1); });
    QVERIFY(f.keyboard()->supported_settings.count(1));
    QVERIFY(!f.keyboard()->settings.count(1));
    for (const QString bit : {"bit zero", "bit one", "bit two"}) {
        QVERIFY(!f.check(bit)->isEnabled());
        // An unread value shows as partially checked and disabled, with has_value false.
        QCOMPARE(f.check(bit)->checkState(), Qt::PartiallyChecked);
        QVERIFY(!f.option(bit)->has_value());
    }
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta", "Gamma"}));

    f.spin("three")->setValue(8);
    QCOMPARE(f.titles(), (QStringList{"Alpha", "Beta*", "Gamma"}));
    f.click(f.editor->btn_save);
    // Id 1, which was never read, is left out of the save, and the other ids keep their page
    // order.
    QCOMPARE(f.requests(), (QList<QByteArray>{set_req(2, {0x32, 0x00}), set_req(3, {0x08}),
                                              set_req(4, {0x2C, 0x01, 0x00, 0x00})}));
    // The emulator keeps id 1's starting value of 1.
    QCOMPARE(f.emulated->qmk_setting(1), std::optional<quint32>(1));

    // Undo reads again; this time the value comes.
    f.backend.clear_log();
    // reload_settings sends the same reread sequence as undo and re-enables the bits once their
    // value arrives.
    f.editor->reload_settings();
    QCOMPARE(f.requests(), reread());
    QVERIFY(f.check("bit zero")->isEnabled());
    QCOMPARE(f.check("bit zero")->checkState(), Qt::Checked);
    QCOMPARE(f.check("bit one")->checkState(), Qt::Unchecked);
}

void TestQmkSettingsEditor::dropped_keyboard_object_is_left_alone()
{
    SettingsFixture f;
    f.spin("two")->setValue(70);
    // A reopen that failed leaves the device without its keyboard object.
    static_cast<KeloKeyboard*>(f.device.get())->keyboard.reset();
    // A yes is queued so that a question, if one were shown, would let the reset go ahead; the
    // empty dialog record below shows that none is asked.
    Dialogs::set_next_answer(QMessageBox::Yes);
    f.click(f.editor->btn_save);
    f.click(f.editor->btn_undo);
    f.click(f.editor->btn_reset);
    f.spin("two")->setValue(71);
    QVERIFY(f.requests().isEmpty());
    QVERIFY(Dialogs::shown().isEmpty());
    QVERIFY(!f.editor->valid());
}

QTEST_MAIN(TestQmkSettingsEditor)
#include "test_qmk_settings_editor.moc"
