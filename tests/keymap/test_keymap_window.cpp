#include <QUndoStack>
#include <QtTest>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/unlocker_dialog.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/keymap_editor.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/keyboard_widget.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "tests/support/keymap_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

// The keymap editor inside the real main window: File menu layout files and the
// Security menu's unlock, lock and reboot.
class TestKeymapWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void file_menu_save_then_restore();
    void security_menu_unlock_lock_and_reboot();
    void undo_and_redo_of_keyboard_writes();
    void ctrl_f_search_assigns_first_hit();

private:
    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* backend = nullptr;
    EmulatedKeyboard* emulated = nullptr;
    std::unique_ptr<MainWindow> window;

    KeyItem* key(int row, int col) const
    {
        for (KeyItem* w : window->keymap_editor->container->widgets)
            if (!w->is_encoder() && w->desc.row == row && w->desc.col == col)
                return w;
        return nullptr;
    }
};

void TestKeymapWindow::init()
{
    fixture = std::make_unique<WindowFixture>();
    backend = &fixture->bus;
    emulated = backend->add_keyboard(keymap_test_config());
    window = WindowFixture::make_window();
}

void TestKeymapWindow::cleanup()
{
    window.reset();
    fixture.reset();
}

void TestKeymapWindow::file_menu_save_then_restore()
{
    const int tab_count = window->tabs->count();  // keymap, layout options, macros...
    QVERIFY(tab_count >= 2);
    // A manual refresh closes, reopens and rebuilds everything.
    window->on_click_refresh();
    QCOMPARE(window->tabs->count(), tab_count);
    auto* page = qobject_cast<EditorContainer*>(window->tabs->widget(0));
    QVERIFY(page && page->editor == window->keymap_editor);
    KeymapEditor* editor = window->keymap_editor;
    QCOMPARE(key(0, 0)->text, QString("A"));

    QTemporaryDir dir;
    QString path = dir.filePath("board.kel");
    Dialogs::set_next_file_name(path);
    window->on_layout_save();
    QVERIFY(QFile::exists(path));

    editor->container->active_key = key(0, 0);
    editor->set_key(0x05);
    editor->container->active_key = key(0, 1);
    editor->set_key(0x06);
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x05));
    QCOMPARE(emulated->keycode(0, 0, 1), quint16(0x06));

    backend->clear_log();
    Dialogs::set_next_file_name(path);
    window->on_layout_load();
    QVERIFY(Dialogs::shown_texts().filter("其他键盘").isEmpty());
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x04));
    QCOMPARE(emulated->keycode(0, 0, 1), quint16(0x4104));
    // The window rebuilt the editors: the keys show what the keyboard now holds.
    QCOMPARE(key(0, 0)->text, QString("A"));
    QVERIFY(key(0, 1)->masked);
    // Only the two changed keys were written back.
    int key_writes = 0;
    for (const EmulatorLogEntry& e : backend->log())
        key_writes += e.bytes.at(0) == 0x05 ? 1 : 0;
    QCOMPARE(key_writes, 2);
}

void TestKeymapWindow::security_menu_unlock_lock_and_reboot()
{
    emulated->hold_unlock_keys();
    int lock_seen = -1;
    bool tabs_enabled = true;
    QTimer::singleShot(100, [&] {
        lock_seen = window->ui_lock_count;
        tabs_enabled = window->tabs->isEnabled();
    });
    window->unlock_keyboard();
    QCOMPARE(lock_seen, 1);
    QVERIFY(!tabs_enabled);
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(window->tabs->isEnabled());
    QVERIFY(emulated->unlocked());

    // Already unlocked: nothing is shown, the interface is not locked.
    backend->clear_log();
    window->unlock_keyboard();
    QCOMPARE(backend->log().size(), 1);  // the status query

    window->lock_keyboard();
    QVERIFY(!emulated->unlocked());

    // Rebooting asks for the unlock first, then sends the reboot.
    emulated->hold_unlock_keys();
    window->reboot_to_bootloader();
    QList<QByteArray> log;
    for (const EmulatorLogEntry& e : backend->log())
        log << e.bytes;
    QCOMPARE(log.last().at(0), char(0x0B));
    QVERIFY(log.indexOf(KeymapFixture::padded({0xFE, 0x06})) >= 0);
    QVERIFY(!backend->is_plugged(emulated));
}

void TestKeymapWindow::undo_and_redo_of_keyboard_writes()
{
    QUndoStack* stack = window->undo_stack;
    QVERIFY(stack && stack->count() == 0);
    KeymapEditor* editor = window->keymap_editor;
    const auto snapshot = [this] {
        QList<quint32> out;
        for (int layer = 0; layer < 2; ++layer)
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 4; ++col)
                    out << emulated->keycode(layer, row, col);
        out << emulated->encoder_keycode(0, 0, 0) << emulated->encoder_keycode(0, 0, 1)
            << emulated->layout_options();
        return out;
    };
    const QList<quint32> original = snapshot();

    // Three writes: a key, an encoder direction, the layout option.
    editor->container->active_key = key(0, 0);
    editor->set_key(0x05);
    for (KeyItem* w : editor->container->widgets)
        if (w->is_encoder() && w->desc.encoder_idx == 0 && w->desc.encoder_dir == 1)
            editor->container->active_key = w;
    editor->set_key(0x0A);
    window->layout_editor->get_choices()[0]->change(1);
    QCOMPARE(stack->count(), 3);
    const QList<quint32> edited = snapshot();
    QVERIFY(edited != original);

    for (int i = 0; i < 3; ++i)
        stack->undo();
    QCOMPARE(snapshot(), original);
    QCOMPARE(window->layout_editor->get_choice(0), 0);
    QCOMPARE(key(0, 0)->text, QString("A"));
    for (int i = 0; i < 3; ++i)
        stack->redo();
    QCOMPARE(snapshot(), edited);

    // Opening a device again starts a fresh history.
    window->on_click_refresh();
    QCOMPARE(stack->count(), 0);
}

void TestKeymapWindow::ctrl_f_search_assigns_first_hit()
{
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    KeymapEditor* editor = window->keymap_editor;
    window->tabs->setCurrentIndex(1);  // away from the keymap tab
    editor->container->active_key = key(0, 0);

    // Ctrl+F brings the keymap tab forward with the caret in its search field.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    auto* page = qobject_cast<EditorContainer*>(window->tabs->currentWidget());
    QVERIFY(page && page->editor == editor);
    QLineEdit* field = editor->tabbed_keycodes->search_field();
    QTRY_VERIFY(field->hasFocus());

    backend->clear_log();
    QTest::keyClicks(field, "kc_b");
    QVERIFY(backend->log().isEmpty());  // typing writes nothing, not even by key press
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x05));
    QCOMPARE(backend->log().size(), 1);
    // As after a click in the picker, the next key is selected.
    QCOMPARE(editor->container->active_key, key(0, 1));
    QCOMPARE(window->undo_stack->count(), 1);

    // Undo and redo right after act on the keyboard, though the caret stays in the field.
    QVERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x04));
    QCOMPARE(field->text(), QString("kc_b"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x05));
    // Once the user types again, Ctrl+Z is the field's own.
    QTest::keyClicks(field, "kc_c");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x05));
    QCOMPARE(window->undo_stack->index(), 1);
    // After Escape it is the keyboard's again.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(field->text().isEmpty());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(emulated->keycode(0, 0, 0), quint16(0x04));
    QVERIFY(field->text().isEmpty());
}

KELO_GUI_TEST_MAIN(TestKeymapWindow)

#include "test_keymap_window.moc"
