/*
 * Tests the matrix tester in two ways. Directly, it feeds hand-built switch-state replies to
 * MatrixTest::decode_matrix and checks which matrix sizes and protocol levels make the tester
 * valid. End to end, it starts the real main window against an emulated keyboard on the fixture's
 * bus and drives switches while the tester's tab polls. Each end-to-end test calls start() first,
 * and most then unlock the keyboard, because a locked keyboard is never asked for its switch
 * state. Polling and the keyboard grab run only while the tester's tab is current, so
 * show_matrix_tab() comes before any press is expected to show.
 */
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/matrix_test.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/keyboard_area.h"
#include "gui/widgets/keyboard_widget.h"
#include "tests/support/keymap_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

// The matrix tester: its reading of the switch-state reply, and the tab in the real
// window against the emulated keyboard.
class TestMatrixTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void decode_data();
    void decode();
    void validity_data();
    void validity();
    void presses_set_marks();
    void builders_check();
    void dialog_over_the_tester_takes_typing();
    void locked_keyboard_offers_unlock();
    void keyboard_gone_stops_silently_data();
    void keyboard_gone_stops_silently();
    void keyboard_fits_a_small_window();

private:
    void start(const EmulatedKeyboardConfig& config = keymap_test_config());
    void show_matrix_tab();
    KeyItem* key(int row, int col) const;

    // Holds the bus that backend points into, so it must outlive window; cleanup() keeps that
    // order.
    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* backend = nullptr;
    EmulatedKeyboard* emulated = nullptr;
    std::unique_ptr<MainWindow> window;
    // Not owned: points at an editor inside window and is cleared in cleanup() once the window is
    // gone.
    MatrixTest* tester = nullptr;
    // Fake time handed to the tester by builders_check, so the stuck limit can be crossed without
    // real waiting.
    qint64 clock_ms = 0;
};

void TestMatrixTest::init()
{
    fixture = std::make_unique<WindowFixture>();
    backend = &fixture->bus;
}

void TestMatrixTest::cleanup()
{
    // The window goes before the fixture whose bus member backend points into; tester is cleared
    // because it pointed into the destroyed window.
    window.reset();
    tester = nullptr;
    fixture.reset();
}

void TestMatrixTest::start(const EmulatedKeyboardConfig& config)
{
    // The emulated keyboard is on the bus before the window is built.
    emulated = backend->add_keyboard(config);
    window = WindowFixture::make_window();
    // Keeps the editor that is a MatrixTest; if the window has none, tester stays null and QVERIFY
    // records the failure.
    for (BasicEditor* e : window->editors())
        if (auto* m = dynamic_cast<MatrixTest*>(e))
            tester = m;
    QVERIFY(tester);
}

void TestMatrixTest::keyboard_fits_a_small_window()
{
    // A 75 % keyboard in a 1024 x 768 window: drawn smaller, never cut off.
    start(demo_keyboard_config());
    window->resize(1024, 768);
    window->show();
    show_matrix_tab();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    KeyboardWidget* kw = tester->keyboardWidget;
    // Retried, since the widget may only rescale after the shown window is laid out.
    QTRY_VERIFY(kw->get_scale() < 1.0);
    // Maps the widget's top-left into window coordinates so its whole rectangle can be checked
    // against window->rect(); the message prints both on failure.
    const QRect drawn(kw->mapTo(window.get(), QPoint(0, 0)), kw->size());
    QVERIFY2(window->rect().contains(drawn), qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                                                            .arg(drawn.x())
                                                            .arg(drawn.y())
                                                            .arg(drawn.width())
                                                            .arg(drawn.height())
                                                            .arg(window->width())
                                                            .arg(window->height())));
    // The reset button must still be on screen after the shrink.
    QVERIFY(tester->reset_btn->isVisible());
}

void TestMatrixTest::show_matrix_tab()
{
    // Scans every tab for the EditorContainer wrapping tester; other pages and containers of other
    // editors are skipped.
    for (int i = 0; i < window->tabs->count(); ++i) {
        auto* page = qobject_cast<EditorContainer*>(window->tabs->widget(i));
        if (page && page->editor == tester)
            window->tabs->setCurrentIndex(i);
    }
    // Switching tabs must have made the tester the window's current editor.
    QCOMPARE(window->current_tab, static_cast<BasicEditor*>(tester));
}

KeyItem* TestMatrixTest::key(int row, int col) const
{
    // Linear search over the drawn keys; encoders are skipped so they cannot match the position.
    // Returns nullptr when no switch sits there, so callers that dereference it rely on the layout
    // having one.
    for (KeyItem* w : tester->keyboardWidget->widgets)
        if (!w->is_encoder() && w->desc.row == row && w->desc.col == col)
            return w;
    return nullptr;
}

void TestMatrixTest::decode_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("closed");  // row * cols + col of every closed switch

    // A 32-byte reply that begins with 0x02 0x03, the same prefix the locked test looks for in
    // requests; matrix bits start at byte 2.
    QByteArray r(32, '\0');
    r[0] = 0x02;
    r[1] = 0x03;
    QByteArray col9 = r, col0 = r, row3 = r;
    // With 16 columns each row takes two bytes, high byte first: 0x02 in byte 2 is bit 9, column 9
    // of row 0, index 9.
    col9[2] = 0x02;
    // 0x01 in byte 3, the low byte of row 0, is column 0.
    col0[3] = 0x01;
    row3[2 + 3 * 2] = char(0x80);  // row 3, highest byte, bit 7: column 15
    QTest::newRow("16 columns, column 9 of row 0") << 4 << 16 << col9 << QList<int>{9};
    QTest::newRow("16 columns, column 0 of row 0") << 4 << 16 << col0 << QList<int>{0};
    QTest::newRow("16 columns, column 15 of row 3") << 4 << 16 << row3 << QList<int>{63};
    QByteArray eight = r;
    eight[2 + 13] = 0x81;  // 8 columns read 1 byte per row: row 13
    // Bits 0 and 7 of row 13's byte give indices 13 * 8 = 104 and 111; 14 rows fill bytes 2 to 15.
    QTest::newRow("8 columns") << 14 << 8 << eight << QList<int>{13 * 8, 13 * 8 + 7};
    // Four rows of two bytes need 2 + 8 = 10 bytes, so 9 is one short; {-1} marks that
    // decode_matrix must return an empty vector.
    QTest::newRow("reply too short") << 4 << 16 << r.left(9) << QList<int>{-1};
}

void TestMatrixTest::decode()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, closed);
    QVector<int> states = MatrixTest::decode_matrix(reply, rows, cols);
    // The {-1} sentinel cannot be a real index, so it selects the short-reply check instead of the
    // per-switch comparison.
    if (closed == QList<int>{-1}) {
        QVERIFY(states.isEmpty());
        return;
    }
    // Otherwise there is one state per switch, row-major, each 1 if listed in closed and 0 if not.
    QCOMPARE(states.size(), rows * cols);
    for (int i = 0; i < states.size(); ++i)
        QCOMPARE(states[i], closed.contains(i) ? 1 : 0);
}

void TestMatrixTest::validity_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("kelo_protocol");
    QTest::addColumn<bool>("valid");
    // 4 x 16 and 14 x 8 are accepted, while 15 rows fail with both 14 and 8 columns; at 2 x 4,
    // protocol 3 is accepted and 2 rejected.
    QTest::newRow("4 x 16") << 4 << 16 << 5 << true;
    QTest::newRow("15 x 14") << 15 << 14 << 5 << false;
    QTest::newRow("14 x 8") << 14 << 8 << 5 << true;
    QTest::newRow("15 x 8") << 15 << 8 << 5 << false;
    QTest::newRow("protocol 3") << 2 << 4 << 3 << true;
    QTest::newRow("protocol 2") << 2 << 4 << 2 << false;
}

void TestMatrixTest::validity()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, kelo_protocol);
    QFETCH(bool, valid);
    EmulatedKeyboardConfig c = keymap_test_config();
    // Replaces only the matrix size in the definition; the rest of the test layout stays.
    c.definition["matrix"] = {{"rows", rows}, {"cols", cols}};
    c.kelo_protocol = kelo_protocol;
    start(c);
    QCOMPARE(tester->valid(), valid);
    bool shown = false;
    // The tab must be there exactly when the tester is valid: shown is set if any EditorContainer
    // holds tester.
    for (int i = 0; i < window->tabs->count(); ++i)
        if (auto* page = qobject_cast<EditorContainer*>(window->tabs->widget(i)))
            shown = shown || page->editor == tester;
    QCOMPARE(shown, valid);
}

void TestMatrixTest::presses_set_marks()
{
    start();
    // Holding the unlock keys lets unlock_keyboard() succeed; releasing them afterwards keeps them
    // from being read as presses once polling starts.
    emulated->hold_unlock_keys();
    window->unlock_keyboard();
    emulated->release_all();
    // Before the tab is shown, nothing polls.
    QVERIFY(!tester->timer->isActive());
    show_matrix_tab();
    QVERIFY(tester->timer->isActive());
    // Polls every 20 ms, and the tester's grabber takes the keyboard so typed keys go to it rather
    // than the window.
    QCOMPARE(tester->timer->interval(), 20);
    QCOMPARE(QWidget::keyboardGrabber(), tester->grabber);

    emulated->press(0, 1);
    emulated->press(1, 0);
    // pressed follows the current state, while on is the lasting mark that the switch was seen
    // closed; QTRY waits for a poll.
    QTRY_VERIFY(key(0, 1)->pressed && key(1, 0)->pressed);
    QVERIFY(key(0, 1)->on && key(1, 0)->on);
    QVERIFY(!key(0, 0)->pressed && !key(0, 0)->on);

    // Released switches keep their mark; only the pressed colour goes.
    emulated->release(0, 1);
    QTRY_VERIFY(!key(0, 1)->pressed);
    QVERIFY(key(0, 1)->on);
    QVERIFY(key(1, 0)->pressed);
    // Once unlocked, the unlock button stays hidden.
    QVERIFY(tester->unlock_btn->isHidden());

    tester->reset_btn->click();
    // Reset clears marks and the pressed state at once, without waiting for a poll.
    QVERIFY(!key(0, 1)->on && !key(1, 0)->on && !key(1, 0)->pressed);
    // Still held: the next poll marks it again.
    QTRY_VERIFY(key(1, 0)->on);

    // Another tab: no polling, the keyboard input is the window's again.
    window->tabs->setCurrentIndex(0);
    QVERIFY(!tester->timer->isActive());
    QCOMPARE(QWidget::keyboardGrabber(), static_cast<QWidget*>(nullptr));
}

void TestMatrixTest::builders_check()
{
    start();
    emulated->hold_unlock_keys();
    window->unlock_keyboard();
    emulated->release_all();
    clock_ms = 0;
    // Time is read from clock_ms, not the real clock, so only the test moves it.
    tester->set_clock([this] { return clock_ms; });
    show_matrix_tab();
    // The test layout has six switches, none tested yet.
    QTRY_COMPARE(tester->status_lbl->text(), QString("已测试 0 / 6 个按键，还剩 6 个"));

    // Every press counts once, however many polls it lasts; the key shows its count.
    for (int i = 0; i < 2; ++i) {
        emulated->press(0, 1);
        QTRY_VERIFY(key(0, 1)->pressed);
        // 60 ms spans about three 20 ms polls with the switch closed, yet the press must count
        // once.
        QTest::qWait(60);
        emulated->release(0, 1);
        QTRY_VERIFY(!key(0, 1)->pressed);
    }
    // tally is keyed by (row, col); two press-release cycles give 2, which is also the key's text.
    QCOMPARE(tester->tally.value({0, 1}).presses, 2);
    QCOMPARE(key(0, 1)->text, QString("2"));
    QCOMPARE(tester->status_lbl->text(), QString("已测试 1 / 6 个按键，还剩 5 个"));

    // Held down past the limit: stuck, in red, named in the status line and the report.
    emulated->press(1, 0);
    QTRY_VERIFY(key(1, 0)->pressed);
    // One millisecond short of STUCK_MS, the held key is not stuck even after several polls; the
    // next millisecond tips it, and the fake clock makes the boundary exact.
    clock_ms += MatrixTest::STUCK_MS - 1;
    QTest::qWait(60);
    QVERIFY(tester->stuck().isEmpty());
    clock_ms += 1;
    QTRY_COMPARE(key(1, 0)->text, QString("卡住"));
    QVERIFY(key(1, 0)->color.has_value());
    QVERIFY(tester->status_lbl->text().contains("可能卡住或短路"));
    QVERIFY(tester->status_lbl->text().contains("(行 1, 列 0)"));
    emulated->release(1, 0);
    // Once released, the key leaves the stuck state and shows its press count, 1.
    QTRY_COMPARE(key(1, 0)->text, QString("1"));

    // The report names the keyboard, the keys never pressed and the stuck one.
    tester->copy_btn->click();
    // The copy button must put exactly report() on the clipboard.
    const QString report = QGuiApplication::clipboard()->text();
    QCOMPARE(report, tester->report());
    QVERIFY(report.contains("键盘: " + window->combobox_devices->currentText()));
    QVERIFY(report.contains(QDate::currentDate().toString("yyyy-MM-dd")));
    // Four of six keys were never pressed: (0,0), listed first with its keycode name KC_A, then
    // (0,2), (0,3) and (1,1); (0,1) was pressed, so it is absent.
    QVERIFY2(report.contains("从未按下的按键 (4):\n  KC_A (行 0, 列 0)\n"), qPrintable(report));
    QVERIFY(report.contains("(行 0, 列 2)") && report.contains("(行 0, 列 3)") &&
            report.contains("(行 1, 列 1)"));
    QVERIFY(!report.contains("(行 0, 列 1)"));
    QVERIFY(report.contains("按住超过 3 秒的按键 (1):\n  "));

    QTemporaryDir dir;
    // The save dialog is skipped in favour of this name; the file must then hold report() as
    // UTF-8.
    Dialogs::set_next_file_name(dir.filePath("report.txt"));
    tester->save_btn->click();
    QFile saved(dir.filePath("report.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), tester->report());

    // Every key of the layout pressed once.
    for (auto [row, col] : {std::pair{0, 0}, {0, 2}, {0, 3}, {1, 1}}) {
        emulated->press(row, col);
        QTRY_VERIFY(key(row, col)->pressed);
        emulated->release(row, col);
        QTRY_VERIFY(!key(row, col)->pressed);
    }
    // With all six pressed, the status line reports every key tested and the never-pressed list is
    // empty.
    QVERIFY(tester->status_lbl->text().startsWith("全部按键已测试"));
    QVERIFY(tester->report().contains("从未按下的按键 (0):\n  无\n"));

    // Reset starts the test again.
    tester->reset_btn->click();
    // Reset empties tally, clears counts and the stuck colour, and returns the status to 0 of 6.
    QVERIFY(tester->tally.isEmpty());
    QCOMPARE(key(0, 1)->text, QString());
    QVERIFY(!key(1, 0)->color.has_value());
    QCOMPARE(tester->status_lbl->text(), QString("已测试 0 / 6 个按键，还剩 6 个"));
}

void TestMatrixTest::dialog_over_the_tester_takes_typing()
{
    // The tester holds the keyboard while it polls; a file name typed into its report's
    // save dialog must still reach the dialog, and the tester gets the keys back after.
    start();
    emulated->hold_unlock_keys();
    window->unlock_keyboard();
    emulated->release_all();
    // Shown and active, so the real dialog can receive key events.
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    show_matrix_tab();
    QCOMPARE(QWidget::keyboardGrabber(), tester->grabber);

    QTemporaryDir dir;
    const QString typed = dir.filePath("typed");
    QString field;  // what the dialog's name field held when Return went
    // The single shot fires inside the modal loop that save_btn->click() enters, so it finds the
    // dialog as the active modal widget; with no dialog it does nothing and the comparisons below
    // fail.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Only the file dialog is real; a box after it is recorded as in every test.
        Dialogs::set_test_mode(true);
        // Active once a widget of its own has the focus (its transient parent counts
        // as active before that).
        if (QTest::qWaitFor(
                [dialog] { return dialog->isAncestorOf(QApplication::focusWidget()); })) {
            // Characters go to the dialog's window one by one as Latin-1 key clicks; the name
            // field is read before Return.
            for (const QChar c : typed)
                QTest::keyClick(dialog->windowHandle(), c.toLatin1());
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                field = name->text();
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        }
        // Keys that went elsewhere left it open; a failing test must not hang on it.
        if (dialog->isVisible())
            dialog->reject();
    });
    // Real dialogs are allowed for this one click only; test mode is back on once it returns.
    Dialogs::set_test_mode(false);
    tester->save_btn->click();
    Dialogs::set_test_mode(true);
    QCOMPARE(field, typed);
    // No message box may have been raised along the way; their texts are printed on failure.
    QVERIFY2(Dialogs::shown().isEmpty(), qPrintable(Dialogs::shown_texts().join("; ")));
    // The save appended .txt to the typed name.
    QFile saved(typed + ".txt");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), tester->report());
    // After the dialog closes, the grab must return to the tester; retried until it does.
    QTRY_COMPARE(QWidget::keyboardGrabber(), tester->grabber);
}

void TestMatrixTest::locked_keyboard_offers_unlock()
{
    start();
    // Pressed while the keyboard is still locked.
    emulated->press(0, 0);
    show_matrix_tab();
    // The tester shows its unlock prompt instead of polling, so the switch held since before is
    // not shown.
    QTRY_VERIFY(!tester->unlock_btn->isHidden());
    QVERIFY(!tester->unlock_lbl->isHidden());
    QCOMPARE(tester->unlock_lbl->text(), QString("请在测试前解锁键盘:"));
    QVERIFY(!key(0, 0)->pressed);
    // No switch state is asked for while locked.
    for (const EmulatorLogEntry& e : backend->log())
        QVERIFY(!e.bytes.startsWith(QByteArray("\x02\x03", 2)));

    // The button unlocks only while the unlock keys are held; afterwards polling starts and the
    // switch still held shows as pressed.
    emulated->hold_unlock_keys();
    tester->unlock_btn->click();
    QVERIFY(emulated->unlocked());
    QTRY_VERIFY(tester->unlock_btn->isHidden());
    QTRY_VERIFY(key(0, 0)->pressed);
}

void TestMatrixTest::keyboard_gone_stops_silently_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::newRow("unplugged") << false;
    QTest::newRow("rebooted into its bootloader") << true;
}

void TestMatrixTest::keyboard_gone_stops_silently()
{
    QFETCH(bool, reboot);
    start();
    emulated->hold_unlock_keys();
    window->unlock_keyboard();
    show_matrix_tab();
    // Waits until the last request on the bus starts with 0x02 0x03, so polling is known to be
    // running.
    QTRY_VERIFY(!backend->log().isEmpty() && backend->log().last().bytes.startsWith("\x02\x03"));

    // Either way of losing the keyboard must stop the timer.
    if (reboot)
        window->reboot_to_bootloader();
    else
        backend->unplug(emulated);
    QTRY_VERIFY(!tester->timer->isActive());
    // Over 100 ms, about five polling intervals, no new request may be logged and no dialog shown.
    int requests = backend->log().size();
    QTest::qWait(100);
    QCOMPARE(backend->log().size(), requests);
    QVERIFY(Dialogs::shown().isEmpty());
}

KELO_GUI_TEST_MAIN(TestMatrixTest)

#include "test_matrix_test.moc"
