#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/unlocker.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/unlocker_dialog.h"
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/keyboard_area.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/square_button.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "tests/support/keymap_fixture.h"

namespace {

// The first button of the editor's visible picker that stands for a code.
SquareButton* picker_button(KeymapEditor* editor, int code)
{
    for (SquareButton* b : editor->tabbed_keycodes->findChildren<SquareButton*>())
        if (b->keycode() && b->keycode()->code() == code)
            return b;
    return nullptr;
}

AnyKeycodeDialog* shown_any_keycode_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<AnyKeycodeDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

UnlockerDialog* shown_unlocker()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<UnlockerDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

}  // namespace

class TestKeymapEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void picked_keycode_is_written_and_selection_moves_on();
    void inner_part_of_a_masked_key();
    void any_keycode_dialog_edits_the_selected_part();
    void first_pick_selects_the_first_key_not_a_knob();
    void layers_and_zoom();
    void layer_buttons_follow_the_keyboard();
    void zoom_returns_to_fit_the_window();
    void layout_option_changes_are_written();
    void opening_keeps_an_unknown_select_index();
    void assign_by_pressing_a_key();
    void reset_keycode_unlocks_first();
    void unlock_ends_once_when_the_keyboard_stops_answering();
    void keyboard_language_relabels_keys();
    void restore_asks_about_another_keyboard();
    void kept_keyboard_is_dropped_with_its_device();

private:
    Unlocker::Implementation previous_gate;
};

void TestKeymapEditor::init()
{
    Dialogs::set_test_mode(true);
    Dialogs::clear();
    previous_gate = Unlocker::set_implementation(nullptr);
}

void TestKeymapEditor::cleanup()
{
    Unlocker::set_implementation(previous_gate);
    Dialogs::set_test_mode(false);
}

void TestKeymapEditor::picked_keycode_is_written_and_selection_moves_on()
{
    KeymapFixture f;
    f.host.show();
    KeyboardWidget* kw = f.widget();
    QVERIFY(kw->isEnabled());
    // Layout order: the first row, the second row (option 0), the two encoder directions.
    QCOMPARE(kw->widgets.size(), 8);
    QCOMPARE(kw->widgets.last(), f.encoder(0, 1));

    QTest::mouseClick(kw, Qt::LeftButton, {}, f.centre_of(f.key(0, 0)));
    QCOMPARE(kw->active_key, f.key(0, 0));
    SquareButton* kc_b = picker_button(f.editor, 0x05);
    QVERIFY(kc_b);
    kc_b->click();

    QCOMPARE(f.requests(), QList<QByteArray>{KeymapFixture::padded({0x05, 0, 0, 0, 0x00, 0x05})});
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x05));
    QCOMPARE(f.keyboard()->layout.at({0, 0, 0}), 0x05);
    QCOMPARE(f.key(0, 0)->text, QString("B"));
    QCOMPARE(kw->active_key, f.key(0, 1));

    // Whole row: each click assigns the selected key and moves on.
    f.backend.clear_log();
    picker_button(f.editor, 0x06)->click();  // (0,1) becomes KC_C
    picker_button(f.editor, 0x07)->click();  // (0,2) becomes KC_D
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x06));
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(0x07));
    QCOMPARE(f.requests().size(), 2);
    QCOMPARE(kw->active_key, f.key(0, 3));

    // The same keycode again sends nothing but still moves on.
    f.backend.clear_log();
    picker_button(f.editor, 0x06)->click();  // (0,3) already holds KC_C
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(kw->active_key, f.key(1, 0));

    // The last item is an encoder direction; after it the first key is selected.
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.centre_of(f.encoder(0, 1)));
    QCOMPARE(kw->active_key, f.encoder(0, 1));
    f.backend.clear_log();
    picker_button(f.editor, 0x05)->click();
    QCOMPARE(f.requests(),
             QList<QByteArray>{KeymapFixture::padded({0xFE, 0x04, 0, 0, 1, 0x00, 0x05})});
    QCOMPARE(f.emulated->encoder_keycode(0, 0, 1), quint16(0x05));
    QCOMPARE(kw->active_key, f.key(0, 0));

    // A press on the empty page clears the selection; picking then writes nothing but
    // selects the first key, where the next pick goes.
    f.editor->on_container_clicked();
    QCOMPARE(kw->active_key, nullptr);
    f.backend.clear_log();
    picker_button(f.editor, 0x05)->click();
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(kw->active_key, f.key(0, 0));
}

void TestKeymapEditor::first_pick_selects_the_first_key_not_a_knob()
{
    // A knob above the top-right corner, as on many boards: first in layout order.
    EmulatedKeyboardConfig c = keymap_test_config();
    c.definition["layouts"]["keymap"] = nlohmann::json::parse(R"([
        [{"x": 3}, "0,0\n\n\n\n\n\n\n\n\ne", "0,1\n\n\n\n\n\n\n\n\ne"],
        [{"y": 0.25}, "0,0", "0,1", "0,2", "0,3"],
        ["1,0", "1,1", "1,2"]
    ])");
    KeymapFixture f(c);
    f.host.show();
    KeyboardWidget* kw = f.widget();
    QVERIFY(kw->widgets.first()->is_encoder());
    picker_button(f.editor, 0x05)->click();
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(kw->active_key, f.key(0, 0));
}

void TestKeymapEditor::inner_part_of_a_masked_key()
{
    KeymapFixture f;
    f.host.show();
    KeyboardWidget* kw = f.widget();
    KeyItem* lt = f.key(0, 1);
    QVERIFY(lt->masked);

    QTest::mouseClick(kw, Qt::LeftButton, {}, f.inner_of(lt));
    QCOMPARE(kw->active_key, lt);
    QVERIFY(kw->active_mask);
    // The picker offers basic keycodes only.
    QVERIFY(f.editor->tabbed_keycodes->basic_keycodes()->isVisibleTo(&f.host));
    QVERIFY(!f.editor->tabbed_keycodes->all_keycodes()->isVisibleTo(&f.host));

    f.editor->set_key(0x05);  // KC_B
    QCOMPARE(f.requests(), QList<QByteArray>{KeymapFixture::padded({0x05, 0, 0, 1, 0x41, 0x05})});
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x4105));  // LT(1, KC_B)
    QCOMPARE(kw->active_key, f.key(0, 2));
    QVERIFY(!kw->active_mask);
    QVERIFY(f.editor->tabbed_keycodes->all_keycodes()->isVisibleTo(&f.host));

    // A layer keycode does not fit the inner part: nothing is written, the selection
    // still moves on.
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.inner_of(lt));
    f.backend.clear_log();
    f.editor->set_key(0x5101);  // MO(1)
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x4105));
    QCOMPARE(kw->active_key, f.key(0, 2));

    // The outer part replaces the whole keycode.
    QTest::mouseClick(kw, Qt::LeftButton, {},
                      f.screen_point(lt->bbox.center() - QPointF(0, lt->rect.height() / 3.0)));
    QVERIFY(!kw->active_mask);
    f.editor->set_key(0x5101);
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x5101));
}

void TestKeymapEditor::any_keycode_dialog_edits_the_selected_part()
{
    KeymapFixture f;
    f.host.show();
    KeyboardWidget* kw = f.widget();

    // Double-click on the inner part of LT(1, KC_A): the dialog starts from KC_A.
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.inner_of(f.key(0, 1)));
    QTest::mouseDClick(kw, Qt::LeftButton, {}, f.inner_of(f.key(0, 1)));
    AnyKeycodeDialog* dlg = shown_any_keycode_dialog();
    QVERIFY(dlg);
    QVERIFY(dlg->isModal());
    QCOMPARE(dlg->value, 0x04);
    dlg->line_edit()->setText("KC_E");
    dlg->accept();
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x4108));
    QCOMPARE(kw->active_key, f.key(0, 2));

    // The picker's "any" request on a whole key starts from the whole keycode; a
    // cancelled dialog writes nothing.
    kw->active_key = f.key(0, 1);
    emit f.editor->tabbed_keycodes->anykey();
    dlg = shown_any_keycode_dialog();
    QVERIFY(dlg);
    QCOMPARE(dlg->value, 0x4108);
    f.backend.clear_log();
    dlg->reject();
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(kw->active_key, f.key(0, 1));
}

void TestKeymapEditor::layers_and_zoom()
{
    KeymapFixture f;
    QCOMPARE(f.editor->layer_buttons.size(), 4);  // two layers, then + and -
    // The chosen layer's button is checked, not disabled.
    QVERIFY(f.editor->layer_buttons[0]->isChecked());
    QVERIFY(!f.editor->layer_buttons[1]->isChecked());
    QCOMPARE(f.key(0, 0)->text, QString("A"));

    f.widget()->active_key = f.key(0, 0);
    f.editor->layer_buttons[1]->click();
    QCOMPARE(f.editor->current_layer, 1);
    QCOMPARE(f.widget()->active_key, nullptr);
    QVERIFY(!f.editor->layer_buttons[0]->isChecked());
    QVERIFY(f.editor->layer_buttons[1]->isChecked());
    QCOMPARE(f.key(0, 0)->text, QString("D"));

    int width = f.widget()->minimumSizeHint().width();
    f.editor->layer_buttons[2]->click();  // +
    QCOMPARE(f.widget()->get_scale(), 1.1);
    QVERIFY(f.widget()->minimumSizeHint().width() > width);
    for (int i = 0; i < 30; ++i)
        f.editor->layer_buttons[3]->click();  // -
    QCOMPARE(f.widget()->get_scale(), KeyboardArea::MIN_ZOOM);
    QVERIFY(f.widget()->minimumSizeHint().width() > 2 * f.widget()->padding);
}

void TestKeymapEditor::layer_buttons_follow_the_keyboard()
{
    // Buttons are kept from one keyboard to the next: a keyboard with fewer layers
    // must not leave the others' buttons on screen, and one with more gets working ones.
    KeymapFixture f;
    EmulatedKeyboardConfig config = keymap_test_config();
    config.layers = 4;
    config.keymap[{3, 0, 0}] = 0x0008;  // KC_E
    f.backend.add_keyboard(config);
    std::shared_ptr<KeloDevice> four;
    for (const auto& d : find_kelo_devices(nlohmann::json(), true))
        if (d->desc.path != f.device->desc.path)
            four = d;
    QVERIFY(four);
    four->open();
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));

    const auto shown_layer_buttons = [&f] {
        int n = 0;
        for (QPushButton* b : f.host.findChildren<QPushButton*>())
            n += b->objectName().startsWith("layer_button_") && b->isVisible();
        return n;
    };
    f.editor->rebuild(four);
    QCOMPARE(f.editor->layer_buttons.size(), 6);
    QCOMPARE(shown_layer_buttons(), 4);
    f.editor->layer_buttons[3]->click();
    QCOMPARE(f.editor->current_layer, 3);
    QCOMPARE(f.key(0, 0)->text, QString("E"));
    QVERIFY(f.editor->layer_buttons[3]->isChecked());

    f.editor->rebuild(f.device);
    QCOMPARE(f.editor->layer_buttons.size(), 4);
    QCOMPARE(shown_layer_buttons(), 2);
    QCOMPARE(f.editor->current_layer, 0);
    QVERIFY(f.editor->layer_buttons[0]->isChecked());
    const double scale = f.widget()->get_scale();
    f.editor->layer_buttons[2]->click();  // +, not a layer
    QVERIFY(f.widget()->get_scale() > scale);
    QCOMPARE(f.editor->current_layer, 0);
}

void TestKeymapEditor::zoom_returns_to_fit_the_window()
{
    KeymapFixture f;
    f.host.resize(500, 700);
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    auto* fit = f.host.findChild<QPushButton*>("zoom_fit");
    QVERIFY(fit && fit->isChecked());
    const double fitted = f.widget()->get_scale();
    QVERIFY(fitted < 1.0);  // the room is smaller than the natural size

    f.editor->layer_buttons[2]->click();  // +
    f.editor->layer_buttons[2]->click();
    QVERIFY(!f.editor->zoom_follows_size());
    QVERIFY(!fit->isChecked());
    QTest::qWait(10);
    const double zoomed = std::round((fitted + 0.2) * 10) / 10;
    QCOMPARE(f.widget()->get_scale(), zoomed);  // the user's zoom stays, the keyboard scrolls

    fit->click();
    QVERIFY(f.editor->zoom_follows_size());
    QVERIFY(fit->isChecked());
    QTRY_COMPARE(f.widget()->get_scale(), fitted);
    QCOMPARE(f.editor->keyboard_area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Clicking it again keeps fitting.
    fit->click();
    QVERIFY(fit->isChecked() && f.editor->zoom_follows_size());
}

void TestKeymapEditor::layout_option_changes_are_written()
{
    EmulatedKeyboardConfig c = keymap_test_config();
    c.layout_options = 1;
    KeymapFixture f(c);
    // Opening the keyboard wrote nothing back, and drew the chosen variant.
    for (const QByteArray& r : f.opening_requests)
        QVERIFY2(r.at(0) != 0x03 && r.at(0) != 0x05, r.toHex().constData());
    QCOMPARE(f.layout_editor->get_choice(0), 1);
    QVERIFY(f.key(1, 2));
    QCOMPARE(f.key(1, 1)->bbox.top(), f.key(1, 0)->bbox.top());

    f.layout_host.findChild<QCheckBox*>()->click();
    QCOMPARE(f.requests(), QList<QByteArray>{KeymapFixture::padded({0x03, 0x02, 0, 0, 0, 0})});
    QCOMPARE(f.emulated->layout_options(), quint32(0));
    QCOMPARE(f.key(1, 2), nullptr);
}

void TestKeymapEditor::opening_keeps_an_unknown_select_index()
{
    // "Split" (1 bit) then a three-way select (2 bits) that the keyboard says is 3.
    EmulatedKeyboardConfig c = keymap_test_config();
    c.definition["layouts"]["labels"] =
        nlohmann::json::parse(R"(["Split", ["Size", "A", "B", "C"]])");
    c.layout_options = 0b0'11;
    KeymapFixture f(c);
    for (const QByteArray& r : f.opening_requests)
        QVERIFY2(r.at(0) != 0x03, r.toHex().constData());
    QCOMPARE(f.emulated->layout_options(), quint32(0b0'11));
    QCOMPARE(f.layout_editor->get_choice(1), 0);  // shown as the first option

    // Changing another control writes that field alone.
    f.layout_host.findChild<QCheckBox*>()->click();
    QCOMPARE(f.emulated->layout_options(), quint32(0b1'11));
    // Picking in the select replaces the unknown index.
    f.layout_host.findChild<QComboBox*>()->setCurrentIndex(2);
    QCOMPARE(f.emulated->layout_options(), quint32(0b1'10));
}

void TestKeymapEditor::assign_by_pressing_a_key()
{
    KeymapFixture f;
    f.host.show();
    const auto press = [&](int qt_key, quint32 scan_code) {
        QKeyEvent event(QEvent::KeyPress, qt_key, Qt::NoModifier, scan_code, 0, 0);
        QApplication::sendEvent(f.widget(), &event);
    };
    // Off by default: a press changes nothing.
    f.widget()->active_key = f.key(0, 2);
    press(Qt::Key_A, 30 + 8);
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(0x001D));

    f.editor->btn_assign_by_press->setChecked(true);
    press(Qt::Key_A, 30 + 8);  // the A key by its scan code
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(0x0004));
    // The selection moved on, and the right-hand modifier is told apart by its scan code.
    QCOMPARE(f.widget()->active_key, f.key(0, 3));
    press(Qt::Key_Shift, 54 + 8);
    QCOMPARE(f.emulated->keycode(0, 0, 3), quint16(0x00E5));
    // Without a scan code the key Qt reports decides.
    f.widget()->active_key = f.key(0, 2);
    press(Qt::Key_Escape, 0);
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(0x0029));

    // A text field with the focus keeps its typing.
    QLineEdit field(&f.host);
    field.show();
    field.setFocus();
    QApplication::setActiveWindow(&f.host);
    f.widget()->active_key = f.key(0, 2);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&field));
    QKeyEvent event(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, 48 + 8, 0, 0, "b");
    QApplication::sendEvent(&field, &event);
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(0x0029));
    QCOMPARE(field.text(), QString("b"));
}

void TestKeymapEditor::reset_keycode_unlocks_first()
{
    KeymapFixture f;
    UnlockerDialog::install({f.layout_editor->layout_choice(), {}, {}});
    f.emulated->hold_unlock_keys();
    f.widget()->active_key = f.key(0, 3);

    bool checked = false;
    QTimer::singleShot(50, [&] {
        UnlockerDialog* dlg = shown_unlocker();
        QVERIFY(dlg);
        QVERIFY(dlg->isModal());
        QCOMPARE(dlg->windowTitle(), QString());
        QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
        QStringList texts;
        for (QLabel* l : dlg->findChildren<QLabel*>())
            texts << l->text();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[2], QString("按住以下按键，直到进度100%时解锁:"));
        int on = 0;
        for (KeyItem* w : dlg->keyboard_reference->widgets)
            on += w->on ? 1 : 0;
        QCOMPARE(on, 2);
        QCOMPARE(dlg->keyboard_reference->get_scale(), 0.5);
        // Neither Escape nor a close request ends it.
        QTest::keyClick(dlg, Qt::Key_Escape);
        dlg->close();
        QVERIFY(dlg->isVisible());
        checked = true;
    });
    f.editor->set_key(RESET_KEYCODE);

    QVERIFY(checked);
    QCOMPARE(UnlockerDialog::dlg_retval, std::optional<int>(QDialog::Accepted));
    QVERIFY(f.emulated->unlocked());
    QCOMPARE(f.emulated->keycode(0, 0, 3), quint16(RESET_KEYCODE));
    QVERIFY(!shown_unlocker());
    QList<QByteArray> log = f.requests();
    QByteArray write = KeymapFixture::padded({0x05, 0, 0, 3, 0x5C, 0x00});
    QVERIFY(log.indexOf(KeymapFixture::padded({0xFE, 0x06})) >= 0);
    QCOMPARE(log.last(), write);
    QCOMPARE(log.count(write), 1);
    QCOMPARE(f.widget()->active_key, f.key(1, 0));

    // Unlocked now: the next one passes without a dialog.
    f.backend.clear_log();
    f.widget()->active_key = f.key(0, 2);
    f.editor->set_key(RESET_KEYCODE);
    QCOMPARE(f.requests().count(KeymapFixture::padded({0xFE, 0x06})), 0);
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(RESET_KEYCODE));
}

void TestKeymapEditor::unlock_ends_once_when_the_keyboard_stops_answering()
{
    KeymapFixture f;
    UnlockerDialog::install({f.layout_editor->layout_choice(), {}, {}});
    f.widget()->active_key = f.key(0, 3);
    // Nobody holds the keys; the keyboard goes away while the dialog polls.
    QTimer::singleShot(450, [&] { f.backend.unplug(f.emulated); });

    QString error;
    try {
        f.editor->set_key(RESET_KEYCODE);
    } catch (const RuntimeError& e) {
        error = e.message();
    }
    QVERIFY(error.startsWith("the keyboard stopped answering during the unlock"));
    QCOMPARE(UnlockerDialog::dlg_retval, std::optional<int>(QDialog::Rejected));
    QVERIFY(!shown_unlocker());
    QCOMPARE(f.keyboard()->layout.at({0, 0, 3}), 0x06);
    // Nothing keeps polling afterwards.
    f.backend.clear_log();
    QTest::qWait(500);
    QVERIFY(f.requests().isEmpty());
}

void TestKeymapEditor::keyboard_language_relabels_keys()
{
    KeymapFixture f;
    KeyItem* z = f.key(0, 2);
    QCOMPARE(z->text, QString("Z"));
    QCOMPARE(z->color, std::nullopt);

    KeycodeDisplay::set_keymap_override(*KEYMAPS.find(QString::fromUtf8("德国(QWERTZ)"))->table);
    QCOMPARE(z->text, QString("Y"));
    QCOMPARE(z->color,
             std::optional<QColor>(KeycodeDisplay::application_palette().color(QPalette::Link)));
    QCOMPARE(f.key(0, 0)->color, std::nullopt);

    KeycodeDisplay::set_keymap_override(*KEYMAPS[0].table);
    QCOMPARE(z->text, QString("Z"));
}

void TestKeymapEditor::restore_asks_about_another_keyboard()
{
    KeymapFixture f;
    QByteArray saved = f.editor->save_layout();
    QVERIFY(saved.contains("\"uid\""));

    f.widget()->active_key = f.key(0, 0);
    f.editor->set_key(0x05);
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x05));

    // Same keyboard: no question, the old key comes back.
    f.editor->restore_layout(saved);
    QVERIFY(Dialogs::shown().isEmpty());
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x04));
    QCOMPARE(f.key(0, 0)->text, QString("A"));

    // Another keyboard's file: No leaves the keyboard untouched.
    nlohmann::json other = nlohmann::json::parse(saved.toStdString());
    other["uid"] = 42;
    other["layout"][0][0][0] = "KC_E";
    QByteArray other_bytes = QByteArray::fromStdString(other.dump());
    f.backend.clear_log();
    Dialogs::set_next_answer(QMessageBox::No);
    f.editor->restore_layout(other_bytes);
    QCOMPARE(Dialogs::shown_texts(), QStringList{"保存的键位属于其他键盘,确定要继续吗?"});
    QVERIFY(f.requests().isEmpty());

    Dialogs::set_next_answer(QMessageBox::Yes);
    f.editor->restore_layout(other_bytes);
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x08));

    // A file without an id counts as another keyboard's.
    other.erase("uid");
    Dialogs::clear();
    Dialogs::set_next_answer(QMessageBox::No);
    f.editor->restore_layout(QByteArray::fromStdString(other.dump()));
    QCOMPARE(Dialogs::shown().size(), 1);
}

void TestKeymapEditor::kept_keyboard_is_dropped_with_its_device()
{
    KeymapFixture f;
    const KeymapOverride& german = *KEYMAPS.find(QString::fromUtf8("德国(QWERTZ)"))->table;

    // A device the editor does not apply to: the last keyboard stays drawn.
    f.editor->rebuild(nullptr);
    QVERIFY(!f.editor->valid());
    QVERIFY(!f.widget()->isEnabled());
    KeycodeDisplay::set_keymap_override(german);
    QCOMPARE(f.key(0, 2)->text, QString("Y"));
    KeycodeDisplay::set_keymap_override(*KEYMAPS[0].table);

    // The device then drops that keyboard object (a reopen that failed): nothing may
    // read or write through it any more.
    static_cast<KeloKeyboard*>(f.device.get())->keyboard.reset();
    KeycodeDisplay::set_keymap_override(german);
    QCOMPARE(f.key(0, 2)->text, QString("Z"));
    KeycodeDisplay::set_keymap_override(*KEYMAPS[0].table);
    f.widget()->active_key = f.key(0, 0);
    f.editor->set_key(0x05);
    QVERIFY(f.requests().isEmpty());
    QVERIFY(f.editor->save_layout().isEmpty());
}

QTEST_MAIN(TestKeymapEditor)
#include "test_keymap_editor.moc"
