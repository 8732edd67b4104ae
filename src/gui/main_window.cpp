#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/device/kelo_device.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_diff.h"
#include "core/protocol/unlocker.h"
#include "core/settings/qmk_settings.h"
#include "gui/app_context.h"
#include "gui/dialogs/about_keyboard.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/restore_preview.h"
#include "gui/dialogs/unlocker_dialog.h"
#include "gui/editor/basic_editor.h"
#include "gui/editor/combos_editor.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/firmware_flasher.h"
#include "gui/editor/indicator_configurator.h"
#include "gui/editor/key_override_editor.h"
#include "gui/editor/keymap_editor.h"
#include "gui/editor/layout_editor.h"
#include "gui/editor/macro_editor.h"
#include "gui/editor/matrix_test.h"
#include "gui/editor/qmk_settings_editor.h"
#include "gui/editor/rgb_configurator.h"
#include "gui/editor/tap_dance_editor.h"
#include "gui/error_messages.h"
#include "gui/main_menu.h"
#include "gui/tr_ctx.h"
#include "gui/uncaught_hook.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/keymap_export.h"
#include "gui/widgets/tabbed_keycodes.h"
#include "gui/widgets/themes.h"
#include "gui/window_texts.h"

MainWindow* MainWindow::instance_ = nullptr;

namespace {
QString layout_filter()
{
    return tr_ctx("MainWindow", "Kelo布局文件 (*.kel)");
}

// The central widget asks for no more room than the screen has: a page whose content
// needs more is cut (or scrolls itself) instead of pushing the window off the screen.
class CentralWidget : public QWidget {
public:
    explicit CentralWidget(std::function<QSize()> room) : room_(std::move(room)) {}
    QSize minimumSizeHint() const override
    {
        QSize hint = QWidget::minimumSizeHint();
        const QSize room = room_();
        return room.isValid() ? hint.boundedTo(room) : hint;
    }

private:
    std::function<QSize()> room_;
};

}  // namespace

const char* MainWindow::tab_title(Tab tab)
{
    switch (tab) {
    case Tab::Keymap:
        return "键位映射";
    case Tab::LayoutOptions:
        return "键盘布局";
    case Tab::Macros:
        return "宏功能";
    case Tab::Lighting:
        return "灯光控制";
    case Tab::Indicators:
        return "指示灯";
    case Tab::TapDance:
        return "按键复用";
    case Tab::Combos:
        return "组合键";
    case Tab::KeyOverrides:
        return "键值覆盖";
    case Tab::QmkSettings:
        return "QMK设置";
    case Tab::MatrixTest:
        return "矩阵测试";
    case Tab::Firmware:
        return "固件更新";
    }
    return "";
}

MainWindow::MainWindow(AppContext* appctx, QWidget* parent, bool start_watcher)
    : QMainWindow(parent), settings("Kelo", "Kelo"), appctx_(appctx)
{
    instance_ = this;
    setWindowTitle(appctx_ ? appctx_->build_settings().value("app_name", "Kelo-ZQ")
                           : QString("Kelo-ZQ"));

    // Stored on a larger screen, the size is cut to this one's; the window stays on it.
    const QRect room = available_room();
    if (settings.contains("size") && settings.contains("pos")) {
        QSize size = settings.value("size").toSize();
        QPoint pos = settings.value("pos").toPoint();
        if (room.isValid()) {
            size = size.boundedTo(room.size());
            pos.setX(std::clamp(pos.x(), room.left(), room.right() - size.width() + 1));
            pos.setY(std::clamp(pos.y(), room.top(), room.bottom() - size.height() + 1));
        }
        resize(size);
        move(pos);
    } else {
        resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    }

    Theme::set_theme(get_theme());

    combobox_devices = new QComboBox();
    combobox_devices->setObjectName("combobox_devices");
    combobox_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(combobox_devices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { on_device_selected(); });

    btn_refresh_devices = new QToolButton();
    btn_refresh_devices->setObjectName("btn_refresh_devices");
    btn_refresh_devices->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btn_refresh_devices->setText(tr_ctx("MainWindow", "刷新"));
    connect(btn_refresh_devices, &QToolButton::clicked, this, &MainWindow::on_click_refresh);

    auto* layout_combobox = new QHBoxLayout();
    layout_combobox->addWidget(combobox_devices);
    layout_combobox->addWidget(btn_refresh_devices);

    create_editors();

    // Modal but not waited for; the window keeps the last dialog until the next one.
    show_about_keyboard = [dialog = QPointer<AboutKeyboard>()](QWidget* parent,
                                                               KeloKeyboard* kb) mutable {
        delete dialog;
        dialog = new AboutKeyboard(*kb, parent);
        dialog->setModal(true);
        dialog->show();
    };

    // The gate's dialog draws the keyboard by the layout options editor's choices and
    // takes this window's interface lock.
    UnlockerDialog::install({layout_editor->layout_choice(),
                             [window = QPointer<MainWindow>(this)] {
                                 if (window)
                                     window->lock_ui();
                             },
                             [window = QPointer<MainWindow>(this)] {
                                 if (window)
                                     window->unlock_ui();
                             }});

    tabs = new QTabWidget();
    tabs->setObjectName("tabs");
    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::on_tab_changed);
    refresh_tabs();

    lbl_no_devices = new QLabel();
    lbl_no_devices->setObjectName("lbl_no_devices");
    lbl_no_devices->setTextFormat(Qt::RichText);
    lbl_no_devices->setAlignment(Qt::AlignCenter);
    lbl_no_devices->setOpenExternalLinks(false);
    // Its text (pictures embedded) is made when the page is first needed.
    lbl_no_devices->hide();

    lbl_access_hint = new QLabel();
    lbl_access_hint->setObjectName("lbl_access_hint");
    lbl_access_hint->setTextFormat(Qt::RichText);
    lbl_access_hint->setWordWrap(true);
    lbl_access_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_access_hint->hide();

    lbl_no_tabs = new QLabel();
    lbl_no_tabs->setObjectName("lbl_no_tabs");
    lbl_no_tabs->setTextFormat(Qt::RichText);
    lbl_no_tabs->setAlignment(Qt::AlignCenter);
    lbl_no_tabs->setWordWrap(true);
    lbl_no_tabs->hide();

    tray_keycodes = new TabbedKeycodes();
    tray_keycodes->make_tray();
    tray_keycodes->hide();

    central_layout_ = new QVBoxLayout();
    central_layout_->addLayout(layout_combobox);
    central_layout_->addWidget(lbl_access_hint);
    central_layout_->addWidget(tabs, 1);
    central_layout_->addWidget(lbl_no_devices);
    central_layout_->setAlignment(lbl_no_devices, Qt::AlignHCenter);
    central_layout_->addWidget(lbl_no_tabs, 1);
    central_layout_->addWidget(tray_keycodes, 1);
    auto* central = new CentralWidget([this] {
        // The window's frame and menu bar come on top of the central widget.
        const QRect room = available_room();
        if (!room.isValid())
            return QSize();
        const QSize frame = frameGeometry().size() - size();
        const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
        return QSize(std::max(0, room.width() - std::max(0, frame.width())),
                     std::max(0, room.height() - std::max(0, frame.height()) - menu));
    });
    central->setLayout(central_layout_);
    setCentralWidget(central);

    init_menu();

    // Errors of the watcher's thread reach the error box, shown by the interface thread.
    AutorefreshThread::set_error_handler([](const std::exception& e) { UncaughtHook::report(e); });
    // Ending the event loop any other way than by closing the window stores them too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::store_geometry);
    // The watcher starts after the first refresh: started before, its first report of
    // the same devices would reach the window after that refresh and open and rebuild
    // everything a second time before the first paint.
    autorefresh = new Autorefresh(this, false);
    connect(autorefresh, &Autorefresh::devices_updated, this, &MainWindow::on_devices_updated);
    connect(autorefresh, &Autorefresh::access_failures_changed, this,
            &MainWindow::on_access_failures_changed);

    load_via_stack_cache();

    // No event loop runs yet: an error of the first open would end the program here.
    try {
        on_click_refresh();
    } catch (const std::exception& e) {
        UncaughtHook::report(e);
    }
    // Also when that refresh failed before it could say what to show.
    update_pages();
    if (start_watcher)
        autorefresh->thread->start();
}

MainWindow::~MainWindow()
{
    // Stop the watcher before the editors and the devices go away.
    delete autorefresh;
    autorefresh = nullptr;
    if (instance_ == this)
        instance_ = nullptr;
}

MainWindow* MainWindow::instance()
{
    return instance_;
}

void MainWindow::create_editors()
{
    // Every keyboard load reads the QMK settings the definition file names, with or
    // without the settings editor.
    if (appctx_) {
        try {
            QmkSettings::initialize(appctx_->get_resource("qmk_settings.json"));
        } catch (const std::exception& e) {
            UncaughtHook::report(e);
        }
    }

    // One add_editor line per editor, in rebuild order: the layout options editor
    // first, since the keymap editor and the matrix tester draw keys by its choices.
    // The tab order is the Tab enumeration's.
    layout_editor = add_editor(Tab::LayoutOptions, new LayoutEditor());
    keymap_editor = add_editor(Tab::Keymap, new KeymapEditor(layout_editor));
    undo_stack = new QUndoStack(this);
    keymap_editor->undo_stack = undo_stack;
    layout_restore = [this](const QByteArray& data) {
        // The user sees what the file would change before anything is written.
        KeloKeyboard* kb = current_keyboard();
        if (!kb || !kb->keyboard ||
            !RestorePreview::confirm(this, diff_layout(*kb->keyboard, data)))
            return false;
        keymap_editor->restore_layout(data);
        return true;
    };
    layout_save = [this] { return keymap_editor->save_layout(); };
    add_editor(Tab::Firmware,
               new FirmwareFlasher({[this] { lock_ui(); }, [this] { unlock_ui(); },
                                    [this] { on_click_refresh(); },
                                    [this](BasicEditor* editor) { return show_editor(editor); }}));
    add_editor(Tab::Macros, new MacroRecorder());
    add_editor(Tab::TapDance, new TapDance())->undo_stack = undo_stack;
    add_editor(Tab::Combos, new Combos())->undo_stack = undo_stack;
    add_editor(Tab::KeyOverrides, new KeyOverride())->undo_stack = undo_stack;
    add_editor(Tab::QmkSettings, new QmkSettingsEditor());
    add_editor(Tab::MatrixTest, new MatrixTest(layout_editor));
    add_editor(Tab::Lighting, new RGBConfigurator());
    add_editor(Tab::Indicators, new IndicatorConfigurator());
}

void MainWindow::register_editor(Tab tab, BasicEditor* editor)
{
    // The editor's page, made once, holds the editor (and so its widgets) for good; the
    // window holds the page, hidden, while it is not a tab.
    auto* container = new EditorContainer(editor, this);
    container->hide();
    editor_slots_.append({tab, editor, container});
    rebuild_order_.append(editor);
}

QList<BasicEditor*> MainWindow::editors() const
{
    QList<EditorSlot> ordered = editor_slots_;
    std::stable_sort(ordered.begin(), ordered.end(), [](const EditorSlot& a, const EditorSlot& b) {
        return int(a.tab) < int(b.tab);
    });
    QList<BasicEditor*> out;
    for (const EditorSlot& s : ordered)
        out << s.editor;
    return out;
}

void MainWindow::init_menu()
{
    menus =
        new MainMenu(menuBar(), undo_stack, settings.value("keymap").toString(), get_theme(), this);
    connect(menus, &MainMenu::layout_load_requested, this, &MainWindow::on_layout_load);
    connect(menus, &MainMenu::layout_save_requested, this, &MainWindow::on_layout_save);
    connect(menus, &MainMenu::keymap_export_requested, this, &MainWindow::on_keymap_export);
    connect(menus, &MainMenu::exit_requested, this, [this] {
        store_geometry();
        QApplication::exit(0);
    });
    connect(menus, &MainMenu::find_keycode_requested, this, &MainWindow::find_keycode);
    connect(menus, &MainMenu::unlock_requested, this, &MainWindow::unlock_keyboard);
    connect(menus, &MainMenu::lock_requested, this, &MainWindow::lock_keyboard);
    connect(menus, &MainMenu::reboot_to_bootloader_requested, this,
            &MainWindow::reboot_to_bootloader);
    connect(menus, &MainMenu::keyboard_language_chosen, this, &MainWindow::change_keyboard_layout);
    connect(menus, &MainMenu::theme_chosen, this, &MainWindow::set_theme);
    connect(menus, &MainMenu::about_keyboard_requested, this, &MainWindow::about_keyboard);
    connect(menus, &MainMenu::about_program_requested, this, &MainWindow::about_kelo);
    if (menus->stored_keymap_index() >= 0)
        change_keyboard_layout(menus->stored_keymap_index());
    update_file_actions();
}

void MainWindow::load_via_stack_cache()
{
    cache_path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache_path);
    QFileInfo info(QDir(cache_path).filePath("via_keyboards.json"));
    if (!info.isFile())
        return;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        KLOG_WARNING(
            QString("Failed to parse stored via_keyboards.json: %1").arg(file.errorString()));
        return;
    }
    try {
        autorefresh->load_via_stack(file.readAll());
    } catch (const std::exception& e) {
        KLOG_WARNING(QString("Failed to parse stored via_keyboards.json: %1").arg(e.what()));
    }
}

std::shared_ptr<KeloDevice> MainWindow::current_device() const
{
    return autorefresh ? autorefresh->current_device : nullptr;
}

KeloKeyboard* MainWindow::current_keyboard() const
{
    auto* kb = dynamic_cast<KeloKeyboard*>(current_device().get());
    return (kb && kb->keyboard && kb->is_open()) ? kb : nullptr;
}

std::shared_ptr<KeloDevice> MainWindow::editor_device() const
{
    // An unsupported keyboard holds only its protocol versions and id: no editor can
    // work with that, so they all see no device.
    if (unsupported_device_)
        return nullptr;
    // A device closed under the window (rebooted into its bootloader) is no device for
    // the editors until the watcher or the user selects one again.
    std::shared_ptr<KeloDevice> device = current_device();
    return device && device->is_open() ? device : nullptr;
}

void MainWindow::on_click_refresh()
{
    autorefresh->update(false, true);
}

void MainWindow::on_devices_updated(KeloDeviceList devices, bool hard_refresh)
{
    combobox_devices->blockSignals(true);
    combobox_devices->clear();
    std::shared_ptr<KeloDevice> current = autorefresh->current_device;
    for (int i = 0; i < devices.size(); ++i) {
        combobox_devices->addItem(devices[i]->title());
        if (current && devices[i]->desc.path == current->desc.path)
            combobox_devices->setCurrentIndex(i);
    }
    combobox_devices->blockSignals(false);

    update_pages();

    if (hard_refresh)
        on_device_selected();
}

void MainWindow::on_access_failures_changed(HidAccessFailures failures)
{
    if (failures.isEmpty()) {
        lbl_access_hint->hide();
        lbl_access_hint->clear();
        return;
    }
    lbl_access_hint->setText(
        tr_ctx(
            "MainWindow",
            "发现了键盘，但当前用户没有权限访问它（%1 个接口无法打开，详见日志）。"
            "请在终端运行下面的命令（安装并启用 udev 规则），然后重新插拔键盘：<br><code>%2</code>")
            .arg(failures.size())
            .arg(AppContext::udev_rule_command().toHtmlEscaped()));
    lbl_access_hint->show();
}

void MainWindow::on_device_selected()
{
    // Steps of another keyboard (or of this one before it was opened again) do not apply.
    undo_stack->clear();
    unsupported_device_ = false;
    open_error_.clear();
    try {
        autorefresh->select_device(combobox_devices->currentIndex());
    } catch (const ProtocolError&) {
        unsupported_device_ = true;
        Dialogs::warning_with_links(this, "", WindowTexts::unsupported_version_text());
    } catch (const std::exception& e) {
        // The old device is closed already and the new one is not usable: editors must
        // not keep working on either of them. The page says what failed (permission,
        // transport), not that the firmware is too old.
        open_error_ = user_message(e);
        unsupported_device_ = true;
        rebuild();
        refresh_tabs();
        unsupported_device_ = false;
        UncaughtHook::report(e);
        return;
    }

    if (!unsupported_device_) {
        if (KeloKeyboard* kb = current_keyboard()) {
            const auto& id = kb->keyboard->keyboard_id;
            if (id && std::find(EXAMPLE_KEYBOARDS.begin(), EXAMPLE_KEYBOARDS.end(), *id) !=
                          EXAMPLE_KEYBOARDS.end())
                Dialogs::warning_with_links(this, "", WindowTexts::connected_text());
        }
    }

    rebuild();
    refresh_tabs();
}

void MainWindow::update_file_actions()
{
    bool keyboard = current_keyboard() && !unsupported_device_;
    if (!menus)
        return;
    menus->layout_load_act->setEnabled(keyboard && bool(layout_restore));
    menus->layout_save_act->setEnabled(keyboard && bool(layout_save));
    menus->keymap_export_act->setEnabled(keyboard);
}

void MainWindow::rebuild()
{
    std::shared_ptr<KeloDevice> device = editor_device();
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    if (kb && !kb->keyboard)
        kb = nullptr;

    if (kb)
        menus->show_keyboard_entries(kb->title());
    else
        menus->hide_keyboard_entries();
    update_file_actions();

    if (kb && kb->keyboard->get_unlock_in_progress()) {
        Unlocker::unlock(*kb->keyboard);
        kb->keyboard->reload(kb->keyboard->sideload ? kb->keyboard->definition : nlohmann::json());
    }

    for (BasicEditor* editor : rebuild_order_)
        editor->rebuild(device);
}

void MainWindow::refresh_tabs()
{
    // Every editor keeps one page for good: only the pages of editors that started or
    // stopped applying go in or out, so pages stay made and laid out from one device to
    // the next, and no page is shown on the way.
    QList<EditorContainer*> wanted;
    QList<Tab> wanted_tabs;
    for (BasicEditor* editor : editors()) {
        if (!editor->valid())
            continue;
        for (const EditorSlot& s : editor_slots_) {
            if (s.editor == editor) {
                wanted << s.container;
                wanted_tabs << s.tab;
            }
        }
    }
    {
        QSignalBlocker block(tabs);
        for (int k = 0; k < wanted.size(); ++k) {
            if (tabs->indexOf(wanted[k]) >= 0)
                continue;
            const int at = k == 0 ? 0 : tabs->indexOf(wanted[k - 1]) + 1;
            tabs->insertTab(at, wanted[k], tr_ctx("MainWindow", tab_title(wanted_tabs[k])));
        }
        // The first page is current after every refresh, as the user expects on a new
        // device; pages going out are taken after it, so none of them is shown.
        if (!wanted.isEmpty())
            tabs->setCurrentWidget(wanted.first());
        for (int i = tabs->count() - 1; i >= 0; --i)
            if (i != tabs->currentIndex() &&
                !wanted.contains(static_cast<EditorContainer*>(tabs->widget(i))))
                tabs->removeTab(i);
        if (tabs->count() > 0 &&
            !wanted.contains(static_cast<EditorContainer*>(tabs->currentWidget())))
            tabs->removeTab(tabs->currentIndex());
    }

    // The changes above did not report the page change: report it now, leaving the old
    // page and entering the first one as a change of device does.
    on_tab_changed(-1);
    on_tab_changed(tabs->currentIndex());
    update_pages();
}

void MainWindow::update_pages()
{
    // The first tab refresh runs before the pages exist.
    if (!lbl_no_devices || !lbl_no_tabs)
        return;
    const bool devices = combobox_devices->count() > 0;
    const bool no_tabs = devices && tabs->count() == 0;
    if (!devices && lbl_no_devices->text().isEmpty())
        lbl_no_devices->setText(WindowTexts::no_devices_text(appctx_));
    lbl_no_devices->setVisible(!devices);
    tabs->setVisible(devices && !no_tabs);
    if (no_tabs)
        lbl_no_tabs->setText(
            WindowTexts::no_tabs_text(current_device().get(), unsupported_device_, open_error_));
    lbl_no_tabs->setVisible(no_tabs);
}

QRect MainWindow::available_room() const
{
    QScreen* s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void MainWindow::store_geometry()
{
    settings.setValue("size", size());
    settings.setValue("pos", pos());
    settings.sync();
}

bool MainWindow::show_editor(BasicEditor* editor)
{
    for (int i = 0; i < tabs->count(); ++i) {
        auto* container = qobject_cast<EditorContainer*>(tabs->widget(i));
        if (container && container->editor == editor) {
            tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void MainWindow::find_keycode()
{
    // The picker in sight, else the keymap tab's, brought forward.
    TabbedKeycodes* picker = TabbedKeycodes::visible_picker(this);
    if (!picker && keymap_editor && keymap_editor->valid()) {
        for (int i = 0; i < tabs->count(); ++i) {
            auto* container = qobject_cast<EditorContainer*>(tabs->widget(i));
            if (container && container->editor == keymap_editor) {
                tabs->setCurrentIndex(i);
                picker = keymap_editor->tabbed_keycodes;
                break;
            }
        }
    }
    if (picker)
        picker->focus_search();
}

void MainWindow::on_tab_changed(int index)
{
    TabbedKeycodes::close_tray();

    if (current_tab)
        current_tab->deactivate();
    BasicEditor* next = nullptr;
    if (index >= 0) {
        if (auto* container = qobject_cast<EditorContainer*>(tabs->widget(index))) {
            // An editor is active with its whole page, on screen yet or not.
            container->ensure_built();
            next = container->editor;
        }
    }
    if (next)
        next->activate();
    current_tab = next;
}

void MainWindow::lock_ui()
{
    ui_lock_count += 1;
    if (ui_lock_count == 1) {
        autorefresh->_lock();
        tabs->setEnabled(false);
        combobox_devices->setEnabled(false);
        btn_refresh_devices->setEnabled(false);
    }
}

void MainWindow::unlock_ui()
{
    ui_lock_count -= 1;
    if (ui_lock_count == 0) {
        autorefresh->_unlock();
        tabs->setEnabled(true);
        combobox_devices->setEnabled(true);
        btn_refresh_devices->setEnabled(true);
    }
}

void MainWindow::unlock_keyboard()
{
    if (KeloKeyboard* kb = current_keyboard())
        Unlocker::unlock(*kb->keyboard);
}

void MainWindow::lock_keyboard()
{
    if (KeloKeyboard* kb = current_keyboard())
        kb->keyboard->lock();
}

void MainWindow::reboot_to_bootloader()
{
    KeloKeyboard* kb = current_keyboard();
    if (!kb)
        return;
    // The reboot is sent whatever the unlock's outcome; an error of the unlock still
    // reaches the error box afterwards.
    std::exception_ptr unlock_error;
    try {
        Unlocker::unlock(*kb->keyboard);
    } catch (...) {
        unlock_error = std::current_exception();
    }
    // The keyboard is gone once asked, answered or not: no editor may keep writing to it.
    struct Rebuild {
        MainWindow* window;
        ~Rebuild()
        {
            window->rebuild();
            window->refresh_tabs();
        }
    } rebuild_after{this};
    kb->keyboard->reset();
    if (unlock_error)
        std::rethrow_exception(unlock_error);
}

void MainWindow::change_keyboard_layout(int index)
{
    if (index < 0 || std::size_t(index) >= KEYMAPS.size())
        return;
    const KeyboardLanguage& language = KEYMAPS[std::size_t(index)];
    settings.setValue("keymap", language.menu_name);
    KeycodeDisplay::set_keymap_override(*language.table);
}

QString MainWindow::get_theme()
{
    return settings.value("theme", "Dark").toString();
}

void MainWindow::set_theme(const QString& name)
{
    Theme::set_theme(name);
    settings.setValue("theme", name);
    Dialogs::message(this, tr_ctx("MainWindow", "请重启应用以便完全应用主题."));
}

void MainWindow::about_kelo()
{
    Dialogs::about(this, "关于Kelo-ZQ", WindowTexts::about_text(appctx_));
}

void MainWindow::about_keyboard()
{
    KeloKeyboard* kb = current_keyboard();
    if (kb && show_about_keyboard)
        show_about_keyboard(this, kb);
}

void MainWindow::on_layout_load()
{
    // Without an open keyboard there is nothing to write the layout to; the menu entry
    // is disabled then, and a shortcut that slips through does nothing.
    if (!current_keyboard() || unsupported_device_ || !layout_restore)
        return;
    QString name = Dialogs::open_file(this, QString(), layout_filter(), "kel");
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(tr_ctx("MainWindow", "无法读取文件 %1（%2）。")
                               .arg(QDir::toNativeSeparators(name), file.errorString()));
    QByteArray data = file.readAll();
    file.close();
    bool written = false;
    try {
        written = layout_restore(data);
    } catch (...) {
        // Whatever was written before the failure is on the keyboard: show that.
        rebuild();
        throw;
    }
    // A restore the user cancelled, or one with nothing to write, leaves the tabs (and
    // their unsaved edits) as they are.
    if (written)
        rebuild();
}

void MainWindow::on_layout_save()
{
    if (!current_keyboard() || unsupported_device_ || !layout_save)
        return;
    QString name = Dialogs::save_file(this, QString(), layout_filter(), "kel");
    if (name.isEmpty())
        return;
    QByteArray data = layout_save();
    // Written aside and renamed at the end: a failed write keeps the old file intact.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw RuntimeError(tr_ctx("MainWindow", "无法写入文件 %1（%2），原有文件没有改变。")
                               .arg(QDir::toNativeSeparators(name), file.errorString()));
}

void MainWindow::on_keymap_export()
{
    KeloKeyboard* kb = current_keyboard();
    if (!kb || unsupported_device_)
        return;
    QString name = Dialogs::save_file(this, QString(), "PDF (*.pdf);;PNG (*.png)", "pdf");
    if (name.isEmpty())
        return;
    LayoutChoice choice = layout_editor ? layout_editor->layout_choice() : LayoutChoice();
    const QStringList written = export_keymap(*kb->keyboard, choice, name, kb->title());
    if (written.isEmpty())
        return;
    // PNG pictures are named after the layers: say which files there are and where.
    QStringList files;
    for (const QString& path : written)
        files << QFileInfo(path).fileName();
    Dialogs::information(
        this, tr_ctx("MainWindow", "导出键位图"),
        tr_ctx("MainWindow", "已写入 %1 个文件到 %2：\n%3")
            .arg(written.size())
            .arg(QDir::toNativeSeparators(QFileInfo(written.first()).absolutePath()),
                 files.join("\n")));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    store_geometry();
    event->accept();
}
