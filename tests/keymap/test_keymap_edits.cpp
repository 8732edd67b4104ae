/*
 * Drives the keymap editor through its fixture and checks what reaches the emulated keyboard. Each
 * test builds a fresh fixture. UndoFixture also routes the editor's undo steps into its own
 * QUndoStack and makes the host window active so shortcuts and focus work. An edit is checked
 * three ways: the raw requests in the backend log, the emulated keycodes, and the undo stack's
 * count, with undo and redo expected to give back the earlier keycodes. Confirmations and messages
 * go through Dialogs in test mode, so a test can preset the answer and read back what was shown.
 */
#include <QtTest>

#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QUndoStack>

#include "gui/dialogs/dialogs.h"
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "tests/support/keymap_fixture.h"
#include "tests/support/test_main.h"

// Keymap tab operations on more than one key (swap, copy and paste, layer copies and
// fills) and editing with the keyboard alone, against the emulator.
class TestKeymapEdits : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void swap_sends_two_writes_as_one_step();
    void dragging_a_key_onto_another_swaps_them();
    void encoder_directions_swap();
    void copy_and_paste_across_layers();
    void layer_operations_data();
    void layer_operations();
    void layer_operation_declined_or_needless_sends_nothing();
    void random_layer_operations_undo_to_the_start();
    void arrows_move_to_the_nearest_key_data();
    void arrows_move_to_the_nearest_key();
    void enter_tab_and_focus();
    void screen_reader_reads_key_layer_and_keycode();
};

namespace {

// Depth-first search by visible text through a menu and its submenus; the first match wins, and
// nullptr means no entry anywhere in the tree.
QAction* action_named(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = action_named(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Every key and encoder keycode of the emulated keyboard, layer by layer.
QList<int> keyboard_state(const EmulatedKeyboard* kb)
{
    // Twenty values in a fixed order: per layer, the two rows of four keys give indexes 0 to 7
    // (row * 4 + col), then encoder 0's two directions give 8 and 9. Layer 1 starts at index 10.
    QList<int> out;
    for (int layer = 0; layer < 2; ++layer) {
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col)
                out << kb->keycode(layer, row, col);
        out << kb->encoder_keycode(layer, 0, 0) << kb->encoder_keycode(layer, 0, 1);
    }
    return out;
}

// Counts only the requests whose leading bytes are 0x05, or 0xFE then 0x04, the two forms the
// tests below expect for key and encoder writes. Any other request in the log is ignored here.
int key_writes(const QList<QByteArray>& requests)
{
    int n = 0;
    for (const QByteArray& r : requests)
        n += r.at(0) == 0x05 || (r.at(0) == char(0xFE) && r.at(1) == 0x04) ? 1 : 0;
    return n;
}

// Only stack is assigned before the body runs. Tests that rely on shortcuts or focus check active
// first, because the window may fail to activate.
struct UndoFixture : KeymapFixture {
    UndoFixture()
    {
        editor->undo_stack = &stack;
        host.show();
        // Shortcuts and focus need the window active.
        QApplication::setActiveWindow(&host);
        active = QTest::qWaitForWindowActive(&host);
    }
    bool active = false;
    QUndoStack stack;
};

}  // namespace

// Test mode lets each test preset answers and inspect Dialogs::shown(). Clearing here keeps one
// test's dialogs out of the next test's counts.
void TestKeymapEdits::init()
{
    Dialogs::set_test_mode(true);
    Dialogs::clear();
}

void TestKeymapEdits::cleanup()
{
    Dialogs::set_test_mode(false);
}

void TestKeymapEdits::swap_sends_two_writes_as_one_step()
{
    UndoFixture f;
    KeyboardWidget* kw = f.widget();
    // Selects (0,0) first, because the swap entry works against the current selection.
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.centre_of(f.key(0, 0)));  // KC_A
    // The menu of another key swaps it with the selected one.
    std::unique_ptr<QMenu> menu(f.editor->key_menu(f.key(0, 2)));  // KC_Z
    QAction* swap = action_named(menu.get(), "与选中键交换");
    QVERIFY(swap && swap->isEnabled());
    swap->trigger();
    // Request bytes are the command, layer, row, column and a two-byte keycode. The selected key
    // is written first with the other key's keycode, then the other key.
    QCOMPARE(f.requests(), (QList<QByteArray>{KeymapFixture::padded({0x05, 0, 0, 0, 0x00, 0x1D}),
                                              KeymapFixture::padded({0x05, 0, 0, 2, 0x00, 0x04})}));
    QCOMPARE(f.key(0, 0)->text, QString("Z"));
    QCOMPARE(f.stack.count(), 1);

    f.backend.clear_log();
    f.stack.undo();
    // Undo sends both writes again, in reverse, and keeps them as a single step.
    QCOMPARE(key_writes(f.requests()), 2);
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x04));
    QCOMPARE(f.emulated->keycode(0, 0, 2), quint16(0x1D));
    QCOMPARE(f.key(0, 0)->text, QString("A"));
    f.stack.redo();
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x1D));

    // On the selected key itself there is nothing to swap with.
    std::unique_ptr<QMenu> own(f.editor->key_menu(f.key(0, 0)));
    QVERIFY(!action_named(own.get(), "与选中键交换")->isEnabled());
    // Two keys that hold the same keycode: nothing is sent, no step.
    f.keyboard()->set_key(0, 0, 3, 0x1D);
    f.backend.clear_log();
    f.editor->swap_keys(f.key(0, 0), f.key(0, 3));
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(f.stack.count(), 1);
}

void TestKeymapEdits::dragging_a_key_onto_another_swaps_them()
{
    UndoFixture f;
    KeyboardWidget* kw = f.widget();
    const QPoint from = f.centre_of(f.key(0, 0)), to = f.centre_of(f.key(0, 3));
    QTest::mousePress(kw, Qt::LeftButton, {}, from);
    // The moves are sent as raw events because they must carry the held left button. The short
    // first move gets the drag going before the pointer reaches the target key.
    for (QPoint at : {from + QPoint(12, 0), to}) {
        QMouseEvent move(QEvent::MouseMove, at, kw->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(kw, &move);
    }
    QTest::mouseRelease(kw, Qt::LeftButton, {}, to);
    QCOMPARE(key_writes(f.requests()), 2);
    // (0,0) now holds the keycode that (0,3) had, and the selection follows the dropped key to
    // (0,3).
    QCOMPARE(f.emulated->keycode(0, 0, 0), quint16(0x06));
    QCOMPARE(f.emulated->keycode(0, 0, 3), quint16(0x04));
    QCOMPARE(kw->active_key, f.key(0, 3));
    QCOMPARE(f.stack.count(), 1);

    // A press and release without moving is a plain click.
    f.backend.clear_log();
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.centre_of(f.key(0, 2)));
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(kw->active_key, f.key(0, 2));
}

void TestKeymapEdits::encoder_directions_swap()
{
    UndoFixture f;
    // Gives direction 1 a keycode different from direction 0 (0x80), so the swap really changes
    // something.
    f.keyboard()->set_encoder(0, 0, 1, 0x81);
    f.backend.clear_log();
    std::unique_ptr<QMenu> menu(f.editor->key_menu(f.encoder(0, 1)));
    QAction* swap = action_named(menu.get(), "交换旋钮的两个方向");
    QVERIFY(swap);
    swap->trigger();
    // Encoder writes carry layer, encoder and direction in place of row and column. Direction 1 is
    // written first with direction 0's old keycode.
    QCOMPARE(f.requests(),
             (QList<QByteArray>{KeymapFixture::padded({0xFE, 0x04, 0, 0, 1, 0x00, 0x80}),
                                KeymapFixture::padded({0xFE, 0x04, 0, 0, 0, 0x00, 0x81})}));
    f.stack.undo();
    QCOMPARE(f.emulated->encoder_keycode(0, 0, 0), quint16(0x80));
    QCOMPARE(f.emulated->encoder_keycode(0, 0, 1), quint16(0x81));
    // A key's menu has no such entry.
    std::unique_ptr<QMenu> key_menu(f.editor->key_menu(f.key(0, 0)));
    QVERIFY(!action_named(key_menu.get(), "交换旋钮的两个方向"));
}

void TestKeymapEdits::copy_and_paste_across_layers()
{
    UndoFixture f;
    QVERIFY(f.active);
    KeyboardWidget* kw = f.widget();
    // The upper part of LT(1, KC_A): the whole key.
    KeyItem* lt = f.key(0, 1);
    QTest::mouseClick(kw, Qt::LeftButton, {},
                      f.screen_point(lt->bbox.center() - QPointF(0, lt->rect.height() / 3.0)));
    QVERIFY(!kw->active_mask);
    QTest::keyClick(kw, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("LT(1, KC_A)"));

    f.editor->switch_layer(1);
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.centre_of(f.key(0, 3)));
    f.backend.clear_log();
    QTest::keyClick(kw, Qt::Key_V, Qt::ControlModifier);
    // Pasting on layer 1 writes the full copied keycode, both bytes, to the selected key of that
    // layer.
    QCOMPARE(f.requests(), QList<QByteArray>{KeymapFixture::padded({0x05, 1, 0, 3, 0x41, 0x04})});
    // Paste keeps the selection where it is.
    QCOMPARE(kw->active_key, f.key(0, 3));
    QCOMPARE(f.stack.count(), 1);

    // The inner part copies and takes a basic keycode only.
    f.editor->switch_layer(0);
    // Clicking the inner part sets active_mask, and from then on copy and paste act on the basic
    // keycode only.
    QTest::mouseClick(kw, Qt::LeftButton, {}, f.inner_of(f.key(0, 1)));
    QVERIFY(kw->active_mask);
    QGuiApplication::clipboard()->setText("KC_B");
    f.backend.clear_log();
    QTest::keyClick(kw, Qt::Key_V, Qt::ControlModifier);
    // The high byte 0x41 written above is kept; only the low byte takes the pasted basic keycode.
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x4105));
    QTest::keyClick(kw, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("KC_B"));
    QGuiApplication::clipboard()->setText("MO(1)");
    f.backend.clear_log();
    // A keycode that is not basic is refused for the inner part: one dialog and no write.
    QTest::keyClick(kw, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(Dialogs::shown().size(), 1);

    // Text that is no keycode: said so, nothing sent.
    Dialogs::clear();
    QGuiApplication::clipboard()->setText("hello world <b>");
    std::unique_ptr<QMenu> menu(f.editor->key_menu(f.key(0, 0)));
    action_named(menu.get(), "粘贴")->trigger();
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY(Dialogs::shown().first().text.contains("剪贴板里没有键码"));
}

void TestKeymapEdits::layer_operations_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("menu_layer");
    // The expected keyboard, worked out from the one before: for every position p of the
    // two layers, which position's old keycode it holds, or a fixed keycode.
    QTest::addColumn<int>("operation");
    // Each row gives the menu entry's text, the layer whose menu is opened, and the operation code
    // that layer_operations turns into the expected state.
    QTest::newRow("copy 0 onto 1") << "层 1" << 0 << 0;
    QTest::newRow("swap 1 with 0") << "层 0" << 1 << 1;
    QTest::newRow("fill 0 with KC_TRNS") << "全部设为 KC_TRNS（透明）" << 0 << 2;
    QTest::newRow("fill 1 with KC_NO") << "全部设为 KC_NO（无）" << 1 << 3;
}

void TestKeymapEdits::layer_operations()
{
    QFETCH(QString, entry);
    QFETCH(int, menu_layer);
    QFETCH(int, operation);
    UndoFixture f;
    // Builds the expected state from the start state. Operation 0 copies layer 0 into layer 1, 1
    // exchanges the layers, 2 sets layer 0 to 0x01, and 3 sets layer 1 to 0x00.
    const QList<int> before = keyboard_state(f.emulated);
    const int per_layer = before.size() / 2;
    QList<int> expected = before;
    for (int i = 0; i < per_layer; ++i) {
        // Index 7 is row 1, column 3 (1 * 4 + 3). No operation touches it, so it keeps its old
        // value on both layers.
        if (i == 7)  // (1,3) is in the matrix but no key of the layout
            continue;
        switch (operation) {
        case 0:
            expected[per_layer + i] = before[i];
            break;
        case 1:
            expected[i] = before[per_layer + i];
            expected[per_layer + i] = before[i];
            break;
        case 2:
            expected[i] = 0x01;
            break;
        case 3:
            expected[per_layer + i] = 0x00;
            break;
        }
    }
    int changed = 0;
    for (int i = 0; i < before.size(); ++i)
        changed += before[i] != expected[i] ? 1 : 0;
    // Guards against a row whose operation changes nothing, which would take the no-dialog path
    // instead.
    QVERIFY(changed > 0);

    std::unique_ptr<QMenu> menu(f.editor->layer_menu(menu_layer));
    QAction* action = nullptr;
    // The copy and swap entries sit in submenus, one of each per other layer.
    const int submenu = operation <= 1 ? operation : -1;
    if (submenu >= 0)
        action = action_named(menu->actions().at(submenu)->menu(), entry);
    else
        action = action_named(menu.get(), entry);
    QVERIFY(action);
    // The confirmation must be answered before triggering, because the question is asked inside
    // the action.
    Dialogs::set_next_answer(QMessageBox::Yes);
    action->trigger();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::Question);
    // The question names how many keys will be written, the same count as the differing values
    // worked out above.
    QVERIFY(Dialogs::shown().first().text.contains(QString("将写入 %1 个按键").arg(changed)));

    QCOMPARE(keyboard_state(f.emulated), expected);
    // Only the keys that change are written, as one undo step.
    QCOMPARE(key_writes(f.requests()), changed);
    // The request count must equal the key writes, so the operation sends nothing beyond those
    // writes.
    QCOMPARE(f.requests().size(), changed);
    QCOMPARE(f.stack.count(), 1);
    f.stack.undo();
    QCOMPARE(keyboard_state(f.emulated), before);
    f.stack.redo();
    QCOMPARE(keyboard_state(f.emulated), expected);
}

void TestKeymapEdits::layer_operation_declined_or_needless_sends_nothing()
{
    UndoFixture f;
    Dialogs::set_next_answer(QMessageBox::No);
    // Declining the question sends nothing.
    f.editor->copy_layer(0, 1);
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY(f.requests().isEmpty());

    // Copying onto a layer that already is the same asks nothing and sends nothing.
    Dialogs::set_next_answer(QMessageBox::Yes);
    f.editor->copy_layer(0, 1);
    Dialogs::clear();
    f.backend.clear_log();
    // After the accepted copy the two layers match at every key of the layout, so copying back
    // gives only an information message. The stack holds just the earlier copy.
    f.editor->copy_layer(1, 0);
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::Information);
    QCOMPARE(f.stack.count(), 1);
}

void TestKeymapEdits::random_layer_operations_undo_to_the_start()
{
    UndoFixture f;
    const QList<int> start = keyboard_state(f.emulated);
    // A fixed seed makes the thirty steps the same on every run.
    QRandomGenerator rng(2718);
    QList<QList<int>> states{start};
    for (int step = 0; step < 30; ++step) {
        Dialogs::set_next_answer(QMessageBox::Yes);
        const int a = rng.bounded(2), op = rng.bounded(4);
        if (op == 0)
            f.editor->copy_layer(a, 1 - a);
        else if (op == 1)
            f.editor->swap_layers(a, 1 - a);
        else if (op == 2)
            f.editor->fill_layer(a, rng.bounded(2) ? 0x01 : 0x00);
        else
            f.editor->swap_keys(f.key(0, rng.bounded(4)), f.key(1, rng.bounded(2)));
        // Only steps that change the keyboard are recorded, because an operation with nothing to
        // change pushes no undo step. The stack count check below relies on this.
        if (keyboard_state(f.emulated) != states.last())
            states << keyboard_state(f.emulated);
        // The keyboard object and the keyboard agree after every step.
        for (int layer = 0; layer < 2; ++layer)
            QCOMPARE(f.keyboard()->layout.at({layer, 0, 0}), int(f.emulated->keycode(layer, 0, 0)));
    }
    QCOMPARE(f.stack.count(), states.size() - 1);
    // Each undo must give back exactly the state recorded before that step, down to the start.
    while (f.stack.canUndo()) {
        f.stack.undo();
        states.removeLast();
        QCOMPARE(keyboard_state(f.emulated), states.last());
    }
    QCOMPARE(keyboard_state(f.emulated), start);
}

void TestKeymapEdits::arrows_move_to_the_nearest_key_data()
{
    // For example, QPoint(-1, 1) is encoder 0's direction 1 and QPoint(1, 0) is the key at row 1,
    // column 0.
    QTest::addColumn<QPoint>("from");  // (row, col); row -1: the encoder, col its direction
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("right") << QPoint(0, 0) << int(Qt::Key_Right) << QPoint(0, 1);
    QTest::newRow("left") << QPoint(0, 2) << int(Qt::Key_Left) << QPoint(0, 1);
    QTest::newRow("up") << QPoint(1, 0) << int(Qt::Key_Up) << QPoint(0, 0);
    QTest::newRow("down onto a wide key") << QPoint(0, 1) << int(Qt::Key_Down) << QPoint(1, 1);
    QTest::newRow("left edge stays") << QPoint(0, 0) << int(Qt::Key_Left) << QPoint(0, 0);
    // Down from the bottom key row lands on encoder 0's direction 0.
    QTest::newRow("down past empty rows") << QPoint(1, 0) << int(Qt::Key_Down) << QPoint(-1, 0);
    QTest::newRow("encoder right") << QPoint(-1, 0) << int(Qt::Key_Right) << QPoint(-1, 1);
}

void TestKeymapEdits::arrows_move_to_the_nearest_key()
{
    QFETCH(QPoint, from);
    QFETCH(int, arrow);
    QFETCH(QPoint, to);
    KeymapFixture f;
    f.host.show();
    auto item = [&](QPoint p) { return p.x() < 0 ? f.encoder(0, p.y()) : f.key(p.x(), p.y()); };
    KeyboardWidget* kw = f.widget();
    kw->select(item(from));
    QTest::keyClick(kw, Qt::Key(arrow));
    QCOMPARE(kw->active_key, item(to));
    // Moving the selection alone writes nothing to the keyboard.
    QVERIFY(f.requests().isEmpty());
}

void TestKeymapEdits::enter_tab_and_focus()
{
    KeymapFixture f;
    f.host.show();
    QApplication::setActiveWindow(&f.host);
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    KeyboardWidget* kw = f.widget();

    // Tab: layer buttons, then the keyboard (which selects its first key), then the picker.
    f.editor->layer_buttons[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.editor->layer_buttons[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), kw);
    QCOMPARE(kw->active_key, f.key(0, 0));
    QTest::keyClick(kw, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.editor->tabbed_keycodes->search_field());
    // The picker is a few stops (search field, tab bar, page), not one per key.
    int stops = 1;
    while (f.editor->tabbed_keycodes->isAncestorOf(QApplication::focusWidget()) && stops < 10) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++stops;
    }
    QCOMPARE(stops, 4);
    QCOMPARE(QApplication::focusWidget(), f.editor->layer_buttons[0]);

    // Enter on the keyboard opens the typed-keycode dialog for the selected key.
    kw->setFocus(Qt::BacktabFocusReason);
    // Right moves from the selected (0,0) to (0,1), so the dialog opens with that key's current
    // keycode.
    QTest::keyClick(kw, Qt::Key_Right);
    QTest::keyClick(kw, Qt::Key_Return);
    AnyKeycodeDialog* dialog = nullptr;
    // Found among the visible top-level widgets, since the test has no other handle on the dialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<AnyKeycodeDialog*>(w); d && d->isVisible())
            dialog = d;
    QVERIFY(dialog);
    QCOMPARE(dialog->value, 0x4104);
    dialog->line_edit()->setText("KC_E");
    dialog->accept();
    // Accepting the typed name writes it to the key that was selected when Enter was pressed.
    QCOMPARE(f.emulated->keycode(0, 0, 1), quint16(0x08));
}

void TestKeymapEdits::screen_reader_reads_key_layer_and_keycode()
{
    UndoFixture f;
    QVERIFY(f.active);
    KeyboardWidget* kw = f.widget();
    QAccessibleInterface* keyboard = QAccessible::queryAccessibleInterface(kw);
    QVERIFY(keyboard);
    // The keyboard is exposed as a list with one child per entry of kw->widgets, so a child's
    // index matches its position in that list.
    QCOMPARE(keyboard->role(), QAccessible::List);
    QCOMPARE(keyboard->childCount(), kw->widgets.size());

    const int lt = kw->widgets.indexOf(f.key(0, 1));
    QAccessibleInterface* key = keyboard->child(lt);
    QVERIFY(key && key->isValid());
    // The name gives row, column, layer and keycode text. Encoders give encoder index and
    // direction in place of row and column.
    QCOMPARE(key->text(QAccessible::Name), QString("第 0 行第 1 列，层 0：LT(1, KC_A)"));
    QCOMPARE(keyboard->indexOfChild(key), lt);
    QCOMPARE(key->parent(), keyboard);
    // A hit test at the key's own centre must return the same interface, so lookup by index and by
    // position agree.
    QCOMPARE(keyboard->childAt(key->rect().center().x(), key->rect().center().y()), key);
    QAccessibleInterface* encoder = keyboard->child(kw->widgets.indexOf(f.encoder(0, 1)));
    QCOMPARE(encoder->text(QAccessible::Name), QString("旋钮 0 逆时针，层 0：KC_NO"));

    // The selected key is the focused child while the keyboard has the focus.
    kw->setFocus();
    kw->select(f.key(0, 1));
    QCOMPARE(keyboard->focusChild(), key);
    QVERIFY(key->state().selected && key->state().focused);
    f.editor->switch_layer(1);
    // The same child's name follows the layer being shown.
    QCOMPARE(keyboard->child(lt)->text(QAccessible::Name), QString("第 0 行第 1 列，层 1：KC_NO"));
}

KELO_GUI_TEST_MAIN(TestKeymapEdits)
#include "test_keymap_edits.moc"
