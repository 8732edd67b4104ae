// A keyboard that goes away under the window (rebooted into its bootloader, unplugged
// before or after the watcher saw it leave): every action that reaches the keyboard
// ends in at most one error box, never in a crash, and the window stays usable.
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"
#include "core/protocol/keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/keymap_editor.h"
#include "gui/editor/layout_editor.h"
#include "gui/error_messages.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/keyboard_widget.h"
#include "tests/support/error_of.h"
#include "tests/support/keymap_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

namespace {

enum class Loss { Reboot, Unplug, UnplugSeen };

// Runs fn the way the event loop runs a slot, so that what it raises reaches the
// error box as it would for the user.
void as_event(const std::function<void()>& fn)
{
    bool done = false;
    QTimer::singleShot(0, [&] {
        done = true;
        fn();
    });
    QTRY_VERIFY(done);
    QCoreApplication::processEvents();
}

}  // namespace

Q_DECLARE_METATYPE(Loss)

class TestDeviceLifetime : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void actions_on_a_lost_keyboard_data();
    void actions_on_a_lost_keyboard();
    void requests_on_a_closed_connection_fail_at_once();

private:
    KeyItem* key(int row, int col, bool encoder = false) const
    {
        for (KeyItem* w : window->keymap_editor->container->widgets)
            if (w->is_encoder() == encoder &&
                (encoder ? (w->desc.encoder_idx == row && w->desc.encoder_dir == col)
                         : (w->desc.row == row && w->desc.col == col)))
                return w;
        return nullptr;
    }

    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* backend = nullptr;
    EmulatedKeyboard* emulated = nullptr;
    std::unique_ptr<MainWindow> window;
    QStringList error_boxes;
    QTemporaryDir dir;
};

void TestDeviceLifetime::init()
{
    error_boxes.clear();
    fixture = std::make_unique<WindowFixture>(&error_boxes);
    backend = &fixture->bus;
    EmulatedKeyboardConfig config = keymap_test_config();
    config.start_unlocked = true;
    emulated = backend->add_keyboard(config);
    window = WindowFixture::make_window();
}

void TestDeviceLifetime::cleanup()
{
    window.reset();
    fixture.reset();
}

void TestDeviceLifetime::actions_on_a_lost_keyboard_data()
{
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<QString>("action");
    const QStringList actions = {"key",           "encoder",     "inner part",  "typed keycode",
                                 "layout option", "layout load", "layout save", "unlock",
                                 "lock",          "reboot"};
    const QList<QPair<const char*, Loss>> losses = {
        {"reboot", Loss::Reboot}, {"unplug", Loss::Unplug}, {"unplug seen", Loss::UnplugSeen}};
    for (const auto& [loss_name, loss] : losses)
        for (const QString& action : actions)
            QTest::newRow(qPrintable(QString("%1, then %2").arg(loss_name, action)))
                << loss << action;
}

void TestDeviceLifetime::actions_on_a_lost_keyboard()
{
    QFETCH(Loss, loss);
    QFETCH(QString, action);
    QVERIFY(window->current_keyboard());
    KeymapEditor* editor = window->keymap_editor;

    // What must exist before the keyboard goes: a saved layout file, an open dialog.
    const QString path = dir.filePath("board.kel");
    Dialogs::set_next_file_name(path);
    window->on_layout_save();
    QPointer<AnyKeycodeDialog> dialog;
    if (action == "typed keycode") {
        editor->container->active_key = key(0, 0);
        emit editor->container->anykey();
        dialog = window->findChild<AnyKeycodeDialog*>();
        QVERIFY(dialog);
    }

    switch (loss) {
    case Loss::Reboot:
        as_event([&] { window->reboot_to_bootloader(); });
        QVERIFY(!backend->is_plugged(emulated));
        break;
    case Loss::Unplug:
        backend->unplug(emulated);
        break;
    case Loss::UnplugSeen:
        backend->unplug(emulated);
        window->autorefresh->update();
        QCoreApplication::processEvents();
        break;
    }
    QCOMPARE(error_boxes, QStringList());
    backend->clear_log();

    as_event([&] {
        if (action == "key" || action == "encoder" || action == "inner part") {
            KeyItem* item = action == "encoder" ? key(0, 0, true) : key(0, action == "key" ? 0 : 1);
            if (!item)
                return;  // the editor was rebuilt without the keyboard
            editor->container->active_key = item;
            editor->container->active_mask = action == "inner part";
            editor->set_key(0x05);
        } else if (action == "typed keycode") {
            QVERIFY(dialog);
            dialog->line_edit()->setText("KC_E");
            dialog->accept();
        } else if (action == "layout option") {
            if (!window->layout_editor->get_choices().empty())
                window->layout_editor->get_choices()[0]->change(1);
        } else if (action == "layout load") {
            Dialogs::set_next_file_name(path);
            window->on_layout_load();
        } else if (action == "layout save") {
            Dialogs::set_next_file_name(dir.filePath("again.kel"));
            window->on_layout_save();
        } else if (action == "unlock") {
            window->unlock_keyboard();
        } else if (action == "lock") {
            window->lock_keyboard();
        } else if (action == "reboot") {
            window->reboot_to_bootloader();
        }
    });

    QVERIFY2(error_boxes.size() <= 1, qPrintable(error_boxes.join(" | ")));
    for (const QString& text : error_boxes)
        QCOMPARE(text, user_message(DEVICE_GONE_MESSAGE));
    // Nothing reaches a keyboard that has gone (a rebooted one's bootloader included).
    QCOMPARE(backend->log().size(), 0);

    // The window is still usable: the keyboard comes back and is edited as before.
    if (emulated->bootloader() && backend->is_plugged(emulated->bootloader()))
        backend->replace(emulated->bootloader(), emulated);
    else if (!backend->is_plugged(emulated))
        backend->plug(emulated);
    window->on_click_refresh();
    QVERIFY(window->current_keyboard());
    error_boxes.clear();
    as_event([&] {
        editor->container->active_key = key(0, 2);
        editor->container->active_mask = false;
        editor->set_key(0x07);
    });
    QCOMPARE(error_boxes, QStringList());
    QCOMPARE(emulated->keycode(0, 0, 2), quint16(0x07));
}

void TestDeviceLifetime::requests_on_a_closed_connection_fail_at_once()
{
    // Closing the device closes the keyboard object's connection with it; and a device
    // that has left the bus is not retried twenty times.
    KeloKeyboard* kb = window->current_keyboard();
    QVERIFY(kb);
    Keyboard* keyboard = kb->keyboard.get();
    int sleeps = 0;
    set_hid_sleep([&](int) { ++sleeps; });
    backend->unplug(emulated);
    QCOMPARE(error_of([&] { keyboard->set_key(0, 0, 3, 0x09); }), QString(DEVICE_GONE_MESSAGE));
    QCOMPARE(sleeps, 0);
    kb->close();
    QVERIFY(!keyboard->connection->is_open());
    QCOMPARE(error_of([&] { keyboard->set_key(0, 0, 3, 0x09); }), QString(DEVICE_GONE_MESSAGE));
}

KELO_GUI_TEST_MAIN(TestDeviceLifetime)

#include "test_device_lifetime.moc"
