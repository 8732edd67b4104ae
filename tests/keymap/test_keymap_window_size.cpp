#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>

#include "core/hid/hid_backend.h"
#include "core/keycodes/keycodes.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/keyboard.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/keymap_editor.h"
#include "gui/editor/layout_editor.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/keyboard_area.h"
#include "gui/widgets/keyboard_widget.h"
#include "gui/widgets/square_button.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

namespace {
int qt_warnings = 0;
QStringList warning_texts;
QtMessageHandler previous_handler = nullptr;

void count_warnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        ++qt_warnings;
        warning_texts << text;
    }
    if (previous_handler)
        previous_handler(type, context, text);
}

AnyKeycodeDialog* shown_any_keycode_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<AnyKeycodeDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}
}  // namespace

// The keymap tab in a 1024 x 768 window with the demo keyboard: the whole keyboard and
// three rows of picker keys fit without scrolling the window, zooming never makes the
// window larger, and the tab's smaller behaviours (layer buttons, no selection, the
// typed-keycode dialog, keyboard-language switches, the ISO Enter option).
class TestKeymapWindowSize : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyboard_and_three_picker_rows_fit();
    void zoom_scrolls_instead_of_growing_the_window();
    void small_window_scrolls_to_every_key();
    void chosen_layer_button_and_no_selection();
    void typed_keycode_dialog_beside_the_key();
    void language_switch_prints_no_warning();
    void iso_option_shows_the_enter_key();

private:
    void show_window(QSize size);
    // The picker page shown in the keymap tab, and the side of its keys.
    QScrollArea* picker_page() const;
    KeyItem* key(int row, int col) const;

    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* backend = nullptr;
    EmulatedKeyboard* emulated = nullptr;
    std::unique_ptr<MainWindow> window;
    KeymapEditor* editor = nullptr;
};

void TestKeymapWindowSize::init()
{
    QSettings("Kelo", "Kelo").clear();
    fixture = std::make_unique<WindowFixture>();
    backend = &fixture->bus;
    EmulatedKeyboardConfig config = demo_keyboard_config();
    config.demo = false;  // no self-driven unlock or matrix walk
    emulated = backend->add_keyboard(config);
    window = WindowFixture::make_window();
    editor = window->keymap_editor;
}

void TestKeymapWindowSize::cleanup()
{
    window.reset();
    fixture.reset();
}

void TestKeymapWindowSize::show_window(QSize size)
{
    window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(editor->container->isVisible());
    QApplication::processEvents();
}

QScrollArea* TestKeymapWindowSize::picker_page() const
{
    return qobject_cast<QScrollArea*>(editor->tabbed_keycodes->all_keycodes()->currentWidget());
}

KeyItem* TestKeymapWindowSize::key(int row, int col) const
{
    for (KeyItem* w : editor->container->widgets)
        if (!w->is_encoder() && w->desc.row == row && w->desc.col == col)
            return w;
    return nullptr;
}

void TestKeymapWindowSize::keyboard_and_three_picker_rows_fit()
{
    show_window(QSize(1024, 768));
    QCOMPARE(window->size(), QSize(1024, 768));
    QCOMPARE(window->tabs->currentIndex(), 0);
    QVERIFY(editor->zoom_follows_size());

    // The whole keyboard is inside its area: nothing to scroll.
    KeyboardWidget* kw = editor->container;
    const QSize room = editor->keyboard_area->viewport()->size();
    QVERIFY2(kw->minimumSizeHint().width() <= room.width() &&
                 kw->minimumSizeHint().height() <= room.height(),
             qPrintable(QString("keyboard %1x%2 in %3x%4")
                            .arg(kw->minimumSizeHint().width())
                            .arg(kw->minimumSizeHint().height())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY(kw->get_scale() < 1.0);  // the demo board needs more than 1024 pixels
    QVERIFY(kw->get_scale() >= KeyboardArea::MIN_ZOOM);

    // Three rows of picker keys are visible on the picker's page.
    QScrollArea* page = picker_page();
    QVERIFY(page);
    SquareButton* button = nullptr;
    for (SquareButton* b : page->widget()->findChildren<SquareButton*>())
        if (b->keycode() && b->isVisible())
            button = b;
    QVERIFY(button);
    const int rows_height = 3 * button->height();
    QVERIFY2(page->viewport()->height() >= rows_height,
             qPrintable(QString("picker page %1 px for keys of %2 px")
                            .arg(page->viewport()->height())
                            .arg(button->height())));

    // A larger window gives the keyboard its natural size, and no more.
    window->resize(1800, 1400);
    QApplication::processEvents();
    QTRY_COMPARE(kw->get_scale(), 1.0);
}

void TestKeymapWindowSize::zoom_scrolls_instead_of_growing_the_window()
{
    show_window(QSize(1024, 768));
    const double fitted = editor->container->get_scale();
    QPushButton* plus = editor->findChild<QPushButton*>("zoom_in");
    if (!plus)
        plus = window->findChild<QPushButton*>("zoom_in");
    QVERIFY(plus);
    for (int i = 0; i < 7; ++i) {
        plus->click();
        QApplication::processEvents();
    }
    QCOMPARE(window->size(), QSize(1024, 768));
    QVERIFY(!editor->zoom_follows_size());
    QVERIFY(editor->container->get_scale() > fitted + 0.6);
    // The larger keyboard scrolls inside its area.
    QTRY_VERIFY(editor->keyboard_area->horizontalScrollBar()->maximum() > 0);
    // The user's zoom stays when the window changes size.
    const double zoom = editor->container->get_scale();
    window->resize(1000, 740);
    QApplication::processEvents();
    QCOMPARE(editor->container->get_scale(), zoom);
    QCOMPARE(window->size(), QSize(1000, 740));
}

void TestKeymapWindowSize::small_window_scrolls_to_every_key()
{
    // Below the smallest zoom the keyboard no longer fits: the part that does not can
    // be scrolled to, the bottom row is never simply cut off.
    show_window(QSize(800, 600));
    QVERIFY(editor->zoom_follows_size());
    KeyboardWidget* kw = editor->container;
    KeyboardArea* area = editor->keyboard_area;
    QTRY_COMPARE(kw->get_scale(), KeyboardArea::MIN_ZOOM);
    QApplication::processEvents();
    const QSize room = area->viewport()->size();
    const QSize need = kw->minimumSizeHint();
    QVERIFY2(need.height() > room.height(), "the window is not small enough for this check");
    QVERIFY2(area->verticalScrollBar()->isVisible() &&
                 area->verticalScrollBar()->maximum() >= need.height() - room.height(),
             qPrintable(QString("keyboard %1 px high in %2 px, scroll range %3")
                            .arg(need.height())
                            .arg(room.height())
                            .arg(area->verticalScrollBar()->maximum())));
    // Room again: the keyboard fits and the bars go.
    window->resize(1024, 768);
    QTRY_VERIFY(kw->get_scale() > KeyboardArea::MIN_ZOOM);
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
}

void TestKeymapWindowSize::chosen_layer_button_and_no_selection()
{
    show_window(QSize(1024, 768));
    QPushButton* layer0 = editor->layer_buttons[0];
    QPushButton* layer1 = editor->layer_buttons[1];
    QVERIFY(layer0->isChecked() && layer0->isEnabled());
    QVERIFY(!layer1->isChecked() && layer1->isEnabled());
    layer1->click();
    QCOMPARE(editor->current_layer, 1);
    QVERIFY(layer1->isChecked() && !layer0->isChecked());

    // Clicking the chosen layer again keeps it chosen and keeps the selection.
    editor->container->active_key = key(0, 0);
    layer1->click();
    QVERIFY(layer1->isChecked());
    QCOMPARE(editor->current_layer, 1);
    QCOMPARE(editor->container->active_key, key(0, 0));

    // A keycode picked with no key selected selects the first key and writes nothing.
    editor->container->deselect();
    backend->clear_log();
    editor->set_key(0x05);
    QVERIFY(backend->log().isEmpty());
    QCOMPARE(editor->container->active_key, key(0, 0));
    editor->set_key(0x05);
    QCOMPARE(backend->log().size(), 1);
}

void TestKeymapWindowSize::typed_keycode_dialog_beside_the_key()
{
    show_window(QSize(1024, 768));
    KeyItem* item = key(3, 5);
    QVERIFY(item);
    editor->container->active_key = item;
    emit editor->container->anykey();
    AnyKeycodeDialog* dlg = shown_any_keycode_dialog();
    QVERIFY(dlg);

    const double zoom = editor->container->get_scale();
    const QRect local(QPointF(item->bbox.topLeft() * zoom).toPoint(),
                      QPointF(item->bbox.bottomRight() * zoom).toPoint());
    const QRect on_screen(editor->container->mapToGlobal(local.topLeft()), local.size());
    QVERIFY2(!dlg->frameGeometry().intersects(on_screen),
             qPrintable(QString("dialog at %1,%2 covers the key at %3,%4")
                            .arg(dlg->frameGeometry().x())
                            .arg(dlg->frameGeometry().y())
                            .arg(on_screen.x())
                            .arg(on_screen.y())));

    // Its width does not follow the text; out of range says why OK is disabled.
    const int width = dlg->width();
    dlg->line_edit()->setText("0x12345");
    QApplication::processEvents();
    QCOMPARE(dlg->width(), width);
    QVERIFY(!dlg->ok_button()->isEnabled());
    QCOMPARE(dlg->result_label()->text(), QString("对应键值: 0x12345"));
    QVERIFY(dlg->reason_label()->text().contains("0xFFFF"));
    dlg->line_edit()->setText("LT(1, KC_SPACE) | MT(MOD_LCTL|MOD_LSFT, KC_ESC) | 0x10");
    QApplication::processEvents();
    QCOMPARE(dlg->width(), width);
    QVERIFY(dlg->ok_button()->isEnabled());
    QVERIFY(dlg->reason_label()->text().isEmpty());
    dlg->reject();
}

void TestKeymapWindowSize::language_switch_prints_no_warning()
{
    show_window(QSize(1024, 768));
    qt_warnings = 0;
    warning_texts.clear();
    previous_handler = qInstallMessageHandler(count_warnings);
    int relabelled = 0;
    for (int i = 1; i < int(KEYMAPS.size()); ++i) {
        window->change_keyboard_layout(i);
        // Style sheets are parsed when the buttons are polished.
        for (SquareButton* b : editor->tabbed_keycodes->findChildren<SquareButton*>()) {
            b->ensurePolished();
            relabelled += b->styleSheet().contains("color");
        }
        QApplication::processEvents();
    }
    window->change_keyboard_layout(0);
    QApplication::processEvents();
    qInstallMessageHandler(previous_handler);
    QVERIFY(relabelled > 0);  // some languages did colour overridden labels
    QVERIFY2(qt_warnings == 0, qPrintable(warning_texts.mid(0, 3).join(" | ")));
}

void TestKeymapWindowSize::iso_option_shows_the_enter_key()
{
    show_window(QSize(1024, 768));
    const int enter_group = 1;
    QVERIFY(int(window->layout_editor->get_choices().size()) > enter_group);
    window->layout_editor->get_choices()[enter_group]->change(1);
    QCOMPARE(window->layout_editor->get_choice(enter_group), 1);
    editor->refresh_layer_display();

    // The ISO Enter is the Enter switch; the # key beside it; no backslash key above.
    KeyItem* enter = key(3, 13);
    QVERIFY(enter);
    QVERIFY(enter->has2);
    QCOMPARE(editor->item_keycode(enter), 0x28);
    QVERIFY(key(3, 12));
    QCOMPARE(key(2, 13), nullptr);
}

KELO_GUI_TEST_MAIN(TestKeymapWindowSize)

#include "test_keymap_window_size.moc"
