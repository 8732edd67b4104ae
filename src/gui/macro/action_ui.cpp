/*
 * Editors for single macro actions: a line edit for text, a wrapping row of key choosers shared by
 * the down, up and tap kinds, and a spin box for delays. Each editor writes every edit straight
 * into the action object it holds and then emits changed(), so the action is always current and
 * can be read back at any time. The free functions pick an editor by the action's dynamic type and
 * list the kinds a selector offers for a protocol version, matched to actions by tag.
 */
#include "gui/macro/action_ui.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/commands/constants.h"
#include "gui/macro/deletable_key_widget.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/square_button.h"

BasicActionUI::BasicActionUI(ActionPtr act, QWidget* parent) : QWidget(parent), act(std::move(act))
{}

// The base ignores the filter; only the key-list editor overrides this.
void BasicActionUI::set_keycode_filter(KeycodeFilter) {}

// ---- text

ActionTextUI::ActionTextUI(std::shared_ptr<ActionText> action, QWidget* parent)
    : BasicActionUI(action, parent)
{
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the editor sit flush in its grid cell next to the row's other widgets.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    text = new QLineEdit();
    text->setObjectName("macro_text");
    text->setText(action->text);
    layout->addWidget(text);
    // A keyboard types only printable ASCII; other characters are stored all the same.
    lbl_untypable = new QLabel(QCoreApplication::translate(
        "MacroRecorder",
        "键盘只能打出可打印的 ASCII 字符（空格到 ~）；其他字符仍按输入的字节"
        "保存，但键盘不会打出它们。"));
    lbl_untypable->setObjectName("macro_text_untypable");
    lbl_untypable->setWordWrap(true);
    lbl_untypable->setStyleSheet("QLabel { color: #d98200; }");
    layout->addWidget(lbl_untypable);
    // Called once before the signal is connected, so a loaded text that cannot be typed shows the
    // warning at once.
    update_untypable();
    connect(text, &QLineEdit::textChanged, this, [this](const QString& value) {
        // The action is updated before update_untypable(), which reads the action rather than the
        // line edit.
        text_action().text = value;
        update_untypable();
        emit changed();
    });
}

bool ActionTextUI::typable(const QString& value)
{
    // For example, "a~" passes, while a tab (0x09) or "é" (0xE9) fails; an empty string passes, so
    // the warning stays hidden.
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

void ActionTextUI::update_untypable()
{
    lbl_untypable->setVisible(!typable(text_action().text));
}

// ---- key lists

ActionSequenceUI::ActionSequenceUI(std::shared_ptr<ActionSequence> action, QWidget* parent)
    : BasicActionUI(action, parent)
{
    layout = new FlowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The "+" button is created once and survives every rebuild, being re-added as the last item
    // each time.
    btn_plus = new SquareButton("+");
    btn_plus->setObjectName("macro_key_add");
    btn_plus->setRelSize(KEY_SIZE_RATIO);
    connect(btn_plus, &QPushButton::clicked, this, &ActionSequenceUI::on_add);
    recreate_sequence();
}

void ActionSequenceUI::set_keycode_filter(KeycodeFilter filter)
{
    // A null filter falls back to accepting any key. The filter is stored so that choosers made by
    // later rebuilds get it too.
    keycode_filter = filter ? filter : keycode_filter_any;
    for (DeletableKeyWidget* w : widgets)
        w->set_keycode_filter(keycode_filter);
}

void ActionSequenceUI::on_add()
{
    // KC_TRNS, the transparent key: a visible placeholder the user then picks over.
    sequence_action().sequence.append(1);
    // The whole row is rebuilt from the sequence rather than one chooser being added.
    recreate_sequence();
    emit changed();
}

void ActionSequenceUI::recreate_sequence()
{
    // A chooser about to go may hold the tray.
    TabbedKeycodes::close_tray();
    // Deleting a layout item does not delete its widget, so btn_plus stays alive; the choosers are
    // handled below.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    for (DeletableKeyWidget* w : widgets) {
        w->hide();
        // Deleted later: this may run inside the chooser's own changed() signal.
        w->deleteLater();
    }
    widgets.clear();
    // One chooser per stored keycode, in order, each given the current filter and wired to
    // on_key_changed.
    for (int kc : sequence_action().sequence) {
        auto* w = new DeletableKeyWidget(keycode_filter_any, this);
        w->set_keycode(kc);
        w->set_keycode_filter(keycode_filter);
        connect(w, &KeyWidget::changed, this, &ActionSequenceUI::on_key_changed);
        widgets.append(w);
        layout->addWidget(w);
    }
    layout->addWidget(btn_plus);
}

void ActionSequenceUI::on_key_changed()
{
    QVector<int> sequence;
    for (int i = 0; i < widgets.size(); ++i) {
        // Only the zero entry's index is removed from the stored sequence; the rebuild then
        // recreates the choosers from it. For example, stored [4, 7, 5] with chooser 1 set to 0
        // becomes [4, 5].
        if (widgets[i]->keycode == 0) {
            // A key set to 0 (Delete, or KC_NO picked) leaves the list.
            QVector<int>& current = sequence_action().sequence;
            // The check keeps an index past the stored length from being removed.
            if (i < current.size())
                current.remove(i);
            recreate_sequence();
            emit changed();
            return;
        }
        sequence.append(widgets[i]->keycode);
    }
    // With no zero, the stored sequence is replaced by the choosers' keycodes, in chooser order.
    sequence_action().sequence = sequence;
    emit changed();
}

// ---- delay

ActionDelayUI::ActionDelayUI(std::shared_ptr<ActionDelay> action, QWidget* parent)
    : BasicActionUI(action, parent)
{
    auto* layout = new FlowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    value = new QSpinBox();
    value->setObjectName("macro_delay");
    value->setMinimum(0);
    // The spin box clamps the delay to 0 through MAX_DELAY milliseconds.
    value->setMaximum(MAX_DELAY);
    value->setValue(action->delay);
    layout->addWidget(value);
    // QOverload selects the int overload of valueChanged for the connection.
    connect(value, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        delay_action().delay = v;
        emit changed();
    });
}

// ---- registries

BasicActionUI* ui_action(const ActionPtr& act)
{
    // Returns a new editor with no parent for the caller to place. It returns null for any type
    // not listed, and has_action_ui must list the same types.
    if (auto a = std::dynamic_pointer_cast<ActionText>(act))
        return new ActionTextUI(a);
    if (auto a = std::dynamic_pointer_cast<ActionDown>(act))
        return new ActionDownUI(a);
    if (auto a = std::dynamic_pointer_cast<ActionUp>(act))
        return new ActionUpUI(a);
    if (auto a = std::dynamic_pointer_cast<ActionTap>(act))
        return new ActionTapUI(a);
    if (auto a = std::dynamic_pointer_cast<ActionDelay>(act))
        return new ActionDelayUI(a);
    return nullptr;
}

bool has_action_ui(const ActionPtr& act)
{
    const BasicAction* a = act.get();
    return dynamic_cast<const ActionText*>(a) || dynamic_cast<const ActionDown*>(a) ||
           dynamic_cast<const ActionUp*>(a) || dynamic_cast<const ActionTap*>(a) ||
           dynamic_cast<const ActionDelay*>(a);
}

QList<ActionKind> action_kinds(int kelo_protocol)
{
    QList<ActionKind> kinds = {
        {QT_TRANSLATE_NOOP("MacroRecorder", "文本"), "text"},
        {QT_TRANSLATE_NOOP("MacroRecorder", "按下"), "down"},
        {QT_TRANSLATE_NOOP("MacroRecorder", "释放"), "up"},
        {QT_TRANSLATE_NOOP("MacroRecorder", "单击"), "tap"},
    };
    // Below this protocol version only the four key and text kinds are offered, so a delay action
    // has no index in the list.
    if (kelo_protocol >= KELO_PROTOCOL_ADVANCED_MACROS)
        kinds.append(ActionKind{QT_TRANSLATE_NOOP("MacroRecorder", "延迟(毫秒)"), "delay"});
    return kinds;
}

int action_kind_index(const QList<ActionKind>& kinds, const BasicAction& act)
{
    for (int i = 0; i < kinds.size(); ++i)
        if (std::string(kinds[i].tag) == act.tag())
            return i;
    return -1;
}
