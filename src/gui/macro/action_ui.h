#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "core/macro/macro_action.h"
#include "gui/widgets/keyboard_widget.h"
#include "gui/widgets/tabbed_keycodes.h"

class DeletableKeyWidget;
class FlowLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class SquareButton;

// The editor of one macro action, shown in column 2 of its row. It owns the action and
// emits changed() after every edit.
class BasicActionUI : public QWidget {
    Q_OBJECT
public:
    explicit BasicActionUI(ActionPtr act, QWidget* parent = nullptr);

    // Restricts the key choosers (only key lists have any).
    virtual void set_keycode_filter(KeycodeFilter filter);

    ActionPtr act;

signals:
    void changed();
};

class ActionTextUI : public BasicActionUI {
    Q_OBJECT
public:
    explicit ActionTextUI(std::shared_ptr<ActionText> act = std::make_shared<ActionText>(),
                          QWidget* parent = nullptr);

    ActionText& text_action() const { return static_cast<ActionText&>(*act); }
    // Whether a keyboard can type every character: printable ASCII only.
    static bool typable(const QString& value);

    QLineEdit* text;
    // Says why a text the keyboard cannot type fully is still kept; hidden otherwise.
    QLabel* lbl_untypable;

private:
    void update_untypable();
};

// A key list: one chooser per keycode of the action's sequence, then "+".
class ActionSequenceUI : public BasicActionUI {
    Q_OBJECT
public:
    explicit ActionSequenceUI(std::shared_ptr<ActionSequence> act, QWidget* parent = nullptr);

    void set_keycode_filter(KeycodeFilter filter) override;
    ActionSequence& sequence_action() const { return static_cast<ActionSequence&>(*act); }

    // Appends the transparent key.
    void on_add();

    QList<DeletableKeyWidget*> widgets;
    SquareButton* btn_plus;

private:
    void recreate_sequence();
    void on_key_changed();

    FlowLayout* layout;
    KeycodeFilter keycode_filter = keycode_filter_any;
};

class ActionDownUI : public ActionSequenceUI {
    Q_OBJECT
public:
    explicit ActionDownUI(std::shared_ptr<ActionDown> act = std::make_shared<ActionDown>(),
                          QWidget* parent = nullptr)
        : ActionSequenceUI(act, parent)
    {}
};

class ActionUpUI : public ActionSequenceUI {
    Q_OBJECT
public:
    explicit ActionUpUI(std::shared_ptr<ActionUp> act = std::make_shared<ActionUp>(),
                        QWidget* parent = nullptr)
        : ActionSequenceUI(act, parent)
    {}
};

class ActionTapUI : public ActionSequenceUI {
    Q_OBJECT
public:
    explicit ActionTapUI(std::shared_ptr<ActionTap> act = std::make_shared<ActionTap>(),
                         QWidget* parent = nullptr)
        : ActionSequenceUI(act, parent)
    {}
};

class ActionDelayUI : public BasicActionUI {
    Q_OBJECT
public:
    // The largest delay the spin box offers, in milliseconds.
    static constexpr int MAX_DELAY = 64000;

    explicit ActionDelayUI(std::shared_ptr<ActionDelay> act = std::make_shared<ActionDelay>(),
                           QWidget* parent = nullptr);

    ActionDelay& delay_action() const { return static_cast<ActionDelay&>(*act); }
    QSpinBox* value;
};

// The registry from action kind to editor: a new editor owning act (null for an action
// of no known kind).
BasicActionUI* ui_action(const ActionPtr& act);
// Whether ui_action() makes an editor for act.
bool has_action_ui(const ActionPtr& act);

// The row kinds of the kind selector, in order; the delay kind only from protocol
// version 2 on.
struct ActionKind {
    const char* title;  // untranslated, context MacroRecorder
    const char* tag;
};
QList<ActionKind> action_kinds(int kelo_protocol);
// The index of an action's kind in action_kinds(), -1 when it is not offered.
int action_kind_index(const QList<ActionKind>& kinds, const BasicAction& act);
