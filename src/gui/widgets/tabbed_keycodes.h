#pragma once

#include <QMetaObject>
#include <QTabWidget>
#include <QWidget>

#include "gui/widgets/filtered_tabbed_keycodes.h"
#include "gui/widgets/keycode_buttons.h"

class KeycodeSearchResults;
class QLineEdit;

// What the tray serves: a key chooser. A chooser that is also a QObject is dropped
// from the tray when it is destroyed.
class KeycodeTrayTarget {
public:
    virtual ~KeycodeTrayTarget() = default;
    virtual void on_keycode_changed(int code) = 0;
    virtual void on_anykey() = 0;
    virtual void deselect() = 0;
};

// The keycode picker: a full tab set and a basic-only one, one of them visible. One
// instance is made the process-wide tray that key choosers open and close.
class TabbedKeycodes : public QWidget {
    Q_OBJECT

public:
    explicit TabbedKeycodes(QWidget* parent = nullptr);
    ~TabbedKeycodes() override;

    // Rows of keys the tray keeps room for, as the keymap tab's picker does.
    static constexpr int TRAY_ROWS = 3;

    void set_keycode_filter(KeycodeFilter keycode_filter);
    void recreate_keycode_buttons();
    // The height that shows rows rows of keys below the search field and the tab bar.
    int rows_height(int rows) const;

    // The search field above the tabs: while it holds text, the hits of every tab take
    // the tabs' place; Enter picks the first hit, Escape clears the field.
    QLineEdit* search_field() const { return search_field_; }
    KeycodeSearchResults* search_results() const { return search_results_; }
    bool searching() const;
    void focus_search();
    // The picker the user can see in the window, if any (the tray comes first).
    static TabbedKeycodes* visible_picker(QWidget* window);

    void make_tray();
    bool is_tray() const { return is_tray_; }
    KeycodeTrayTarget* target() const { return target_; }

    // Each tab set is made when the picker first shows it or is asked for it, so a
    // tray nobody opened, or a basic-only set nobody needed, costs nothing.
    FilteredTabbedKeycodes* all_keycodes() const;
    FilteredTabbedKeycodes* basic_keycodes() const;
    bool has_tab_sets() const { return all_keycodes_ || basic_keycodes_; }

    static void set_tray(TabbedKeycodes* tray);
    static TabbedKeycodes* tray();
    // Shows the tray for target; a different previous target is deselected first.
    static void open_tray(KeycodeTrayTarget* target, KeycodeFilter keycode_filter = nullptr);
    // Deselects the current target, if any, and hides the tray.
    static void close_tray();

signals:
    void keycode_changed(int code);
    void anykey();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_target(KeycodeTrayTarget* target);
    FilteredTabbedKeycodes* ensure_set(bool basic) const;
    void apply_filter();
    void run_search();
    void ensure_search_results();
    void pick_first_hit();

    QLineEdit* search_field_ = nullptr;
    // Enter picked a hit or Escape was pressed, and nothing was typed since.
    bool search_done_ = false;
    KeycodeSearchResults* search_results_ = nullptr;
    mutable FilteredTabbedKeycodes* all_keycodes_ = nullptr;
    bool basic_ = false;
    bool shown_once_ = false;
    mutable FilteredTabbedKeycodes* basic_keycodes_ = nullptr;
    bool is_tray_ = false;
    KeycodeTrayTarget* target_ = nullptr;
    QMetaObject::Connection target_destroyed_;

    static TabbedKeycodes* tray_;
};

// Inner tab bar of the macro, tap-dance, combo and key-override editors: switching tabs
// or releasing the mouse on it closes the tray.
class TabWidgetWithKeycodes : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidgetWithKeycodes(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
