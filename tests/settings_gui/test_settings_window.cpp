/*
 * Drives the real main window over an emulated keyboard with QMK settings, checking the settings
 * tab and the About-keyboard menu entry. initTestCase loads the settings description once for the
 * whole run. init builds a fresh WindowFixture that owns the bus and sends every error box into
 * error_boxes, and each test builds its window only after putting a keyboard on that bus.
 * keyboard_going_away runs twice from its data table, once with the keyboard unplugged and once
 * with it swapped for its bootloader.
 */
#include <QtTest>

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>

#include <memory>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/about_keyboard.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/qmk_settings_editor.h"
#include "gui/kelo_application.h"
#include "gui/main_menu.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

// The settings tab and the About-keyboard entry inside the real main window.
class TestSettingsWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keyboard_going_away_data();
    void keyboard_going_away();
    void about_entry_opens_the_dialog();

private:
    // A one-row, two-column keyboard named Kelo Board with three QMK setting entries; the About
    // entry text and the dialog title are checked against this name.
    EmulatedKeyboardConfig config() const
    {
        EmulatedKeyboardConfig c = basic_config(matrix_definition(1, 2));
        c.manufacturer = "Kelo";
        c.product = "Board";
        c.qmk_settings = {{2, 2, 50}, {7, 2, 200}, {8, 1, 3}};
        return c;
    }
    // Searches every editor the window holds, not just the tabs, so the editor is still found
    // after its page is removed; returns nullptr when there is none.
    QmkSettingsEditor* settings_editor() const
    {
        for (BasicEditor* e : window->editors())
            if (auto* s = qobject_cast<QmkSettingsEditor*>(e))
                return s;
        return nullptr;
    }
    // Matches the page by its title rather than by index, because tabs come and go with the
    // device; -1 means the settings page is not shown.
    int settings_page() const
    {
        for (int i = 0; i < window->tabs->count(); ++i)
            if (window->tabs->tabText(i) == "QMK设置")
                return i;
        return -1;
    }

    // Owns the emulated bus; reset in cleanup only after the window, because the window still
    // reaches the bus while it is destroyed.
    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* bus = nullptr;
    std::unique_ptr<MainWindow> window;
    // Text of each error box the fixture intercepted; tests compare its size to count boxes.
    QStringList error_boxes;
};

void TestSettingsWindow::initTestCase()
{
    // Runs once before any test, so every settings editor a window builds reads the same
    // description.
    QmkSettings::initialize(repo_resource("qmk_settings.json"));
}

void TestSettingsWindow::init()
{
    error_boxes.clear();
    fixture = std::make_unique<WindowFixture>(&error_boxes);
    bus = &fixture->bus;
}

void TestSettingsWindow::cleanup()
{
    // The window goes first, while the fixture and its bus still exist.
    window.reset();
    fixture.reset();
}

void TestSettingsWindow::keyboard_going_away_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::newRow("unplugged") << false;
    QTest::newRow("rebooted into the bootloader") << true;
}

void TestSettingsWindow::keyboard_going_away()
{
    QFETCH(bool, reboot);
    EmulatedKeyboard* kb = bus->add_keyboard(config());
    // Built after the keyboard is on the bus, so the window already has it open when the editors
    // are looked up below.
    window = std::make_unique<MainWindow>(nullptr, nullptr, false);
    QmkSettingsEditor* editor = settings_editor();
    QVERIFY(editor);
    int page = settings_page();
    QVERIFY(page >= 0);
    window->tabs->setCurrentIndex(page);
    window->show();

    auto* spin = editor->tabs_widget->findChild<QSpinBox*>();
    QVERIFY(spin);
    // Changing one value is what makes Save enabled, so the later click really attempts a write.
    spin->setValue(spin->value() + 1);
    QVERIFY(editor->btn_save->isEnabled());

    // The device goes away without the window being told, so the save below still tries to reach
    // it.
    if (reboot)
        bus->replace(kb, kb->bootloader());
    else
        bus->unplug(kb);
    QTest::mouseClick(editor->btn_save, Qt::LeftButton);
    // That one failed save gives exactly one error box, whichever way the keyboard left.
    QCOMPARE(error_boxes.size(), 1);

    // The watcher notices; the tab goes and its buttons reach nothing any more.
    window->autorefresh->update();
    QCOMPARE(settings_page(), -1);
    // The editor object survives losing its page; it only stops being valid.
    QVERIFY(!editor->valid());
    QTest::mouseClick(editor->btn_save, Qt::LeftButton);
    QTest::mouseClick(editor->btn_undo, Qt::LeftButton);
    // Answers Yes to the next question in advance, so reset_settings cannot stop at a prompt; the
    // count staying at 1 shows that none of the four calls made another box.
    Dialogs::set_next_answer(QMessageBox::Yes);
    editor->reset_settings();
    QCOMPARE(error_boxes.size(), 1);
    // A bootloader has no About-keyboard entry.
    QVERIFY(!window->menus->about_keyboard_act->isVisible());
}

void TestSettingsWindow::about_entry_opens_the_dialog()
{
    bus->add_keyboard(config());
    window = std::make_unique<MainWindow>(nullptr, nullptr, false);
    QAction* entry = window->menus->about_keyboard_act;
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->text(), QString("关于Kelo Board..."));
    // Cleared here so the empty log checked after opening shows the dialog sent nothing to the
    // keyboard.
    bus->clear_log();

    entry->trigger();
    // The dialog is a child of the window, so findChildren sees it and can count the copies.
    QList<AboutKeyboard*> dialogs = window->findChildren<AboutKeyboard*>();
    QCOMPARE(dialogs.size(), 1);
    AboutKeyboard* dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QString("关于Kelo Board"));
    // The dialog text is exactly what about_text builds for the current keyboard.
    QCOMPARE(dialog->text_edit->toPlainText(),
             AboutKeyboard::about_text(*window->current_keyboard()));
    QVERIFY(dialog->text_edit->toPlainText().endsWith("QMK设置: 支持\n"));
    QVERIFY(bus->log().isEmpty());

    // The next one replaces it.
    QPointer<AboutKeyboard> first = dialog;
    // Triggering again deletes the earlier dialog, which the QPointer sees as null, and leaves one
    // dialog in its place.
    entry->trigger();
    QVERIFY(!first);
    QCOMPARE(window->findChildren<AboutKeyboard*>().size(), 1);
    QVERIFY(error_boxes.isEmpty());
}

KELO_GUI_TEST_MAIN_WITH(TestSettingsWindow, kelo_test::UNLOCKED)

#include "test_settings_window.moc"
