#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

#include "core/autorefresh/autorefresh.h"

class AppContext;
class BasicEditor;
class EditorContainer;
class KeloDevice;
class KeloKeyboard;
class KeymapEditor;
class LayoutEditor;
class MainMenu;
class TabbedKeycodes;
class QComboBox;
class QLabel;
class QTabWidget;
class QUndoStack;
class QToolButton;
class QVBoxLayout;

// The one window of the program: device selector, editor tabs, menus, and the nesting
// interface lock that long operations take.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int WINDOW_WIDTH = 1024;
    static constexpr int WINDOW_HEIGHT = 768;

    // Tab positions, in tab order.
    enum class Tab {
        Keymap,
        LayoutOptions,
        Macros,
        Lighting,
        Indicators,
        TapDance,
        Combos,
        KeyOverrides,
        QmkSettings,
        MatrixTest,
        Firmware,
    };
    // The untranslated tab title (context "MainWindow").
    static const char* tab_title(Tab tab);

    // start_watcher = false keeps the watcher thread idle (tests drive refreshes).
    explicit MainWindow(AppContext* appctx, QWidget* parent = nullptr, bool start_watcher = true);
    ~MainWindow() override;

    // The window of the running program (for the unlock gate and other process-wide
    // helpers), or nullptr.
    static MainWindow* instance();

    // Adds an editor: the call order is the rebuild order, tab decides the tab order.
    // The window owns the editor.
    template <class E>
    E* add_editor(Tab tab, E* editor)
    {
        register_editor(tab, editor);
        return editor;
    }
    // Editors in tab order.
    QList<BasicEditor*> editors() const;
    // Editors in rebuild order.
    QList<BasicEditor*> rebuild_order() const { return rebuild_order_; }
    // The layout options editor (keymap editor, matrix tester and the unlock gate draw
    // keys by its choices) and the keymap editor.
    LayoutEditor* layout_editor = nullptr;
    KeymapEditor* keymap_editor = nullptr;

    // What File > load/save do with the layout file bytes (the keymap editor's
    // restore_layout and save_layout). Both entries stay disabled while unset or while
    // no keyboard is open.
    std::function<void(const QByteArray&)> layout_restore;
    std::function<QByteArray()> layout_save;
    // Shows the About-keyboard dialog for a keyboard once that dialog exists.
    std::function<void(QWidget* parent, KeloKeyboard* keyboard)> show_about_keyboard;

    // Interface lock; nests, only the outermost pair locks and unlocks.
    void lock_ui();
    void unlock_ui();
    int ui_lock_count = 0;

    // The current device, its keyboard (nullptr unless a keyboard is open), and whether
    // the open keyboard speaks a protocol version this program does not support.
    std::shared_ptr<KeloDevice> current_device() const;
    KeloKeyboard* current_keyboard() const;
    bool current_unsupported() const { return unsupported_device_; }

    QString get_theme();

    QSettings settings;
    Autorefresh* autorefresh = nullptr;
    QString cache_path;
    QComboBox* combobox_devices = nullptr;
    QToolButton* btn_refresh_devices = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* lbl_no_devices = nullptr;
    // Says, while it lasts, that a keyboard is there but may not be opened, with the
    // command that fixes it.
    QLabel* lbl_access_hint = nullptr;
    // Shown in place of the tabs when the selected device has no tab: what the device
    // is and what the user can do.
    QLabel* lbl_no_tabs = nullptr;
    TabbedKeycodes* tray_keycodes = nullptr;
    // Undoable keyboard writes of the open keyboard; cleared when a device is opened.
    QUndoStack* undo_stack = nullptr;
    MainMenu* menus = nullptr;
    BasicEditor* current_tab = nullptr;

    // The screen room the window may take: the available area of its screen.
    QRect available_room() const;
    // Stores "size" and "pos"; done on every way out of the program.
    void store_geometry();

public slots:
    void on_click_refresh();
    void on_devices_updated(KeloDeviceList devices, bool hard_refresh);
    void on_access_failures_changed(HidAccessFailures failures);
    void on_device_selected();
    void rebuild();
    void refresh_tabs();
    void on_tab_changed(int index);
    void find_keycode();
    void unlock_keyboard();
    void lock_keyboard();
    void reboot_to_bootloader();
    void change_keyboard_layout(int index);
    void set_theme(const QString& name);
    void about_kelo();
    void about_keyboard();
    void on_layout_load();
    void on_layout_save();
    // File > export keymap: every layer as a PDF or PNG pictures.
    void on_keymap_export();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void register_editor(Tab tab, BasicEditor* editor);
    void create_editors();
    void init_menu();
    void load_via_stack_cache();
    void update_file_actions();
    // Shows the tabs, the no-devices page or the no-tabs page, whichever applies.
    void update_pages();
    // The device the editors are rebuilt with: none after an unsupported version.
    std::shared_ptr<KeloDevice> editor_device() const;

    struct EditorSlot {
        Tab tab;
        BasicEditor* editor;
        // The editor's tab page, made once; in the tab widget while the editor is valid.
        EditorContainer* container;
    };
    AppContext* appctx_;
    QList<EditorSlot> editor_slots_;
    QList<BasicEditor*> rebuild_order_;
    QVBoxLayout* central_layout_ = nullptr;
    bool unsupported_device_ = false;
    static MainWindow* instance_;
};
