#pragma once

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QScrollArea>
#include <QString>
#include <QTabWidget>
#include <QVector>
#include <QWidget>

#include <vector>

#include <nlohmann/json.hpp>

#include "gui/widgets/keycode_display.h"

class FlowLayout;
class KeycodeGroup;
class KeycodeSearchResults;
class QLineEdit;
class QGridLayout;
class QStackedLayout;
class SquareButton;

// Side of a picker button, in heights of the button font.
constexpr double KEYCODE_BTN_RATIO = 3.5;

// Which codes a picker offers. Pickers compare filters by identity, so pass these
// functions themselves; nullptr means "no filter" (every code).
using KeycodeFilter = bool (*)(int code);
bool keycode_filter_any(int code);
// Basic keycodes only: what fits in the inner byte of a masked keycode.
bool keycode_filter_masked(int code);

// What the tray serves: a key chooser. A chooser that is also a QObject is dropped
// from the tray when it is destroyed.
class KeycodeTrayTarget {
public:
    virtual ~KeycodeTrayTarget() = default;
    virtual void on_keycode_changed(int code) = 0;
    virtual void on_anykey() = 0;
    virtual void deselect() = 0;
};

// A keyboard picture: one button per key of a KLE layout whose first legends are
// catalogue primary names, on a grid of quarter key units.
class DisplayKeyboard : public QWidget {
    Q_OBJECT

public:
    explicit DisplayKeyboard(const nlohmann::json& kle, QWidget* parent = nullptr);

    const QList<SquareButton*>& buttons() const { return buttons_; }

signals:
    void keycode_changed(int code);

private:
    QList<SquareButton*> buttons_;
};

// One way of showing a tab: an optional picture above a flow of prefix buttons and
// one button per code of its groups that passes the filter. Its widgets are made the
// first time it is shown (or its buttons are asked for): a picker holds a few thousand
// buttons of which one page is on screen.
class AlternativeDisplay : public QWidget {
    Q_OBJECT

public:
    using Prefix = QPair<QString, int>;

    AlternativeDisplay(const QString& picture, std::vector<const KeycodeGroup*> groups,
                       const QVector<Prefix>& prefix, QWidget* parent = nullptr);

    // Takes the filter; the buttons follow now when they exist and are on screen,
    // otherwise when they are next shown or asked for.
    void recreate_buttons(KeycodeFilter filter);
    void relabel_buttons();
    // Whether some code of its groups passes the filter (known without any button).
    bool has_buttons() const { return passing_ > 0; }
    // The width the alternative needs: its picture's, 0 without picture.
    int required_width() const;

    // Makes the widgets and brings the buttons up to date with the filter.
    void ensure_built();
    bool is_built() const { return body_ != nullptr; }

    DisplayKeyboard* picture() const;
    const std::vector<const KeycodeGroup*>& groups() const { return groups_; }
    const QList<SquareButton*>& keycode_buttons() const;
    const QList<SquareButton*>& prefix_buttons() const;

signals:
    void keycode_changed(int code);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_keycode_buttons();
    int count_passing(KeycodeFilter filter) const;

    QString picture_name_;
    std::vector<const KeycodeGroup*> groups_;
    QVector<Prefix> prefix_;
    QWidget* body_ = nullptr;
    DisplayKeyboard* picture_ = nullptr;
    QWidget* flow_widget_ = nullptr;
    FlowLayout* flow_ = nullptr;
    QList<SquareButton*> prefix_buttons_;
    QList<SquareButton*> keycode_buttons_;
    bool per_keyboard_ = false;
    // The filter asked for, and the one the present keycode buttons were made with.
    KeycodeFilter filter_ = nullptr;
    bool buttons_current_ = false;
    int passing_ = 0;
};

// The width of a built-in keyboard picture whose buttons have the given side, as the
// built picture would ask for it; worked out once per (picture, side) without buttons.
int keycode_picture_width(const QString& picture, int side);

// A scrolling page of the picker holding one or more alternatives, widest first; after
// each resize only the first one that fits is shown.
class Tab : public QScrollArea {
    Q_OBJECT

public:
    // The title is the untranslated text; the picker translates it.
    Tab(const QString& title, const QList<AlternativeDisplay*>& alternatives,
        QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QList<AlternativeDisplay*>& alternatives() const { return alternatives_; }
    AlternativeDisplay* current_alternative() const;

    void recreate_buttons(KeycodeFilter filter);
    void relabel_buttons();
    bool has_buttons() const;
    // Shows the widest alternative that fits width (none below one button's width).
    void select_alternative(int width);

signals:
    void keycode_changed(int code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title_;
    QList<AlternativeDisplay*> alternatives_;
    bool choice_pending_ = false;
};

// A tab with a single list of keycodes and no picture.
class SimpleTab : public Tab {
    Q_OBJECT

public:
    SimpleTab(const QString& title, const KeycodeGroup& group, QWidget* parent = nullptr);
};

// The twelve tabs of keycodes under one filter.
class FilteredTabbedKeycodes : public QTabWidget, public KeymapOverrideClient {
    Q_OBJECT

public:
    explicit FilteredTabbedKeycodes(QWidget* parent = nullptr,
                                    KeycodeFilter keycode_filter = keycode_filter_any);
    ~FilteredTabbedKeycodes() override;

    KeycodeFilter keycode_filter() const { return keycode_filter_; }
    const QList<Tab*>& all_tabs() const { return tabs_; }
    // The groups behind the tabs in the tab bar, tab by tab, the full list of a tab
    // before the ones beside its pictures: what a search looks through.
    std::vector<const KeycodeGroup*> search_groups() const;

    // Rebuilds the buttons from the current catalogue groups and shows only the tabs
    // that have some; the current tab stays current when it still exists.
    void recreate_keycode_buttons();
    // Called by the label policy when the keyboard language changes.
    void on_keymap_override() override;

signals:
    void keycode_changed(int code);
    void anykey();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_keycode_changed(int code);

    KeycodeFilter keycode_filter_;
    QList<Tab*> tabs_;
};

// The keycode picker: a full tab set and a basic-only one, one of them visible. One
// instance is made the process-wide tray that key choosers open and close.
class TabbedKeycodes : public QWidget {
    Q_OBJECT

public:
    explicit TabbedKeycodes(QWidget* parent = nullptr);
    ~TabbedKeycodes() override;

    void set_keycode_filter(KeycodeFilter keycode_filter);
    void recreate_keycode_buttons();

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
