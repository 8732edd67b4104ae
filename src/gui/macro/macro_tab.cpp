/*
 * A page of one macro, built on first need: until then set_actions() only keeps the actions that
 * have an editor, and actions() returns them. Once built, each action becomes a MacroLine in a
 * grid and the page's changed() forwards every row's edits. Reordering and removing take rows out
 * of the grid and reinsert them at new indices. A JSON text view round-trips the actions through
 * their saved form: apply_text() parses and checks everything, collecting problems, before
 * replacing the rows.
 */
#include "gui/macro/macro_tab.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <nlohmann/json.hpp>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/commands/constants.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/layout_file.h"
#include "gui/dialogs/dialogs.h"
#include "gui/macro/action_ui.h"
#include "gui/macro/macro_line.h"
#include "gui/macro/textbox_window.h"
#include "gui/widgets/scrollable.h"

namespace {

QString tr_macro(const char* text)
{
    return QCoreApplication::translate("MacroRecorder", text);
}

QString element_text(const nlohmann::json& element)
{
    // The element is re-parsed as ordered JSON so that it is shown in the layout file's
    // formatting.
    return QString::fromUtf8(write_layout_json(nlohmann::ordered_json::parse(element.dump())));
}

// Why an element cannot be added to a page of this keyboard; empty when it can.
QString unusable_reason(const BasicAction& action, int kelo_protocol)
{
    if (auto* seq = dynamic_cast<const ActionSequence*>(&action)) {
        // Any keycode outside 1 to 0xFFFF makes the action unusable; 0 is refused along with the
        // rest.
        for (int kc : seq->sequence)
            if (kc < 1 || kc > 0xFFFF)
                return tr_macro("无法识别的键码");
    } else if (auto* text = dynamic_cast<const ActionText*>(&action)) {
        // The first null character anywhere in the text makes the action unusable.
        if (text->text.contains(QChar(0)))
            return tr_macro("文本不能包含空字符 (U+0000)");
    } else if (dynamic_cast<const ActionDelay*>(&action)) {
        // A delay is refused only when the keyboard's protocol is below the advanced-macro
        // version.
        if (kelo_protocol < KELO_PROTOCOL_ADVANCED_MACROS)
            return tr_macro("此键盘的固件不支持延迟");
    }
    return QString();
}

// Why a known action's saved form was refused, in the user's words (the core's reason
// is a programmer's).
QString restore_problem(const nlohmann::json& element)
{
    const std::string tag = element.at(0).get<std::string>();
    if (tag == "text")
        return tr_macro("文本动作需要一段文本");
    if (tag == "delay")
        return tr_macro("延迟须为 0 到 %1 毫秒之间的整数").arg(MACRO_DELAY_MAX);
    return tr_macro("无法识别的键码");
}

}  // namespace

MacroTab::MacroTab(bool enable_recorder, QWidget* parent)
    : QVBoxLayout(parent), enable_recorder_(enable_recorder)
{}

// Builds the widgets once; every public entry that needs the grid calls this first.
void MacroTab::ensure_built()
{
    if (built_)
        return;
    built_ = true;
    container = new QGridLayout();
    // The action editors take the width; arrows, kind and "×" keep their own.
    container->setColumnStretch(2, 1);
    auto* rows = new QVBoxLayout();
    rows->addLayout(container);
    rows->addStretch();
    addWidget(make_scrollable(rows));

    btn_text_window = new QPushButton(tr_macro("打开宏编辑器"));
    btn_text_window->setObjectName("macro_text_window");
    btn_add = new QPushButton(tr_macro("添加宏动作"));
    btn_add->setObjectName("macro_add");
    btn_tap_enter = new QPushButton(tr_macro("添加回车"));
    btn_tap_enter->setObjectName("macro_add_enter");
    btn_record = new QPushButton(tr_macro("录制宏"));
    btn_record->setObjectName("macro_record");
    btn_record_stop = new QPushButton(tr_macro("停止录制"));
    btn_record_stop->setObjectName("macro_record_stop");

    auto* menu = new QMenu(btn_record);
    QAction* append = menu->addAction(tr_macro("添加到当前设置"));
    append->setObjectName("macro_record_append");
    QAction* replace = menu->addAction(tr_macro("覆盖当前设置"));
    replace->setObjectName("macro_record_replace");
    btn_record->setMenu(menu);
    // The flag passed to record() is true to add to the current macro and false to replace it.
    connect(append, &QAction::triggered, this, [this] { emit record(this, true); });
    connect(replace, &QAction::triggered, this, [this] { emit record(this, false); });
    connect(btn_record_stop, &QPushButton::clicked, this, &MacroTab::record_stop);

    connect(btn_text_window, &QPushButton::clicked, this, &MacroTab::open_text_window);
    connect(btn_add, &QPushButton::clicked, this,
            [this] { add_action(new ActionTextUI(std::make_shared<ActionText>())); });
    connect(btn_tap_enter, &QPushButton::clicked, this, [this] {
        // The Enter key's numeric code is looked up by name in the keycode catalogue.
        const int enter = Keycode::deserialize("KC_ENTER");
        add_action(new ActionTapUI(std::make_shared<ActionTap>(QVector<int>{enter})));
    });

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btn_text_window);
    buttons->addStretch();
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_tap_enter);
    buttons->addWidget(btn_record);
    buttons->addWidget(btn_record_stop);
    addLayout(buttons);

    btn_record->setVisible(enable_recorder_);
    // The stop button appears only between pre_record() and post_record().
    btn_record_stop->hide();

    // The rows of the actions kept so far; they are what the page already held, so no
    // change is reported.
    const QSignalBlocker quiet(this);
    // pending_ is moved out and cleared before the rows are added, because add_line reaches code
    // that reads the page's state.
    const MacroActions actions = std::move(pending_);
    pending_.clear();
    for (const ActionPtr& action : actions)
        add_line(ui_action(action));
}

MacroTab::~MacroTab() = default;

void MacroTab::set_kelo_protocol(int version)
{
    // Only the stored version changes; it is read when rows are added, by restrict_keys and by
    // apply_text.
    kelo_protocol = version;
}

void MacroTab::restrict_keys(BasicActionUI* ui) const
{
    // Below this version the keyboard reads two-byte keycodes back as text.
    if (kelo_protocol < KELO_PROTOCOL_EXT_MACROS)
        ui->set_keycode_filter(keycode_filter_masked);
}

void MacroTab::set_actions(const MacroActions& actions)
{
    // Before the page is built, actions without an editor are dropped now, and changed() is still
    // emitted.
    if (!built_) {
        pending_.clear();
        for (const ActionPtr& action : actions)
            if (has_action_ui(action))
                pending_.push_back(action);
        emit changed();
        return;
    }
    // Once built, the rows are replaced, and each added row emits changed().
    clear();
    for (const ActionPtr& action : actions)
        if (BasicActionUI* ui = ui_action(action))
            add_action(ui);
}

void MacroTab::add_action(BasicActionUI* ui)
{
    ensure_built();
    add_line(ui);
    emit changed();
}

void MacroTab::add_line(BasicActionUI* ui)
{
    restrict_keys(ui);
    auto* line = new MacroLine(this, ui);
    connect(line, &MacroLine::changed, this, &MacroTab::changed);
    lines.append(line);
    // The new row's grid index equals its list index, the last one.
    line->insert(lines.size() - 1);
}

void MacroTab::on_remove(MacroLine* line)
{
    // An unknown line does nothing, which also covers a second remove of the same row.
    const int index = lines.indexOf(line);
    if (index < 0)
        return;
    line->remove();
    line->delete_widgets();
    lines.removeAt(index);
    line->deleteLater();
    // All remaining rows are taken out and reinserted at indices 0 onward, so the grid has no gap.
    // For example, removing row 1 of 3 moves old row 2 to row 1.
    for (MacroLine* l : lines)
        l->remove();
    for (int i = 0; i < lines.size(); ++i)
        lines[i]->insert(i);
    emit changed();
}

void MacroTab::clear()
{
    ensure_built();
    // The list is copied because on_remove() changes lines while the loop runs.
    const QList<MacroLine*> copy = lines;
    for (MacroLine* line : copy)
        on_remove(line);
}

void MacroTab::on_move(MacroLine* line, int offset)
{
    const int index = lines.indexOf(line);
    const int target = index + offset;
    // A move past either end, an offset of zero or an unknown line is ignored, so ▲ on the first
    // row does nothing.
    if (offset == 0 || index < 0 || target < 0 || target >= lines.size())
        return;
    MacroLine* other = lines[target];
    line->remove();
    other->remove();
    lines.swapItemsAt(index, target);
    // Only the two swapped rows are reinserted, each at the other's former index.
    line->insert(target);
    other->insert(index);
    emit changed();
}

MacroActions MacroTab::actions() const
{
    // Before the page is built, the pending actions are returned as they are.
    if (!built_)
        return pending_;
    MacroActions out;
    for (MacroLine* line : lines)
        out.push_back(line->action_ui->act);
    return out;
}

void MacroTab::set_recorder_enabled(bool on)
{
    enable_recorder_ = on;
    // The record button stays hidden while a recording runs, even if the recorder is enabled.
    if (built_)
        btn_record->setVisible(on && !recording_);
}

void MacroTab::pre_record()
{
    ensure_built();
    recording_ = true;
    // During recording every editing button is hidden and only the stop button shows.
    btn_record->hide();
    btn_add->hide();
    btn_tap_enter->hide();
    btn_text_window->hide();
    btn_record_stop->show();
}

void MacroTab::post_record()
{
    ensure_built();
    recording_ = false;
    btn_record->setVisible(enable_recorder_);
    btn_add->show();
    btn_tap_enter->show();
    btn_text_window->show();
    btn_record_stop->hide();
}

QString MacroTab::actions_text() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const ActionPtr& action : actions())
        out.push_back(nlohmann::ordered_json::parse(action->save().dump()));
    return QString::fromUtf8(write_layout_json(out));
}

void MacroTab::apply_text(const QString& text)
{
    // Any text shorter than six characters, such as an empty field, is read as an empty list,
    // which clears the page.
    const QString source = text.size() < 6 ? QString("[]") : text;
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(source.toStdString());
    } catch (const nlohmann::json::exception& e) {
        KLOG_WARNING(QString("macro text: %1").arg(e.what()));
        // A parse failure throws before clear(), so the page keeps its rows.
        throw ValueError(tr_macro("宏文本不是有效的 JSON，宏没有改变。"));
    }
    if (!value.is_array())
        return;

    MacroActions actions;
    QStringList problems;
    for (const nlohmann::json& element : value) {
        if (!element.is_array()) {
            problems << element_text(element) + ": " + tr_macro("不是宏动作");
            continue;
        }
        ActionPtr action;
        try {
            // A known tag with a bad payload throws and is reported; an unknown tag gives null.
            action = action_from_saved(element);
        } catch (const Error&) {
            problems << element_text(element) + ": " + restore_problem(element);
            continue;
        }
        // Other tags may come from a newer program: skipped without a word.
        if (!action)
            continue;
        const QString reason = unusable_reason(*action, kelo_protocol);
        if (!reason.isEmpty()) {
            problems << element_text(element) + ": " + reason;
            continue;
        }
        actions.push_back(action);
    }

    // Rows are replaced only after every element has been checked, and the usable actions are kept
    // in their order.
    clear();
    for (const ActionPtr& action : actions)
        add_action(ui_action(action));
    // Skipped elements are listed in one warning, one per line, after the usable actions are in
    // place.
    if (!problems.isEmpty())
        Dialogs::warning(parentWidget(), tr_macro("宏编辑器"),
                         tr_macro("以下宏动作有误, 已跳过:") + "\n" + problems.join("\n"));
}

void MacroTab::open_text_window()
{
    ensure_built();
    // Only one text window is opened at a time.
    if (text_window)
        return;
    auto* window =
        new TextboxWindow(actions_text(), "kem", tr_macro("Kelo宏文件"), "UTF-8", parentWidget());
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QDialog::finished, this, [this, window](int result) {
        // The page changes only when the window is accepted; any other result discards the edited
        // text.
        if (result == QDialog::Accepted)
            apply_text(window->get_text());
    });
    text_window = window;
    window->setModal(true);
    window->show();
}
