/*
 * Drives the macro recorder inside a full MainWindow against an emulated keyboard that is
 * unplugged and then plugged back in. The test swaps in a no-op HID sleep, dialog test mode and a
 * box function that records error texts. It installs the emulator as the HID backend and undoes
 * each of these in reverse order at the end. Between unplug and replug the window's autorefresh is
 * polled by hand, so tab removal and restoration happen at known points.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>

#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/macro_editor.h"
#include "gui/kelo_application.h"
#include "gui/macro/action_ui.h"
#include "gui/macro/macro_line.h"
#include "gui/macro/macro_tab.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "tests/macros/macro_fixture.h"
#include "tests/support/test_main.h"

// The macros tab inside the real main window, while its keyboard comes and goes.
class TestMacroWindow : public QObject {
    Q_OBJECT

private slots:
    void survives_its_keyboard_going_away();
};

namespace {

// Finds the main-window tab whose EditorContainer wraps the given editor; pages of other widget
// types are skipped, and -1 means the editor has no tab right now.
int page_of(QTabWidget* tabs, BasicEditor* editor)
{
    for (int i = 0; i < tabs->count(); ++i) {
        auto* page = qobject_cast<EditorContainer*>(tabs->widget(i));
        if (page && page->editor == editor)
            return i;
    }
    return -1;
}

}  // namespace

void TestMacroWindow::survives_its_keyboard_going_away()
{
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    Dialogs::set_test_mode(true);
    QStringList boxes;
    UncaughtHook::BoxFunction previous_box =
        UncaughtHook::set_box_function([&](const QString& text) { boxes << text; });
    EmulatorBackend backend;
    EmulatedKeyboard* emulated = backend.add_keyboard(macro_config());
    set_hid_backend(&backend);
    {
        // The window lives in this inner block so it is destroyed while the emulator is still the
        // HID backend and the hooks are still installed.
        MainWindow window(nullptr, nullptr, false);
        window.show();
        MacroRecorder* macros = nullptr;
        for (BasicEditor* e : window.editors())
            if (auto* m = dynamic_cast<MacroRecorder*>(e))
                macros = m;
        QVERIFY(macros);
        QVERIFY(page_of(window.tabs, macros) >= 0);
        QCOMPARE(macros->tabs->count(), 4);
        window.tabs->setCurrentIndex(page_of(window.tabs, macros));

        // Editing the first line's text marks the macros as changed, which is what enables the
        // save button checked next.
        auto* text = static_cast<ActionTextUI*>(macros->macro_tabs[0]->lines[0]->action_ui);
        text->text->setText("unsaved");
        QVERIFY(macros->btn_save->isEnabled());

        // Save on a keyboard that just went: one error box, nothing else.
        backend.unplug(emulated);
        QTest::mouseClick(macros->btn_save, Qt::LeftButton);
        QCOMPARE(boxes.size(), 1);

        // The window notices: the tab goes without another word.
        window.autorefresh->update();
        QCOMPARE(page_of(window.tabs, macros), -1);
        QCOMPARE(boxes.size(), 1);

        // Back again: the pages hold what the keyboard holds.
        backend.plug(emulated);
        window.autorefresh->update();
        QVERIFY(page_of(window.tabs, macros) >= 0);
        // After replug the widget is fetched again from the current pages instead of reusing the
        // pointer taken earlier.
        text = static_cast<ActionTextUI*>(macros->macro_tabs[0]->lines[0]->action_ui);
        QCOMPARE(text->text->text(), QString("ab"));
        // The reloaded contents match the keyboard, so nothing is left to save and the button is
        // disabled again.
        QVERIFY(!macros->btn_save->isEnabled());
        QCOMPARE(boxes.size(), 1);
    }
    set_hid_backend(nullptr);
    UncaughtHook::set_box_function(previous_box);
    Dialogs::set_test_mode(false);
    set_hid_sleep(previous_sleep);
}

KELO_GUI_TEST_MAIN(TestMacroWindow)

#include "test_macro_window.moc"
