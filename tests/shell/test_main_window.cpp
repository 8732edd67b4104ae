/*
 * Runs the main window against the emulated bus with small ProbeEditor objects added beside the
 * real editors. Each probe appends its rebuild, click and activation calls to a shared log, so
 * tests can compare the order in which the window drives its editors. Each test starts from
 * cleared settings and an empty cache directory, and from a new WindowFixture that collects error
 * boxes. Plug changes reach a window only when the test calls autorefresh->update() or
 * on_click_refresh(). The tests cover geometry, interface locks, tab membership and order, device
 * selection, bootloaders, dialogs, cached definitions, themes, keymap menus and layout files.
 */
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/app_context.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/basic_editor.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/layout_editor.h"
#include "gui/kelo_application.h"
#include "gui/main_menu.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/themes.h"
#include "gui/window_texts.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

namespace {
// A one-row, two-column definition with a single keymap layout; board() uses it, and the cache
// test renames a copy of it.
nlohmann::json small_definition()
{
    return nlohmann::json::parse(R"({"name": "Tiny", "matrix": {"rows": 1, "cols": 2},
                                     "layouts": {"keymap": [["0,0", "0,1"]]}})");
}

// Each pid gives a distinct product name, so board(2) is listed as "Kelo Board 2". QMK settings
// are cleared and the board starts unlocked.
EmulatedKeyboardConfig board(quint16 pid)
{
    EmulatedKeyboardConfig c;
    c.definition = small_definition();
    c.product_id = pid;
    c.product = QString("Board %1").arg(pid);
    c.qmk_settings.clear();
    c.start_unlocked = true;
    return c;
}

// An editor that records what the window asks of it; valid by a rule on the device.
class ProbeEditor : public BasicEditor {
public:
    // Keyboards accepts only KeloKeyboard devices, Bootloaders only KeloBootloader devices, and
    // Never accepts nothing, so a Never probe never gets a tab.
    enum Rule { Keyboards, Bootloaders, Never };
    // The label is the editor's only widget. Tests read its text to name the page and give it
    // sizes to stretch the page.
    ProbeEditor(const QString& name, Rule rule, QStringList* log)
        : name_(name), rule_(rule), log_(log)
    {
        label = new QLabel(name);
        addWidget(label);
    }
    // Judged from the device that the last rebuild stored. A null device fails both casts, so
    // after rebuild(nullptr) no probe is valid.
    bool valid() override
    {
        if (rule_ == Keyboards)
            return dynamic_cast<KeloKeyboard*>(device.get()) != nullptr;
        if (rule_ == Bootloaders)
            return dynamic_cast<KeloBootloader*>(device.get()) != nullptr;
        return false;
    }
    void rebuild(std::shared_ptr<KeloDevice> dev) override
    {
        // Calls the base first so device is already set when valid() is asked. A null dev is
        // logged as "name:rebuild:none", which tests use to see the editors emptied.
        BasicEditor::rebuild(dev);
        *log_ << name_ + ":rebuild:" + (dev ? dev->title() : QString("none"));
    }
    // Each hook only appends "name:event" to the shared log, so the log order is exactly the order
    // in which the window called them.
    void on_container_clicked() override { *log_ << name_ + ":clicked"; }
    void activate() override { *log_ << name_ + ":activate"; }
    void deactivate() override { *log_ << name_ + ":deactivate"; }

    QLabel* label;

private:
    QString name_;
    Rule rule_;
    // Not owned; it points at TestMainWindow::log, which outlives every window a test builds.
    QStringList* log_;
};

// The pages of probe editors as "title:name", in tab order (real editors may be tabs
// beside them).
QStringList probe_tabs(QTabWidget* tabs)
{
    // Pages that hold real editors are skipped, so the result lists only probe pages, e.g.
    // "title:keymap".
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) {
        auto* page = qobject_cast<EditorContainer*>(tabs->widget(i));
        if (auto* probe = page ? dynamic_cast<ProbeEditor*>(page->editor) : nullptr)
            out << tabs->tabText(i) + ":" + probe->label->text();
    }
    return out;
}

// Compares the editor each page holds, so -1 means the editor currently has no page even if it
// still exists.
int page_index(QTabWidget* tabs, BasicEditor* editor)
{
    for (int i = 0; i < tabs->count(); ++i) {
        auto* page = qobject_cast<EditorContainer*>(tabs->widget(i));
        if (page && page->editor == editor)
            return i;
    }
    return -1;
}

QStringList combo_items(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Null when no action in the group is checked.
QAction* checked_action(QActionGroup* group)
{
    return group->checkedAction();
}

QString shop_url()
{
    return QString(KELO_VENDOR_SHOP_URL);
}
}  // namespace

// The main window against the emulated bus, with small probe editors in place of the
// real ones: selection, tabs, interface lock, messages, themes, layout files.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_defaults();
    void geometry_restored_and_stored_on_close();
    void geometry_stored_on_every_way_out();
    void window_never_grows_past_the_screen();
    void page_for_a_device_without_tabs();
    void qt_dialog_texts_are_chinese();
    void nested_interface_locks();
    void keyboard_selected_rebuilt_and_tabs_in_order();
    void editor_widgets_survive_tab_refreshes();
    void tab_changes_and_page_clicks();
    void bootloader_gets_only_its_tabs();
    void device_list_follows_plug_and_unplug();
    void reboot_to_bootloader_follows_the_device();
    void unsupported_version_box_and_window_usable();
    void open_error_shows_one_box();
    void example_keyboard_greeted_on_every_open();
    void via_stack_cache_file();
    void via_stack_cache_file_broken();
    void themes_colours_data();
    void themes_colours();
    void theme_menu_asks_for_restart_every_time();
    void keyboard_language_menu();
    void layout_file_entries_need_a_keyboard();
    void layout_load_and_save();
    void message_texts();
    void quit_ends_loop_and_stops_watcher();

private:
    std::unique_ptr<MainWindow> make_window();
    ProbeEditor* add_probe(MainWindow& w, MainWindow::Tab tab, const QString& name,
                           ProbeEditor::Rule rule);

    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* bus = nullptr;
    // Shared by every ProbeEditor of the running test; cleared in init and again before each step
    // whose calls are compared.
    QStringList log;
    // Filled by the fixture with the text of each error box, in place of showing it.
    QStringList error_boxes;
};

void TestMainWindow::init()
{
    // Clears the stored size, position, theme and keymap so each test starts as on a first run. It
    // also removes the cache directory, and any via_keyboards.json with it.
    QSettings("Kelo", "Kelo").clear();
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    log.clear();
    error_boxes.clear();
    fixture = std::make_unique<WindowFixture>(&error_boxes);
    bus = &fixture->bus;
}

void TestMainWindow::cleanup()
{
    // Windows here are locals of each test and are destroyed when the test returns, so only the
    // fixture is left to reset.
    fixture.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::make_window()
{
    return WindowFixture::make_window();
}

// Hands the probe to the window through add_editor, which returns it. Its calls are logged into
// this test's log.
ProbeEditor* TestMainWindow::add_probe(MainWindow& w, MainWindow::Tab tab, const QString& name,
                                       ProbeEditor::Rule rule)
{
    return w.add_editor(tab, new ProbeEditor(name, rule, &log));
}

void TestMainWindow::first_start_defaults()
{
    auto w = make_window();
    // 1024 x 768 is the default size when neither a size nor a position is stored.
    QCOMPARE(w->size(), QSize(1024, 768));
    QCOMPARE(Theme::get_theme(), QString("Dark"));
    QCOMPARE(checked_action(w->menus->theme_group)->data().toString(), QString("Dark"));
    QCOMPARE(w->menus->keymap_group->actions().size(), int(KEYMAPS.size()));
    // The first keymap is checked, yet nothing is written to the settings until the user picks an
    // entry.
    QCOMPARE(checked_action(w->menus->keymap_group), w->menus->keymap_group->actions().first());
    QVERIFY(!QSettings("Kelo", "Kelo").contains("keymap"));

    // Nothing plugged: the vendor page instead of the tabs, no keyboard menus.
    QVERIFY(!w->lbl_no_devices->isHidden());
    QVERIFY(w->tabs->isHidden());
    QCOMPARE(w->tabs->count(), 0);
    QVERIFY(!w->menus->security_menu->menuAction()->isVisible());
    QVERIFY(!w->menus->about_keyboard_act->isVisible());
    QVERIFY(!w->menus->layout_load_act->isEnabled());
    QVERIFY(!w->menus->layout_save_act->isEnabled());
    QCOMPARE(w->btn_refresh_devices->text(), QString("刷新"));
    // A count of zero means the interface is not locked.
    QCOMPARE(w->ui_lock_count, 0);
    QVERIFY(Dialogs::shown().isEmpty());
    QVERIFY(error_boxes.isEmpty());
}

void TestMainWindow::geometry_restored_and_stored_on_close()
{
    // The test screen is 800 x 600.
    {
        QSettings s("Kelo", "Kelo");
        s.setValue("size", QSize(700, 500));
        s.setValue("pos", QPoint(40, 50));
    }
    auto w = make_window();
    QCOMPARE(w->size(), QSize(700, 500));
    QCOMPARE(w->pos(), QPoint(40, 50));
    // Resized after opening, so the stored 760 x 520 can only come from close().
    w->resize(760, 520);
    QVERIFY(w->close());
    QSettings s("Kelo", "Kelo");
    QCOMPARE(s.value("size").toSize(), QSize(760, 520));
    // Only checked for being present, because the window manager may place the window somewhere
    // other than the stored point.
    QVERIFY(s.contains("pos"));

    // Only one of the two stored: the default size.
    s.remove("pos");
    auto w2 = make_window();
    QCOMPARE(w2->size(), QSize(1024, 768));

    // Stored on a larger screen: cut to this one, and on it.
    s.setValue("size", QSize(1661, 1059));
    s.setValue("pos", QPoint(2000, -300));
    auto w3 = make_window();
    const QRect room = w3->available_room();
    QVERIFY(room.isValid());
    // The stored size and position lie far beyond the test screen, so the rectangle from pos and
    // size fitting inside available_room shows both were clamped.
    QVERIFY(room.contains(QRect(w3->pos(), w3->size())));
}

void TestMainWindow::geometry_stored_on_every_way_out()
{
    // File > Exit (Ctrl+Q) without closing the window.
    auto w = make_window();
    w->resize(640, 480);
    w->move(12, 34);
    // Found by its menu text because the menu does not expose the Exit action as a member.
    QAction* quit = nullptr;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == "退出")
            quit = a;
    QVERIFY(quit);
    quit->trigger();
    QCOMPARE(QSettings("Kelo", "Kelo").value("size").toSize(), QSize(640, 480));
    QCOMPARE(QSettings("Kelo", "Kelo").value("pos").toPoint(), QPoint(12, 34));

    // The event loop ended by anything else (a session ending, a signal handler).
    w->resize(660, 470);
    // Ends the event loop from inside exec without any window action, so the size stored when the
    // loop returns shows geometry is saved on any loop exit.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(QSettings("Kelo", "Kelo").value("size").toSize(), QSize(660, 470));
}

void TestMainWindow::window_never_grows_past_the_screen()
{
    bus->add_keyboard(board(1));
    auto w = make_window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QSize before = w->size();
    // A tab whose page asks for far more than any screen has.
    ProbeEditor* huge = add_probe(*w, MainWindow::Tab::Macros, "huge", ProbeEditor::Keyboards);
    // A minimum far above any screen. The window keeps its size, and its minimum may not exceed
    // the larger of its old size and the available room.
    huge->label->setMinimumSize(3000, 2000);
    w->on_click_refresh();
    QVERIFY(page_index(w->tabs, huge) >= 0);
    w->tabs->setCurrentIndex(page_index(w->tabs, huge));
    // Lets the pending layout requests run, so a window that would grow has done so before the
    // size is compared.
    QApplication::processEvents();
    QCOMPARE(w->size(), before);
    QVERIFY(w->minimumSize().width() <= std::max(before.width(), w->available_room().width()));
    QVERIFY(w->minimumSize().height() <= std::max(before.height(), w->available_room().height()));
}

void TestMainWindow::page_for_a_device_without_tabs()
{
    EmulatedKeyboard* kb = bus->add_keyboard(board(1));
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    w->on_click_refresh();
    QVERIFY(!w->tabs->isHidden());
    QVERIFY(w->lbl_no_tabs->isHidden());

    // Rebooted into the bootloader: until the watcher looks, the closed keyboard.
    w->reboot_to_bootloader();
    // Right after the reboot the tabs are hidden and the page names the closed keyboard and the
    // refresh button.
    QVERIFY(w->tabs->isHidden());
    QVERIFY(!w->lbl_no_tabs->isHidden());
    QVERIFY(w->lbl_no_tabs->text().contains("Kelo Board 1"));
    QVERIFY(w->lbl_no_tabs->text().contains("刷新"));

    // The bootloader, with no editor for it: what it waits for and how to get back.
    w->autorefresh->update();
    QVERIFY(dynamic_cast<KeloBootloader*>(w->current_device().get()));
    // Counts the editors valid for the bootloader. With none, the window shows the page; with at
    // least one, it shows the tabs. The checks below accept either outcome.
    int valid = 0;
    for (BasicEditor* e : w->editors())
        valid += e->valid();
    // Whenever it has no tab (no flasher in this build, or none valid), the page says
    // what the bootloader waits for and how to get the keyboard back.
    const QString text =
        WindowTexts::no_tabs_text(w->current_device().get(), w->current_unsupported());
    QVERIFY(text.contains("Kelo Bootloader"));
    QVERIFY(text.contains("引导加载程序"));
    QVERIFY(text.contains("固件"));
    QVERIFY(text.contains("刷新"));
    QCOMPARE(w->lbl_no_tabs->isHidden(), valid > 0);
    QCOMPARE(w->tabs->isHidden(), valid == 0);
    QVERIFY(w->lbl_no_devices->isHidden());

    // A bootloader with its tab gets the tab, not the page.
    add_probe(*w, MainWindow::Tab::Firmware, "flasher", ProbeEditor::Bootloaders);
    // Refreshes so the new bootloader probe is rebuilt and given a page.
    w->on_click_refresh();
    QVERIFY(!w->tabs->isHidden());
    QVERIFY(w->lbl_no_tabs->isHidden());

    // The keyboard back: its tabs again.
    bus->replace(kb->bootloader(), kb);
    w->autorefresh->update();
    QCOMPARE(probe_tabs(w->tabs), QStringList{"键位映射:keymap"});
    QVERIFY(w->lbl_no_tabs->isHidden());
    QVERIFY(error_boxes.isEmpty());
}

void TestMainWindow::qt_dialog_texts_are_chinese()
{
    // Installs Qt's own translations; the standard button texts then come out in Chinese. Yes and
    // No are only checked by their first character.
    QVERIFY(AppContext::install_qt_translations());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    QVERIFY(box.button(QDialogButtonBox::Yes)->text().startsWith("是"));
    QVERIFY(box.button(QDialogButtonBox::No)->text().startsWith("否"));
}

void TestMainWindow::nested_interface_locks()
{
    bus->add_keyboard(board(1));
    auto w = make_window();
    // The lock covers the tabs, the device selector and the refresh button together; both lambdas
    // check all three.
    auto enabled = [&] {
        return w->tabs->isEnabled() && w->combobox_devices->isEnabled() &&
               w->btn_refresh_devices->isEnabled();
    };
    auto disabled = [&] {
        return !w->tabs->isEnabled() && !w->combobox_devices->isEnabled() &&
               !w->btn_refresh_devices->isEnabled();
    };
    QVERIFY(enabled());
    w->lock_ui();
    w->lock_ui();
    QVERIFY(disabled());
    w->unlock_ui();
    // Locks nest: two lock_ui calls need two unlock_ui calls, and after one the count is 1 and
    // everything stays disabled.
    QCOMPARE(w->ui_lock_count, 1);
    QVERIFY(disabled());
    // The lock reaches the watcher thread too, which is why the updates below list nothing new.
    QVERIFY(w->autorefresh->thread->is_locked());

    // While locked, a new keyboard is not listed, not even by a manual refresh.
    bus->add_keyboard(board(2));
    w->autorefresh->update();
    w->on_click_refresh();
    // Still one entry, because neither the watcher update nor the manual refresh lists devices
    // while locked.
    QCOMPARE(w->combobox_devices->count(), 1);

    w->unlock_ui();
    QVERIFY(enabled());
    QVERIFY(!w->autorefresh->thread->is_locked());
    w->autorefresh->update();
    // Unlocking alone does not list the second board; the next update lists it.
    QCOMPARE(w->combobox_devices->count(), 2);
}

void TestMainWindow::keyboard_selected_rebuilt_and_tabs_in_order()
{
    bus->add_keyboard(board(1));
    auto w = make_window();
    QCOMPARE(combo_items(w->combobox_devices), QStringList{"Kelo Board 1"});
    QVERIFY(w->current_keyboard());

    // Added in rebuild order, which differs from the tab order.
    add_probe(*w, MainWindow::Tab::LayoutOptions, "layout", ProbeEditor::Keyboards);
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    add_probe(*w, MainWindow::Tab::Firmware, "flasher", ProbeEditor::Bootloaders);
    add_probe(*w, MainWindow::Tab::Macros, "macros", ProbeEditor::Keyboards);
    // The real layout editor leads the rebuild order, ahead of all probes.
    QCOMPARE(w->rebuild_order().first(), static_cast<BasicEditor*>(w->layout_editor));

    log.clear();
    w->on_click_refresh();
    // Only probes log, so the first four entries are their rebuilds in the order they were added,
    // even the flasher's. The tabs below instead follow Tab order: Keymap, LayoutOptions, Macros.
    // The flasher gets no tab because it needs a bootloader.
    QCOMPARE(log.mid(0, 4),
             (QStringList{"layout:rebuild:Kelo Board 1", "keymap:rebuild:Kelo Board 1",
                          "flasher:rebuild:Kelo Board 1", "macros:rebuild:Kelo Board 1"}));
    QCOMPARE(probe_tabs(w->tabs),
             (QStringList{"键位映射:keymap", "键盘布局:layout", "宏功能:macros"}));
    // Pages follow the tab order of all editors, real ones included.
    QList<BasicEditor*> shown;
    for (BasicEditor* e : w->editors())
        if (e->valid())
            shown << e;
    QCOMPARE(shown.size(), w->tabs->count());
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(page_index(w->tabs, shown[i]), i);
    // After a refresh the first page is current.
    QCOMPARE(w->tabs->currentIndex(), 0);
    QVERIFY(!w->tabs->isHidden());
    QVERIFY(w->lbl_no_devices->isHidden());
    QVERIFY(w->menus->security_menu->menuAction()->isVisible());
    QVERIFY(w->menus->about_keyboard_act->isVisible());
    // The About entry carries the selected device's title.
    QCOMPARE(w->menus->about_keyboard_act->text(), QString("关于Kelo Board 1..."));
}

void TestMainWindow::editor_widgets_survive_tab_refreshes()
{
    bus->add_keyboard(board(1));
    auto w = make_window();
    ProbeEditor* keymap = add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    // A QPointer turns null if the label is deleted, so each check below also proves the widget
    // survived.
    QPointer<QLabel> label = keymap->label;
    for (int i = 0; i < 3; ++i) {
        w->on_click_refresh();
        QVERIFY(label);
        int index = page_index(w->tabs, keymap);
        QVERIFY(index >= 0);
        // Each refresh moves the same label under the editor's current page, so pages are not
        // rebuilt from new widgets.
        QCOMPARE(label->parentWidget(), w->tabs->widget(index));
    }
    // Not valid any more: the page goes, the editor and its widgets stay.
    bus->unplug(bus->keyboards().first());
    w->autorefresh->update();
    QCOMPARE(page_index(w->tabs, keymap), -1);
    QVERIFY(label);
    // The editor object is unchanged after its page went away.
    QCOMPARE(keymap->label->text(), QString("keymap"));
}

void TestMainWindow::tab_changes_and_page_clicks()
{
    bus->add_keyboard(board(1));
    auto w = make_window();
    ProbeEditor* first = add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    ProbeEditor* matrix =
        add_probe(*w, MainWindow::Tab::MatrixTest, "matrix", ProbeEditor::Keyboards);
    w->on_click_refresh();
    int a = page_index(w->tabs, first);
    int b = page_index(w->tabs, matrix);
    QVERIFY(a >= 0 && b > a);

    w->tabs->setCurrentIndex(a);
    log.clear();
    w->tabs->setCurrentIndex(b);
    w->tabs->setCurrentIndex(a);
    // Every switch deactivates the old editor before activating the new one, two entries per
    // change.
    QCOMPARE(log, (QStringList{"keymap:deactivate", "matrix:activate", "matrix:deactivate",
                               "keymap:activate"}));
    // current_tab follows the shown page back to the first editor.
    QCOMPARE(w->current_tab, static_cast<BasicEditor*>(first));

    // A press on the page's empty area reaches only that page's editor.
    log.clear();
    // The point is a corner of the page, away from its label.
    QTest::mouseClick(w->tabs->widget(a), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(log, QStringList{"keymap:clicked"});

    // A new selection deactivates the shown page before anything is activated again.
    log.clear();
    w->on_click_refresh();
    // value(0) picks the first entry containing "activate", or an empty string if there is none;
    // it must be the shown editor's deactivation.
    QCOMPARE(log.filter(QRegularExpression("activate")).value(0), QString("keymap:deactivate"));
}

void TestMainWindow::bootloader_gets_only_its_tabs()
{
    EmulatedKeyboard* kb = bus->add_keyboard(board(1));
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    add_probe(*w, MainWindow::Tab::Firmware, "flasher", ProbeEditor::Bootloaders);
    add_probe(*w, MainWindow::Tab::Macros, "macros", ProbeEditor::Keyboards);
    // The bus swap alone changes nothing in the window until the update below.
    bus->replace(kb, kb->bootloader());
    w->autorefresh->update();

    QCOMPARE(combo_items(w->combobox_devices), QStringList{"Kelo Bootloader [4B45:4B42]"});
    QCOMPARE(probe_tabs(w->tabs), QStringList{"固件更新:flasher"});
    // The keyboard-only menus are hidden for a bootloader.
    QVERIFY(!w->menus->security_menu->menuAction()->isVisible());
    QVERIFY(!w->menus->about_keyboard_act->isVisible());
    // Every editor the window holds (probes and real ones alike) is a tab exactly
    // when it is valid for the bootloader.
    int valid = 0;
    for (BasicEditor* e : w->editors())
        valid += e->valid();
    // Each tab belongs to an editor valid for the bootloader, so the count of tabs equals the
    // count of valid editors.
    QCOMPARE(w->tabs->count(), valid);
}

void TestMainWindow::device_list_follows_plug_and_unplug()
{
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);

    // The first keyboard is selected and opened at once.
    EmulatedKeyboard* a = bus->add_keyboard(board(1));
    w->autorefresh->update();
    QCOMPARE(combo_items(w->combobox_devices), QStringList{"Kelo Board 1"});
    QVERIFY(w->current_keyboard());
    QCOMPARE(probe_tabs(w->tabs), QStringList{"键位映射:keymap"});
    QVERIFY(w->lbl_no_devices->isHidden());

    // A second one is listed; the selection and the open keyboard stay.
    log.clear();
    EmulatedKeyboard* b = bus->add_keyboard(board(2));
    w->autorefresh->update();
    QCOMPARE(combo_items(w->combobox_devices), (QStringList{"Kelo Board 1", "Kelo Board 2"}));
    QCOMPARE(w->combobox_devices->currentIndex(), 0);
    // An empty log shows that listing a second board rebuilt no editor.
    QVERIFY(log.isEmpty());
    QCOMPARE(w->current_device()->title(), QString("Kelo Board 1"));

    // The user picks the second.
    w->combobox_devices->setCurrentIndex(1);
    QCOMPARE(w->current_device()->title(), QString("Kelo Board 2"));
    // Picking a row in the selector opens that device and rebuilds the editors for it straight
    // away.
    QVERIFY(log.contains("keymap:rebuild:Kelo Board 2"));

    // The first leaves: the selection stays on the second, which keeps its row.
    bus->unplug(a);
    w->autorefresh->update();
    QCOMPARE(combo_items(w->combobox_devices), QStringList{"Kelo Board 2"});
    QCOMPARE(w->combobox_devices->currentIndex(), 0);
    QCOMPARE(w->current_device()->title(), QString("Kelo Board 2"));

    // The selected one leaves: nothing is left, the vendor page shows.
    bus->unplug(b);
    w->autorefresh->update();
    QCOMPARE(w->combobox_devices->count(), 0);
    QVERIFY(!w->current_device());
    QVERIFY(!w->lbl_no_devices->isHidden());
    QVERIFY(w->tabs->isHidden());
    // The editors are rebuilt with no device, so the probe logs "none".
    QVERIFY(log.contains("keymap:rebuild:none"));
    QVERIFY(error_boxes.isEmpty());
}

void TestMainWindow::reboot_to_bootloader_follows_the_device()
{
    EmulatedKeyboard* kb = bus->add_keyboard(board(1));
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    add_probe(*w, MainWindow::Tab::Firmware, "flasher", ProbeEditor::Bootloaders);
    w->on_click_refresh();
    QVERIFY(w->menus->security_menu->menuAction()->isVisible());

    // Found by its menu text in the security menu, which is visible only while a keyboard is
    // selected.
    QAction* reboot = nullptr;
    for (QAction* a : w->menus->security_menu->actions())
        if (a->text() == "重启至引导加载程序")
            reboot = a;
    QVERIFY(reboot);
    QCOMPARE(reboot->shortcut(), QKeySequence("Ctrl+B"));
    reboot->trigger();
    // The trigger itself reboots the device: the keyboard is off the bus and its bootloader on,
    // before any update.
    QVERIFY(!bus->is_plugged(kb));
    QVERIFY(bus->is_plugged(kb->bootloader()));

    // The watcher notices the keyboard leaving and the bootloader arriving.
    w->autorefresh->update();
    QCOMPARE(combo_items(w->combobox_devices), QStringList{"Kelo Bootloader [4B45:4B42]"});
    QVERIFY(dynamic_cast<KeloBootloader*>(w->current_device().get()));
    QCOMPARE(probe_tabs(w->tabs), QStringList{"固件更新:flasher"});
    // Once the window has switched to the bootloader, the security menu hides with the keyboard
    // tabs.
    QVERIFY(!w->menus->security_menu->menuAction()->isVisible());
    QVERIFY(error_boxes.isEmpty());
}

void TestMainWindow::unsupported_version_box_and_window_usable()
{
    EmulatedKeyboardConfig old = board(1);
    // A protocol value this window turns down, shown by the warning checked below.
    old.via_protocol = 8;
    bus->add_keyboard(old);
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    // Drops the dialogs recorded so far, so only those from this refresh are counted.
    Dialogs::clear();
    w->on_click_refresh();

    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::Warning);
    // The warning has an empty title, and its text is the shared unsupported-version message.
    QCOMPARE(Dialogs::shown().first().title, QString());
    QCOMPARE(Dialogs::shown().first().text, WindowTexts::unsupported_version_text());
    QVERIFY(error_boxes.isEmpty());
    // The editors see no keyboard: no tabs, no keyboard menus, no layout files.
    QVERIFY(log.contains("keymap:rebuild:none"));
    QCOMPARE(w->tabs->count(), 0);
    QVERIFY(!w->menus->security_menu->menuAction()->isVisible());
    QVERIFY(!w->menus->layout_load_act->isEnabled());

    // Still usable: another keyboard is listed and can be chosen.
    bus->add_keyboard(board(2));
    w->autorefresh->update();
    // The rejected board keeps row 0, so the new board is row 1.
    w->combobox_devices->setCurrentIndex(1);
    QVERIFY(w->current_keyboard());
    QCOMPARE(probe_tabs(w->tabs), QStringList{"键位映射:keymap"});
    QVERIFY(w->menus->security_menu->menuAction()->isVisible());
}

void TestMainWindow::open_error_shows_one_box()
{
    EmulatedKeyboardConfig broken = board(1);
    // Bytes that cannot be read as a definition, so opening this board fails.
    broken.definition_blob = QByteArray("not a compressed definition");
    bus->add_keyboard(board(2));
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    w->on_click_refresh();
    QCOMPARE(probe_tabs(w->tabs).size(), 1);

    bus->add_keyboard(broken);
    w->autorefresh->update();
    // Through the selector, as a user would: the event path of the application object.
    QTest::keyClick(w->combobox_devices, Qt::Key_Down);
    QCOMPARE(w->combobox_devices->currentIndex(), 1);
    QCOMPARE(error_boxes.size(), 1);
    QVERIFY(Dialogs::shown().isEmpty());
    // Nothing keeps working on the closed keyboard.
    QCOMPARE(w->tabs->count(), 0);
    QVERIFY(log.contains("keymap:rebuild:none"));

    // Back to the good one: all fine again.
    w->combobox_devices->setCurrentIndex(0);
    QVERIFY(w->current_keyboard());
    QCOMPARE(probe_tabs(w->tabs).size(), 1);
    // Switching back adds no second box.
    QCOMPARE(error_boxes.size(), 1);
}

void TestMainWindow::example_keyboard_greeted_on_every_open()
{
    EmulatedKeyboardConfig c = board(1);
    // An id taken from EXAMPLE_KEYBOARDS. The board is greeted with connected_text each time it is
    // opened, once at construction and again on refresh.
    c.keyboard_id = EXAMPLE_KEYBOARDS[2];
    bus->add_keyboard(c);
    bus->add_keyboard(board(2));
    auto w = make_window();
    QCOMPARE(Dialogs::shown_texts(), QStringList{WindowTexts::connected_text()});
    w->on_click_refresh();
    QCOMPARE(Dialogs::shown_texts().size(), 2);
    // Another keyboard: no greeting.
    w->combobox_devices->setCurrentIndex(1);
    QCOMPARE(Dialogs::shown_texts().size(), 2);
}

void TestMainWindow::via_stack_cache_file()
{
    EmulatedKeyboardConfig via = board(0x5678);
    via.vendor_id = 0x1234;
    // An empty serial and kelo_protocol -1 set up the plain VIA board this test lists with the
    // [VIA] suffix.
    via.serial_number = "";
    via.kelo_protocol = -1;
    via.manufacturer = "Plain";
    via.product = "Via";
    bus->add_keyboard(via);
    nlohmann::json def = small_definition();
    def["name"] = "From cache";
    // The key is vendor id times 65536 plus product id, in decimal: 0x1234 * 65536 + 0x5678 =
    // 0x12345678 = 305419896.
    nlohmann::json stack = {{"definitions", {{std::to_string(0x1234u * 65536u + 0x5678u), def}}}};
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir().mkpath(dir));
    QFile f(QDir(dir).filePath("via_keyboards.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(stack.dump()));
    f.close();

    auto w = make_window();
    QCOMPARE(combo_items(w->combobox_devices), QStringList{"Plain Via [VIA]"});
    KeloKeyboard* kb = w->current_keyboard();
    QVERIFY(kb);
    // sideload is set because the definition came from the cache file, whose renamed copy is
    // checked next.
    QVERIFY(kb->keyboard->sideload);
    QCOMPARE(QString::fromStdString(kb->keyboard->definition.value("name", "")),
             QString("From cache"));
    QVERIFY(error_boxes.isEmpty());
}

void TestMainWindow::via_stack_cache_file_broken()
{
    QTemporaryDir logdir;
    // Sends the log to a temporary directory so the warning about the broken cache can be read
    // back.
    Logger::instance().open_file(logdir.path());
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir().mkpath(dir));
    QFile f(QDir(dir).filePath("via_keyboards.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // JSON cut off after its first key, so parsing the stored file fails.
    f.write("{\"definitions\": ");
    f.close();

    auto w = make_window();
    // Closed before reading, so the file holds all that was written while the window was built.
    Logger::instance().close_file();
    QFile logfile(QDir(logdir.path()).filePath("kelo.log"));
    QVERIFY(logfile.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(logfile.readAll());
    // The failure is logged exactly once, as a warning. No error box appears, and the watcher
    // keeps an empty definitions list.
    QCOMPARE(text.count("Failed to parse stored via_keyboards.json: "), 1);
    QVERIFY(text.contains("WARNING"));
    QVERIFY(error_boxes.isEmpty());
    QVERIFY(w->autorefresh->thread->via_stack()["definitions"].empty());
}

void TestMainWindow::themes_colours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("colour");
    // factor is the expected mask_light_factor: 103 for Light and 150 for every other theme listed
    // here.
    QTest::addColumn<int>("factor");
    QTest::newRow("dark disabled button text")
        << "Dark" << int(QPalette::Disabled) << int(QPalette::ButtonText) << "#808080" << 150;
    QTest::newRow("dark button text")
        << "Dark" << int(QPalette::Active) << int(QPalette::ButtonText) << "#ffffff" << 150;
    QTest::newRow("dark inactive window")
        << "Dark" << int(QPalette::Inactive) << int(QPalette::Window) << "#353535" << 150;
    QTest::newRow("light disabled light")
        << "Light" << int(QPalette::Disabled) << int(QPalette::Light) << "#ffffff" << 103;
    QTest::newRow("light tooltip")
        << "Light" << int(QPalette::Active) << int(QPalette::ToolTipBase) << "#ffffdc" << 103;
    QTest::newRow("nord disabled light")
        << "Nord" << int(QPalette::Disabled) << int(QPalette::Light) << "#88c0d0" << 150;
    QTest::newRow("arc tooltip") << "Arc" << int(QPalette::Active) << int(QPalette::ToolTipBase)
                                 << "#4b5162" << 150;
    QTest::newRow("olivia highlighted text")
        << "Olivia" << int(QPalette::Active) << int(QPalette::HighlightedText) << "#2c2c2c" << 150;
    QTest::newRow("dracula link") << "Dracula" << int(QPalette::Inactive) << int(QPalette::Link)
                                  << "#8be9fd" << 150;
    QTest::newRow("bliss base") << "Bliss" << int(QPalette::Disabled) << int(QPalette::Base)
                                << "#343434" << 150;
}

void TestMainWindow::themes_colours()
{
    QFETCH(QString, theme);
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QString, colour);
    QFETCH(int, factor);
    Theme::set_theme(theme);
    QPalette p = QApplication::palette();
    QCOMPARE(p.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)).name(), colour);
    // Every named theme switches the application to the Fusion style.
    QCOMPARE(QApplication::style()->objectName().toLower(), QString("fusion"));
    QCOMPARE(Theme::mask_light_factor(), factor);
    QCOMPARE(Theme::get_theme(), theme);

    // A name from elsewhere (or "System") leaves palette and style alone.
    Theme::set_theme("Retro");
    QCOMPARE(QApplication::palette()
                 .color(QPalette::ColorGroup(group), QPalette::ColorRole(role))
                 .name(),
             colour);
    // An unknown name leaves the palette and style alone but resets the factor to 150 and is still
    // stored as the current name.
    QCOMPARE(Theme::mask_light_factor(), 150);
    QCOMPARE(Theme::get_theme(), QString("Retro"));
}

void TestMainWindow::theme_menu_asks_for_restart_every_time()
{
    QSettings("Kelo", "Kelo").setValue("theme", "Nord");
    auto w = make_window();
    QCOMPARE(Theme::get_theme(), QString("Nord"));
    QCOMPARE(checked_action(w->menus->theme_group)->data().toString(), QString("Nord"));
    QStringList names;
    for (QAction* a : w->menus->theme_group->actions())
        names << a->text();
    QCOMPARE(names,
             (QStringList{"System", "Light", "Dark", "Arc", "Nord", "Olivia", "Dracula", "Bliss"}));

    for (QAction* a : w->menus->theme_group->actions())
        if (a->data() == "Light")
            a->trigger();
    // Triggering the Light entry and then calling set_theme directly each ask for a restart, so
    // the same message appears twice.
    w->set_theme("Light");
    QCOMPARE(Dialogs::shown_texts(),
             (QStringList{"请重启应用以便完全应用主题.", "请重启应用以便完全应用主题."}));
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::Plain);
    QCOMPARE(QSettings("Kelo", "Kelo").value("theme").toString(), QString("Light"));
    // Light's mask factor applies straight away, even though the message asks for a restart.
    QCOMPARE(Theme::mask_light_factor(), 103);

    // A stored unknown theme: "System" is checked.
    QSettings("Kelo", "Kelo").setValue("theme", "Old");
    auto w2 = make_window();
    // A stored name the menu does not know falls back to the System entry, with the factor at 150.
    QCOMPARE(checked_action(w2->menus->theme_group)->data().toString(), QString("System"));
    QCOMPARE(Theme::mask_light_factor(), 150);
}

void TestMainWindow::keyboard_language_menu()
{
    // The test uses index 4, so at least five keymaps must exist.
    QVERIFY(KEYMAPS.size() > 4);
    QSettings("Kelo", "Kelo").setValue("keymap", KEYMAPS[4].menu_name);
    auto w = make_window();
    QCOMPARE(w->menus->keymap_group->actions().indexOf(checked_action(w->menus->keymap_group)), 4);
    // The stored menu name selects both the checked entry and the table KeycodeDisplay shows.
    QVERIFY(KeycodeDisplay::keymap_override() == *KEYMAPS[4].table);

    w->menus->keymap_group->actions().at(2)->trigger();
    QCOMPARE(QSettings("Kelo", "Kelo").value("keymap").toString(), KEYMAPS[2].menu_name);
    QVERIFY(KeycodeDisplay::keymap_override() == *KEYMAPS[2].table);
    // The two tables differ, so the comparisons above can tell them apart.
    QVERIFY(!(*KEYMAPS[2].table == *KEYMAPS[4].table));
    // Sets the process-wide keymap override back to index 0 so later tests do not inherit index 2.
    w->change_keyboard_layout(0);
}

void TestMainWindow::layout_file_entries_need_a_keyboard()
{
    auto w = make_window();
    int restores = 0;
    // Counts calls to the restore hook; with no keyboard it must never run.
    w->layout_restore = [&](const QByteArray&) { ++restores; };
    w->layout_save = [] { return QByteArray("x"); };
    w->on_click_refresh();
    QVERIFY(!w->menus->layout_load_act->isEnabled());
    QVERIFY(!w->menus->layout_save_act->isEnabled());
    // A file name is queued so any dialog would return one; both entries still do nothing without
    // a keyboard.
    Dialogs::set_next_file_name("/nonexistent.kel");
    w->on_layout_load();
    w->on_layout_save();
    QCOMPARE(restores, 0);
    QVERIFY(Dialogs::shown().isEmpty());
    QVERIFY(error_boxes.isEmpty());
}

void TestMainWindow::layout_load_and_save()
{
    bus->add_keyboard(board(1));
    auto w = make_window();
    add_probe(*w, MainWindow::Tab::Keymap, "keymap", ProbeEditor::Keyboards);
    QByteArray restored;
    bool fail = false;
    // Records the bytes handed on and throws when fail is set, to act as a write the device
    // rejects.
    w->layout_restore = [&](const QByteArray& data) {
        restored = data;
        if (fail)
            throw RuntimeError("failed to communicate with the device");
    };
    w->layout_save = [] { return QByteArray("{\"version\": 1}"); };
    w->on_click_refresh();
    QVERIFY(w->menus->layout_load_act->isEnabled());
    QVERIFY(w->menus->layout_save_act->isEnabled());

    QTemporaryDir dir;
    QString path = dir.filePath("saved.kel");
    Dialogs::set_next_file_name(path);
    w->on_layout_save();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{\"version\": 1}"));
    // The save dialog was asked with the .kel filter.
    QCOMPARE(Dialogs::shown().last().kind, Dialogs::Kind::SaveFile);
    QCOMPARE(Dialogs::shown().last().text, QString("Kelo layout (*.kel)"));

    // Loading hands the bytes on and rebuilds every editor afterwards.
    log.clear();
    Dialogs::set_next_file_name(path);
    w->on_layout_load();
    QCOMPARE(restored, QByteArray("{\"version\": 1}"));
    // Exactly one rebuild entry, from the only probe, since real editors do not log.
    QCOMPARE(log.filter("rebuild").size(), 1);

    // Cancelled dialog: nothing happens.
    log.clear();
    restored.clear();
    // An empty file name acts as a cancelled dialog: no restore and no rebuild.
    Dialogs::set_next_file_name("");
    w->on_layout_load();
    QVERIFY(restored.isEmpty());
    QVERIFY(log.isEmpty());

    // A failing write still rebuilds (the keyboard may hold part of the file) and the
    // error goes on to the error box.
    fail = true;
    Dialogs::set_next_file_name(path);
    // The error leaves on_layout_load as a RuntimeError, but only after the editors were rebuilt.
    QVERIFY_EXCEPTION_THROWN(w->on_layout_load(), RuntimeError);
    QCOMPARE(log.filter("rebuild").size(), 1);
}

void TestMainWindow::message_texts()
{
    auto w = make_window();
    QString text = w->lbl_no_devices->text();
    QVERIFY(
        text.startsWith("<br><br>没有兼容的键盘插入---请插入ZQ键盘再点“刷新”按钮.<br><br>"
                        "还没有键盘？前往定制&选购吧:<br><br>"
                        "可定制支持旋钮-滚轮-摇杆-OLED屏幕等的键盘<br>旋钮-滚轮-"
                        "摇杆等均可自定义自由发挥，详情扫码咨询！<br><br>"));
    QString link =
        QString(
            "<a href=\"%1\" style=\"font-size:35px;text-decoration: none;color: #fe0000;\" "
            "target=\"_blank\">%1</a>")
            .arg(shop_url());
    // The shop link with this styling appears twice in the page.
    QCOMPARE(text.count(link), 2);
    QCOMPARE(text.count("<img src=\"data:image/png;base64,"), 3);
    // Two runs of three em spaces (U+2003) are used as spacing in the page.
    QCOMPARE(text.count(QString(3, QChar(0x2003))), 2);
    QVERIFY(text.contains(QString("<br><br>没有兼容的键盘插入请插入ZQ键盘再点“刷新”按钮. "
                                  "<br><br>还没有键盘？前往选购吧:<br><br>") +
                          link));
    // The label does not open links itself.
    QVERIFY(!w->lbl_no_devices->openExternalLinks());

    QCOMPARE(
        WindowTexts::unsupported_version_text(),
        QString("不支持的版本<br><br>前往选购支持的吧:<br><br><a href=\"%1\" "
                "style=\"font-size:20px;text-decoration: none;color: #fe0000;\">点我！点我！%1</a>")
            .arg(shop_url()));
    QVERIFY(
        WindowTexts::connected_text().startsWith("ZQ键盘已成功连接<br><br>开始愉快的瞎搞吧！:<br><"
                                                 "br>前往选购更多好玩的键盘：<br><br><a href="));

    w->about_kelo();
    QCOMPARE(Dialogs::shown().last().kind, Dialogs::Kind::About);
    QCOMPARE(Dialogs::shown().last().title, QString("关于Kelo-ZQ"));
    QString about = Dialogs::shown().last().text;
    // The About text starts with the application name and version, and it carries the Qt version
    // it was built against.
    QVERIFY(about.startsWith("Kelo-ZQ 0.6<br><br>C++"));
    QVERIFY(about.contains(QString("<br>Qt ") + QT_VERSION_STR + "<br><br>"));
    QVERIFY(about.contains("→还没键盘？点我！定制&amp;选购吧</a>"));
    QVERIFY(about.contains(QString("<a href=\"%1\" style=\"font-size:20px;text-decoration: "
                                   "none;color: #1380f5;\">Kelo的Web英文版</a>")
                               .arg(KELO_WEB_VERSION_URL)));
}

void TestMainWindow::quit_ends_loop_and_stops_watcher()
{
    bus->add_keyboard(board(1));
    // Built with true as the last argument, unlike the windows from make_window.
    auto w = std::make_unique<MainWindow>(nullptr, nullptr, true);
    w->show();
    QAction* quit = nullptr;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == "退出")
            quit = a;
    QVERIFY(quit);
    // Ctrl+Q is the shortcut of the Exit action.
    QCOMPARE(quit->shortcut(), QKeySequence("Ctrl+Q"));
    // Let the watcher run a few rounds first.
    QTimer::singleShot(1500, quit, &QAction::trigger);
    // exec returns 0 once Exit ends the loop.
    QCOMPARE(QApplication::exec(), 0);

    // With a minute between enumerations, a watcher that slept through the quit would
    // keep the window from closing for that minute.
    AutorefreshThread::set_poll_interval(60000);
    QElapsedTimer timer;
    timer.start();
    w.reset();
    // Set back to 1000 ms right after the destruction is timed, so later tests poll at the usual
    // rate.
    AutorefreshThread::set_poll_interval(1000);
    // Destruction has to finish within 10 s; the elapsed time is printed if it does not.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(error_boxes.isEmpty());
    QVERIFY(Dialogs::shown().isEmpty());
}

KELO_GUI_TEST_MAIN_WITH(TestMainWindow, kelo_test::UNLOCKED)

#include "test_main_window.moc"
