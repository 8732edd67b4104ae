/*
 * Drives the macro editor through MacroFixture: an emulated keyboard with four macros ("ab", "c"
 * and two empty ones) in a 40-byte buffer, a scripted recorder, and an unlock gate that records
 * how many requests came before it ran. Tests act on page widgets, then check the page's saved
 * JSON, the editor's serialized buffer, the memory gauge, the tab marks, and the emulator's
 * requests, where 0x0C, 0x0D and 0x0E start a reload and 0x0F carries a write. Dialogs run in test
 * mode, so shown texts are collected and file names are supplied beforehand. Pages are built
 * lazily, so tests reach them through page(i).
 */
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "core/keycodes/keycodes.h"
#include "gui/macro/action_ui.h"
#include "gui/macro/deletable_key_widget.h"
#include "gui/macro/macro_line.h"
#include "gui/macro/textbox_window.h"
#include "gui/widgets/square_button.h"
#include "tests/macros/macro_fixture.h"
#include "tests/support/error_of.h"

namespace {

// The explicit size keeps embedded NULs and the bytes after them; the const char* constructor
// alone would stop at the first NUL.
QByteArray bytes(const char* data, int size)
{
    return QByteArray(data, size);
}

// The page's actions in their saved form, as one compact JSON text.
QString saved(MacroTab* tab)
{
    // The compact dump has no spaces, unlike the pretty text of actions_text.
    nlohmann::json out = nlohmann::json::array();
    for (const ActionPtr& a : tab->actions())
        out.push_back(a->save());
    return QString::fromStdString(out.dump());
}

QList<QByteArray> writes(const QList<QByteArray>& requests)
{
    // Keeps only the 0x0F write pieces. at(0) assumes that no request is empty.
    QList<QByteArray> out;
    for (const QByteArray& r : requests)
        if (r.at(0) == char(0x0F))
            out << r;
    return out;
}

// Records built as the recorder builds them, by recorder alias names such as "left shift".
KeyPtr down(const char* name)
{
    return std::make_shared<KeyDown>(Keycode::find_by_recorder_alias(name));
}
KeyPtr up(const char* name)
{
    return std::make_shared<KeyUp>(Keycode::find_by_recorder_alias(name));
}

// Counts the warnings shown since the last Dialogs::clear; each bool adds 0 or 1.
int warnings()
{
    int n = 0;
    for (const Dialogs::Shown& s : Dialogs::shown())
        n += s.kind == Dialogs::Kind::Warning;
    return n;
}

QLineEdit* text_field(MacroLine* line)
{
    // static_cast, so this may only be used on rows whose action UI is a text row.
    return static_cast<ActionTextUI*>(line->action_ui)->text;
}

}  // namespace

class TestMacroEditor : public QObject {
    Q_OBJECT

private slots:
    void pages_titles_and_gauge();
    void gauge_turns_red_and_save_follows_the_buffer();
    void save_unlocks_then_writes_exactly_the_buffer();
    void revert_rereads_the_keyboard();
    void untypable_text_is_marked_and_kept_data();
    void untypable_text_is_marked_and_kept();
    void plus_then_delete_edits_the_key_list();
    void kind_change_keeps_position_and_restriction_data();
    void kind_change_keeps_position_and_restriction();
    void rows_move_and_go();
    void text_window_shows_and_applies();
    void apply_text_data();
    void apply_text();
    void text_window_files();
    void macros_beyond_the_pages_survive_a_save();
    void untouched_macros_keep_their_bytes();
    void pages_are_made_when_shown();
    void recording_becomes_rows();
    void failed_recording_leaves_the_page();
    void keyboard_going_away();
};

void TestMacroEditor::pages_titles_and_gauge()
{
    MacroFixture f;
    QCOMPARE(f.editor->tabs->count(), 4);
    QCOMPARE(f.editor->tabs->tabText(0), QString("宏0"));
    QCOMPARE(f.editor->tabs->tabText(3), QString("宏3"));
    QCOMPARE(saved(f.page(0)), QString(R"([["text","ab"]])"));
    QCOMPARE(saved(f.page(1)), QString(R"([["text","c"]])"));
    QCOMPARE(f.page(2)->lines.size(), 0);
    // 7 bytes: "ab\0c\0" is 5, plus one terminator for each of the two empty macros.
    QCOMPARE(f.editor->lbl_memory->text(), QString("宏已使用空间:7/40"));
    QVERIFY(!f.editor->btn_save->isEnabled());
    QVERIFY(f.editor->lbl_extra->isHidden());
    // The record button shows because there is a recorder.
    QVERIFY(!f.page(0)->btn_record->isHidden());
    QVERIFY(f.page(0)->btn_record_stop->isHidden());

    // No macros at all: no page, the gauge counts the lone terminator.
    EmulatedKeyboardConfig none = macro_config();
    none.macro_count = 0;
    none.macro_buffer.clear();
    MacroFixture g(none);
    QCOMPARE(g.editor->tabs->count(), 0);
    QCOMPARE(g.editor->lbl_memory->text(), QString("宏已使用空间:1/40"));
    QVERIFY(!g.editor->btn_save->isEnabled());
}

void TestMacroEditor::gauge_turns_red_and_save_follows_the_buffer()
{
    MacroFixture f;
    QLineEdit* field = text_field(f.page(0)->lines[0]);

    field->setText("abc");
    // One letter more gives 8/40. Only tab 0 gets the "*" mark, because only its macro differs
    // from the keyboard.
    QCOMPARE(f.editor->lbl_memory->text(), QString("宏已使用空间:8/40"));
    QVERIFY(f.editor->btn_save->isEnabled());
    QCOMPARE(f.editor->tabs->tabText(0), QString("宏0*"));
    QCOMPARE(f.editor->tabs->tabText(1), QString("宏1"));

    // Back to what the keyboard holds: nothing to save, no mark.
    field->setText("ab");
    QVERIFY(!f.editor->btn_save->isEnabled());
    QCOMPARE(f.editor->tabs->tabText(0), QString("宏0"));

    // One byte over the buffer: red gauge, no Save.
    field->setText(QString(36, 'x'));
    // 36 letters and a NUL give 37, plus "c\0" and two terminators, 41.
    QCOMPARE(f.editor->lbl_memory->text(), QString("宏已使用空间:41/40"));
    QCOMPARE(f.editor->lbl_memory->styleSheet(), QString("QLabel { color: red; }"));
    QVERIFY(!f.editor->btn_save->isEnabled());
    // 35 letters give exactly 40, which still fits, so the limit is inclusive.
    field->setText(QString(35, 'x'));
    QCOMPARE(f.editor->lbl_memory->styleSheet(), QString());
    QVERIFY(f.editor->btn_save->isEnabled());

    // A NUL cannot be stored: said in red, nothing to save.
    field->setText(QString("a") + QChar(0) + "b");
    QCOMPARE(f.editor->lbl_memory->text(), QString("宏无法保存: 宏0的文本含有 NUL 字符"));
    QCOMPARE(f.editor->lbl_memory->styleSheet(), QString("QLabel { color: red; }"));
    QVERIFY(!f.editor->btn_save->isEnabled());
    QCOMPARE(f.editor->tabs->tabText(0), QString("宏0*"));
    // on_save with an unstorable macro sends no request, not even the unlock gate's.
    f.editor->on_save();
    QVERIFY(f.emulated->requests().isEmpty());
}

void TestMacroEditor::save_unlocks_then_writes_exactly_the_buffer()
{
    MacroFixture f;
    f.page(2)->btn_tap_enter->click();
    // Macro 2 becomes the tap item 01 01 with keycode 0x28 (Enter), followed by its terminator and
    // then macro 3's terminator: 10 bytes in all.
    const QByteArray expected = bytes("ab\0c\0\x01\x01\x28\0\0", 10);
    QCOMPARE(f.editor->serialize(), expected);

    f.editor->btn_save->click();
    const QList<QByteArray> requests = f.emulated->requests();
    const QList<QByteArray> w = writes(requests);
    QCOMPARE(w.size(), 1);
    // One piece: command 0x0F, offset 0 0, length 10, then the bytes. Only the serialized length
    // is written, not the whole 40-byte buffer.
    QCOMPARE(w[0], req({0x0F, 0, 0, 10, 'a', 'b', 0, 'c', 0, 1, 1, 0x28, 0, 0}));
    // The gate ran once, before the first write.
    QCOMPARE(f.unlock_at.size(), 1);
    // unlock_at holds the request count at the moment the gate ran, so a value no greater than the
    // write's index puts the gate first.
    QVERIFY(f.unlock_at[0] <= requests.indexOf(w[0]));
    QCOMPARE(f.stored(10), expected);
    QCOMPARE(f.keyboard()->macro, expected);
    QVERIFY(!f.editor->btn_save->isEnabled());
    QCOMPARE(f.editor->tabs->tabText(2), QString("宏2"));

    // Nothing changed since: another Save sends nothing at all.
    f.emulated->clear_requests();
    // The buffer now equals the keyboard's copy, so neither the gate nor any request runs.
    f.editor->on_save();
    QVERIFY(f.emulated->requests().isEmpty());
    QCOMPARE(f.unlock_at.size(), 1);

    // A refused unlock writes nothing.
    EmulatedKeyboardConfig locked = macro_config();
    locked.start_unlocked = false;
    MacroFixture g(locked);
    text_field(g.page(0)->lines[0])->setText("z");
    // The gate throws because the emulator reports a locked status, and on_save lets the error
    // through.
    QVERIFY(!error_of([&] { g.editor->on_save(); }).isEmpty());
    QVERIFY(writes(g.emulated->requests()).isEmpty());
    // The emulator still holds the original five bytes, followed by zeros.
    QCOMPARE(g.stored(7), bytes("ab\0c\0\0\0", 7));
}

void TestMacroEditor::revert_rereads_the_keyboard()
{
    MacroFixture f;
    text_field(f.page(0)->lines[0])->setText("changed");
    // Page 1 gains a row and becomes current before the revert.
    f.page(1)->btn_add->click();
    f.editor->tabs->setCurrentIndex(1);
    f.editor->btn_revert->click();
    // The user stays on the macro being reverted.
    QCOMPARE(f.editor->tabs->currentIndex(), 1);
    const QList<QByteArray> requests = f.emulated->requests();
    QVERIFY(!requests.isEmpty());
    // The revert reads the keyboard afresh: count, size, then buffer pieces. Page 1 is back to its
    // single row.
    QCOMPARE(requests[0], req({0x0C}));
    QCOMPARE(requests[1], req({0x0D}));
    QCOMPARE(requests[2].at(0), char(0x0E));
    QCOMPARE(saved(f.page(0)), QString(R"([["text","ab"]])"));
    QCOMPARE(f.page(1)->lines.size(), 1);
    QVERIFY(!f.editor->btn_save->isEnabled());
    QCOMPARE(f.editor->tabs->tabText(0), QString("宏0"));
}

void TestMacroEditor::untypable_text_is_marked_and_kept_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marked");
    // Only characters from space to tilde count as typable; anything else is marked but still
    // stored.
    QTest::newRow("printable ASCII, space to tilde") << "a b~" << false;
    QTest::newRow("accented letter") << QString::fromUtf8("café") << true;
    QTest::newRow("Chinese") << QString::fromUtf8("中") << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) << true;
}

void TestMacroEditor::untypable_text_is_marked_and_kept()
{
    QFETCH(QString, text);
    QFETCH(bool, marked);
    MacroFixture f;
    auto* row = static_cast<ActionTextUI*>(f.page(0)->lines[0]->action_ui);
    QVERIFY(row->lbl_untypable->isHidden());
    row->text->setText(text);
    QCOMPARE(!row->lbl_untypable->isHidden(), marked);
    // Stored as typed all the same.
    QCOMPARE(f.editor->serialize().left(text.toUtf8().size() + 1), text.toUtf8() + '\0');
    row->text->setText("ab");
    QVERIFY(row->lbl_untypable->isHidden());
}

void TestMacroEditor::plus_then_delete_edits_the_key_list()
{
    MacroFixture f;
    MacroTab* tab = f.page(2);
    tab->btn_tap_enter->click();
    auto* keys = static_cast<ActionSequenceUI*>(tab->lines[0]->action_ui);
    keys->btn_plus->click();
    // Plus appends a transparent key, whose keycode is 1.
    QCOMPARE(saved(tab), QString(R"([["tap","KC_ENTER","KC_TRNS"]])"));
    QCOMPARE(keys->widgets.size(), 2);
    QCOMPARE(keys->widgets[1]->keycode, 1);

    // Picking a key in a chooser changes that key only.
    keys->widgets[1]->set_keycode(0x04);
    QCOMPARE(saved(tab), QString(R"([["tap","KC_ENTER","KC_A"]])"));

    // Delete released on a chooser removes its key.
    QTest::keyRelease(keys->widgets[0], Qt::Key_Delete);
    QCOMPARE(saved(tab), QString(R"([["tap","KC_A"]])"));
    QCOMPARE(keys->widgets.size(), 1);

    // So does choosing KC_NO.
    keys->widgets[0]->set_keycode(0);
    QCOMPARE(saved(tab), QString(R"([["tap"]])"));
    QCOMPARE(keys->widgets.size(), 0);
    QCOMPARE(f.editor->serialize(), bytes("ab\0c\0\0\0", 7));
}

void TestMacroEditor::kind_change_keeps_position_and_restriction_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("basic_only");
    QTest::newRow("protocol 4: basic keycodes only") << 4 << true;
    QTest::newRow("protocol 5: any keycode") << 5 << false;
}

void TestMacroEditor::kind_change_keeps_position_and_restriction()
{
    QFETCH(int, protocol);
    QFETCH(bool, basic_only);
    MacroFixture f(macro_config(protocol));
    MacroTab* tab = f.page(0);
    tab->btn_tap_enter->click();
    tab->btn_add->click();
    MacroLine* line = tab->lines[1];

    // Index 1 of the kind box is press. The same MacroLine stays in place, and its new action UI
    // takes the same grid cell, row 1 column 2.
    line->select_type->setCurrentIndex(1);  // press
    QCOMPARE(tab->lines[1], line);
    QCOMPARE(saved(tab), QString(R"([["text","ab"],["down"],["text",""]])"));
    int row, column, rs, cs;
    tab->container->getItemPosition(tab->container->indexOf(line->action_ui), &row, &column, &rs,
                                    &cs);
    QCOMPARE(row, 1);
    QCOMPARE(column, 2);

    auto* keys = static_cast<ActionSequenceUI*>(line->action_ui);
    keys->btn_plus->click();
    // On protocol 4 the chooser uses the masked filter. Setting 0x5F12 is then refused and the key
    // stays at 1, while protocol 5 accepts it as given.
    const KeycodeFilter expected = basic_only ? keycode_filter_masked : keycode_filter_any;
    QVERIFY(keys->widgets[0]->keycode_filter == expected);
    keys->widgets[0]->set_keycode(0x5F12);
    QCOMPARE(keys->widgets[0]->keycode, basic_only ? 1 : 0x5F12);

    // The delay kind is offered from protocol 2 on.
    QCOMPARE(line->select_type->count(), 5);
    // On a protocol-1 board, a newly added row offers one kind fewer.
    MacroFixture old(macro_config(1));
    old.page(0)->btn_add->click();
    QCOMPARE(old.page(0)->lines[1]->select_type->count(), 4);
}

void TestMacroEditor::rows_move_and_go()
{
    MacroFixture f;
    MacroTab* tab = f.page(0);
    tab->btn_tap_enter->click();
    // The first row cannot go up and the last cannot go down, so both clicks leave the order as it
    // was.
    tab->lines[0]->btn_up->click();    // first row up: nothing
    tab->lines[1]->btn_down->click();  // last row down: nothing
    QCOMPARE(saved(tab), QString(R"([["text","ab"],["tap","KC_ENTER"]])"));
    tab->lines[1]->btn_up->click();
    QCOMPARE(saved(tab), QString(R"([["tap","KC_ENTER"],["text","ab"]])"));
    int row, column, rs, cs;
    // After the swap, the grid rows follow the list order.
    tab->container->getItemPosition(tab->container->indexOf(tab->lines[0]->action_ui), &row,
                                    &column, &rs, &cs);
    QCOMPARE(row, 0);
    // Removing row 0 moves the remaining row up to grid row 0.
    tab->lines[0]->btn_remove->click();
    QCOMPARE(saved(tab), QString(R"([["text","ab"]])"));
    tab->container->getItemPosition(tab->container->indexOf(tab->lines[0]->action_ui), &row,
                                    &column, &rs, &cs);
    QCOMPARE(row, 0);
}

void TestMacroEditor::text_window_shows_and_applies()
{
    MacroFixture f;
    MacroTab* tab = f.page(0);
    tab->btn_tap_enter->click();
    text_field(tab->lines[0])->setText("é");
    // actions_text is the spaced form with non-ASCII escaped, unlike saved's compact dump.
    QCOMPARE(tab->actions_text(), QString(R"([["text", "\u00e9"], ["tap", "KC_ENTER"]])"));

    // Cancel keeps the page.
    tab->btn_text_window->click();
    // QPointer reads as null if the window has been deleted, rather than dangling.
    QPointer<TextboxWindow> w = tab->text_window;
    QVERIFY(w);
    // The window opens with its whole text selected.
    QCOMPARE(w->textbox->textCursor().selectedText(), w->get_text());
    w->textbox->setPlainText(R"([["text", "zz"]])");
    w->btn_cancel->click();
    QCOMPARE(saved(tab), QString(R"([["text","é"],["tap","KC_ENTER"]])"));

    // Escape rejects too.
    tab->btn_text_window->click();
    w = tab->text_window;
    w->textbox->setPlainText(R"([["text", "zz"]])");
    QTest::keyClick(w->textbox, Qt::Key_Escape);
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QCOMPARE(saved(tab), QString(R"([["text","é"],["tap","KC_ENTER"]])"));

    // Apply replaces the rows.
    tab->btn_text_window->click();
    w = tab->text_window;
    w->textbox->setPlainText(R"([["down", "KC_LSHIFT"], ["text", "x"], ["delay", 300]])");
    w->btn_apply->click();
    // Apply rebuilds the rows from the text, and the delay row's spin box shows 300.
    QCOMPARE(saved(tab), QString(R"([["down","KC_LSHIFT"],["text","x"],["delay",300]])"));
    QCOMPARE(static_cast<ActionDelayUI*>(tab->lines[2]->action_ui)->value->value(), 300);
    QCOMPARE(f.editor->tabs->tabText(0), QString("宏0*"));
    // Applying text marks the tab but sends nothing to the keyboard.
    QVERIFY(f.emulated->requests().isEmpty());
}

void TestMacroEditor::apply_text_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QStringList>("reported");
    // Page 0's original rows, expected whenever the text is refused as a whole.
    const QString kept = R"([["text","ab"]])";
    QTest::newRow("empty text clears") << 5 << ""
                                       << "[]" << false << QStringList();
    QTest::newRow("empty list clears") << 5 << "[]"
                                       << "[]" << false << QStringList();
    // A JSON object is not a list of actions, so the rows stay unchanged without any dialog.
    QTest::newRow("object changes nothing")
        << 5 << R"({"a": [1, 2]})" << kept << false << QStringList();
    QTest::newRow("not JSON") << 5 << R"([["text", "a")" << kept << true << QStringList();
    // An unknown tag is dropped silently. The number 4 in a tap is read as keycode 4, which is
    // KC_A.
    QTest::newRow("unknown tags skipped quietly")
        << 5 << R"([["beep", 1], ["tap", "KC_A", 4]])"
        << R"([["tap","KC_A","KC_A"]])" << false << QStringList();
    // Each bad element is dropped and quoted in its original text, all of them in a single dialog,
    // while good elements are kept.
    QTest::newRow("malformed elements reported once")
        << 5 << R"([["text"], "x", ["tap", "KC_B"], ["delay", -1], ["tap", "NO_SUCH_KEY"]])"
        << R"([["tap","KC_B"]])" << false
        << QStringList{R"(["text"])", R"("x")", R"(["delay", -1])", R"(["tap", "NO_SUCH_KEY"])"};
    QTest::newRow("NUL in a text reported")
        << 5 << R"([["text", "a\u0000"], ["text", "ok"]])"
        << R"([["text","ok"]])" << false << QStringList{R"(["text", "a\u0000"])"};
    QTest::newRow("delay below protocol 2 reported")
        << 1 << R"([["delay", 10], ["text", "ok"]])"
        << R"([["text","ok"]])" << false << QStringList{R"(["delay", 10])"};
}

void TestMacroEditor::apply_text()
{
    QFETCH(int, protocol);
    QFETCH(QString, text);
    QFETCH(QString, rows);
    QFETCH(bool, raises);
    QFETCH(QStringList, reported);
    MacroFixture f(macro_config(protocol));
    MacroTab* tab = f.page(0);
    // error_of gives the exception's message, or an empty string when nothing was thrown.
    const QString error = error_of([&] { tab->apply_text(text); });
    QCOMPARE(!error.isEmpty(), raises);
    QCOMPARE(saved(tab), rows);
    if (reported.isEmpty()) {
        QVERIFY(Dialogs::shown().isEmpty());
    } else {
        QCOMPARE(Dialogs::shown().size(), 1);
        QString reasons = Dialogs::shown()[0].text;
        for (const QString& element : reported) {
            QVERIFY2(reasons.contains(element), qPrintable(element));
            // Removing each quoted element leaves only the explanatory text, which must contain no
            // run of three Latin letters.
            reasons.remove(element);
        }
        // Each reason is the user's language, not the core's.
        QVERIFY2(!reasons.contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(reasons));
    }
    // The page stays usable.
    tab->btn_tap_enter->click();
    // After any of these inputs the tap button still adds a tap row.
    QCOMPARE(tab->lines.last()->action_ui->act->tag(), std::string("tap"));
    QVERIFY(f.emulated->requests().isEmpty());
}

void TestMacroEditor::text_window_files()
{
    MacroFixture f;
    QTemporaryDir dir;
    MacroTab* tab = f.page(0);
    tab->btn_text_window->click();
    TextboxWindow* w = tab->text_window;

    // Ctrl+S exports the text as UTF-8.
    w->textbox->setPlainText(R"([["text", "é"]])");
    const QString out = dir.filePath("out.kem");
    // The next file dialog answers with this name, with no window shown.
    Dialogs::set_next_file_name(out);
    QTest::keyClick(w->textbox, Qt::Key_S, Qt::ControlModifier);
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray(R"([["text", "é"]])"));
    // The shortcut did not also type the letter into the text.
    QVERIFY(w->get_text().endsWith("]]"));  // no "s" typed into the text

    // Ctrl+O replaces the text with a good file...
    QFile good(dir.filePath("good.kem"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(R"([["tap", "KC_B"]])");
    good.close();
    Dialogs::set_next_file_name(good.fileName());
    QTest::keyClick(w->textbox, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w->get_text(), QString(R"([["tap", "KC_B"]])"));

    // ...and refuses files that are not UTF-8 JSON, saying so and keeping the text.
    const QList<QByteArray> bad = {QByteArray("[[\"text\", \"\xff\xfe\"]]"),
                                   QByteArray("not json")};
    for (const QByteArray& content : bad) {
        // Cleared on each pass, so warnings() counts only this file's dialog.
        Dialogs::clear();
        QFile file(dir.filePath("bad.kem"));
        // Truncate stops the shorter second content from keeping the tail of the first.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        Dialogs::set_next_file_name(file.fileName());
        w->on_import();
        QCOMPARE(warnings(), 1);
        QCOMPARE(w->get_text(), QString(R"([["tap", "KC_B"]])"));
    }
    w->btn_apply->click();
    // Apply takes the good file's text, untouched by the refused ones.
    QCOMPARE(saved(tab), QString(R"([["tap","KC_B"]])"));
}

void TestMacroEditor::macros_beyond_the_pages_survive_a_save()
{
    EmulatedKeyboardConfig c = macro_config();
    c.macro_count = 40;
    c.macro_buffer_size = 300;
    QByteArray buffer;
    for (int i = 0; i < 40; ++i) {
        // Macro 35 holds bytes no page could show as they are.
        buffer += i == 35 ? QByteArray("\xff\x01\x09\xc3", 4) : QString("m%1").arg(i).toLatin1();
        buffer += '\0';
    }
    c.macro_buffer = buffer;
    MacroFixture f(c);
    // 40 macros but only 32 pages, and lbl_extra names the full count.
    QCOMPARE(f.editor->tabs->count(), 32);
    QVERIFY(!f.editor->lbl_extra->isHidden());
    QVERIFY(f.editor->lbl_extra->text().contains("40"));
    // Serializing reproduces the buffer byte for byte, including macro 35 and the macros that have
    // no page.
    QCOMPARE(f.editor->serialize(), buffer);
    QVERIFY(!f.editor->btn_save->isEnabled());

    text_field(f.page(0)->lines[0])->setText("first");
    f.editor->btn_save->click();
    QByteArray expected = buffer;
    // "m0" (2 bytes) becomes "first" (5 bytes), so every later macro moves 3 bytes along,
    // otherwise unchanged.
    expected.replace(0, 2, "first");
    QCOMPARE(f.stored(expected.size()), expected);
    QCOMPARE(f.keyboard()->macro, expected);
    QVERIFY(!f.editor->btn_save->isEnabled());
}

void TestMacroEditor::untouched_macros_keep_their_bytes()
{
    // Macro 1 holds an item of a newer firmware, macro 2 text that is not UTF-8: the
    // pages show what they can, and saving macro 0 leaves both exactly as they were.
    EmulatedKeyboardConfig c = macro_config();
    // 12 bytes: macro 0 "ab", macro 1 "x", an item 01 09, then "zy", macro 2 the bytes ff fe,
    // macro 3 empty.
    c.macro_buffer = bytes("ab\0x\x01\x09zy\0\xff\xfe\0\0", 12);
    MacroFixture f(c);
    // The page drops the item it cannot show, yet the tab is unmarked because nothing was edited.
    QCOMPARE(saved(f.page(1)), QString(R"([["text","xzy"]])"));
    QCOMPARE(f.editor->tabs->tabText(1), QString("宏1"));
    QCOMPARE(f.editor->tabs->tabText(2), QString("宏2"));
    QVERIFY(!f.editor->btn_save->isEnabled());

    text_field(f.page(0)->lines[0])->setText("A");
    f.editor->btn_save->click();
    // "A\0" replaces "ab\0", giving 11 bytes, and macros 1 and 2 are copied as read.
    QCOMPARE(f.stored(11), bytes("A\0x\x01\x09zy\0\xff\xfe\0\0", 11));

    // An edited macro is stored as its rows say.
    text_field(f.page(1)->lines[0])->setText("xz");
    QCOMPARE(f.editor->tabs->tabText(1), QString("宏1*"));
    f.editor->btn_save->click();
    // Once page 1 is edited, its macro is rebuilt from the rows, so the unshown item is gone:
    // "xz\0".
    QCOMPARE(f.stored(9), bytes("A\0xz\0\xff\xfe\0\0", 9));
}

void TestMacroEditor::pages_are_made_when_shown()
{
    // Only the page on screen has rows and buttons; another one is made with its macro
    // when shown, and pages never shown are saved exactly as read.
    MacroFixture f;
    const QList<MacroTab*> pages = f.editor->macro_tabs;
    for (MacroTab* page : pages)
        QVERIFY(!page->built());
    f.host.show();
    // Showing the window builds only the current page.
    QVERIFY(pages[0]->built());
    QVERIFY(!pages[1]->built());
    f.editor->tabs->setCurrentIndex(1);
    QVERIFY(pages[1]->built());
    QCOMPARE(saved(pages[1]), QString(R"([["text","c"]])"));
    QVERIFY(!pages[2]->built() && !pages[3]->built());

    pages[0]->btn_tap_enter->click();
    f.editor->btn_save->click();
    // Pages 2 and 3 stay unbuilt, so their terminators are written exactly as read, after macro
    // 0's new tap.
    QCOMPARE(f.stored(10), bytes("ab\x01\x01\x28\0c\0\0\0", 10));
    QVERIFY(!pages[2]->built() && !pages[3]->built());
}

void TestMacroEditor::recording_becomes_rows()
{
    MacroFixture f;
    MacroTab* tab = f.page(1);
    f.recorder->script = {down("a"), up("a"), down("b"), up("b"), down("enter"), up("enter")};
    // The menu action is found by its object name. ScriptedRecorder emits its whole script inside
    // start and keeps running until stop.
    QAction* replace = tab->btn_record->menu()->findChild<QAction*>("macro_record_replace");
    QVERIFY(replace);
    replace->trigger();
    // While recording: the other pages are disabled, the editing buttons hidden.
    QVERIFY(f.recorder->running);
    QVERIFY(!f.editor->tabs->isTabEnabled(0));
    QVERIFY(f.editor->tabs->isTabEnabled(1));
    QVERIFY(tab->btn_add->isHidden());
    QVERIFY(!tab->btn_record_stop->isHidden());

    tab->btn_record_stop->click();
    QVERIFY(!f.recorder->running);
    // The press-release pairs of a and b become one text row "ab", and the Enter pair becomes a
    // tap. Both replace the old rows.
    QCOMPARE(saved(tab), QString(R"([["text","ab"],["tap","KC_ENTER"]])"));
    QVERIFY(f.editor->tabs->isTabEnabled(0));
    QVERIFY(!tab->btn_add->isHidden());
    QVERIFY(tab->btn_record_stop->isHidden());
    QCOMPARE(f.editor->tabs->tabText(1), QString("宏1*"));

    // Appending keeps the rows; the codec merges neighbouring actions of one kind.
    f.recorder->script = {down("left shift"), down("enter"), up("enter"), up("left shift")};
    tab->btn_record->menu()->findChild<QAction*>("macro_record_append")->trigger();
    tab->btn_record_stop->click();
    QCOMPARE(saved(tab), QString(R"([["text","ab"],["tap","KC_ENTER"],["down","KC_LSHIFT"],)"
                                 R"(["tap","KC_ENTER"],["up","KC_LSHIFT"]])"));
    // Recording changes only the page, never the keyboard.
    QVERIFY(f.emulated->requests().isEmpty());
}

void TestMacroEditor::failed_recording_leaves_the_page()
{
    MacroFixture f;
    MacroTab* tab = f.page(0);
    f.recorder->script = {down("z"), up("z")};
    // With fail_with set, start stops itself right after the script, so the recording ends inside
    // trigger.
    f.recorder->fail_with = "no rights";
    tab->btn_record->menu()->findChild<QAction*>("macro_record_replace")->trigger();
    // The failed recording's keys are discarded, the failure text is the only dialog, and the
    // editing controls return.
    QCOMPARE(saved(tab), QString(R"([["text","ab"]])"));
    QCOMPARE(Dialogs::shown_texts(), QStringList{"no rights"});
    QVERIFY(!tab->btn_add->isHidden());
    QVERIFY(tab->btn_record_stop->isHidden());
    QVERIFY(f.editor->tabs->isTabEnabled(1));
}

void TestMacroEditor::keyboard_going_away()
{
    MacroFixture f;
    MacroTab* tab = f.page(0);
    f.recorder->script = {down("a"), up("a")};
    // This recording is left running, with no stop click.
    tab->btn_record->menu()->findChild<QAction*>("macro_record_append")->trigger();
    text_field(tab->lines[0])->setText("edit");

    f.backend.unplug(f.emulated);
    // A Save on the vanished keyboard fails with one error and changes nothing.
    QVERIFY(!error_of([&] { f.editor->on_save(); }).isEmpty());
    // The keyboard object's cached buffer keeps the bytes read at open.
    QCOMPARE(f.keyboard()->macro, bytes("ab\0c\0\0\0", 7));

    // The window then rebuilds every editor without a device: the recording ends
    // without touching the page, and nothing is sent any more.
    f.editor->rebuild(nullptr);
    QVERIFY(!f.editor->valid());
    QVERIFY(!f.recorder->running);
    QCOMPARE(saved(tab), QString(R"([["text","edit"]])"));
    QVERIFY(Dialogs::shown().isEmpty());
    // With no device these calls are expected to return normally and send nothing.
    f.editor->on_save();
    f.editor->on_revert();
    tab->btn_tap_enter->click();

    // Back again: the pages are refilled from the keyboard.
    f.backend.plug(f.emulated);
    // The device is found and opened again after plugging, as the window does.
    f.device = find_kelo_devices(nlohmann::json(), true).value(0);
    f.device->open();
    f.editor->rebuild(f.device);
    // The page reached before unplugging shows the keyboard's "ab" again; the edit and the tap
    // added while detached are gone.
    QCOMPARE(saved(tab), QString(R"([["text","ab"]])"));
    QCOMPARE(f.editor->tabs->count(), 4);
}

QTEST_MAIN(TestMacroEditor)
#include "test_macro_editor.moc"
