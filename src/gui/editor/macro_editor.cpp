/*
 * Edits the keyboard's macros: MAX_MACROS MacroTab pages are made once, and rebuild shows as many
 * as the keyboard reports, fills them from its macro buffer and remembers what was loaded.
 * serialize rebuilds the buffer from the shown pages, each piece followed by a NUL. It reuses a
 * page's loaded bytes while its actions are unchanged and appends the macros beyond the editable
 * pages as read. Every edit runs on_change, which re-serializes to update the memory gauge, the
 * save button and the change marks in the tab titles; on_save writes the buffer only when it
 * differs and fits. Recording goes through a KeystrokeRecorder: on_record starts it for one tab,
 * on_keystroke collects records, and on_recorder_stopped turns them into actions on that tab.
 */
#include "gui/editor/macro_editor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/macro/macro_buffer.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "gui/dialogs/dialogs.h"
#include "gui/error_messages.h"
#include "gui/macro/action_ui.h"
#include "gui/macro/keystroke_recorder.h"
#include "gui/macro/macro_tab.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/tabbed_keycodes.h"

namespace {

// The action a recorded key record stands for.
ActionPtr action_of(const KeyPtr& record)
{
    // A typed text becomes a text action, and a down, up or tap record becomes the matching action
    // over its one keycode; any other record, or one without a keycode, gives nullptr and is
    // dropped by the caller.
    if (auto* s = dynamic_cast<const KeyString*>(record.get()))
        return std::make_shared<ActionText>(s->string);
    auto* k = dynamic_cast<const BasicKeycode*>(record.get());
    if (!k || !k->keycode)
        return nullptr;
    const QVector<int> codes{k->keycode->code()};
    if (dynamic_cast<const KeyDown*>(record.get()))
        return std::make_shared<ActionDown>(codes);
    if (dynamic_cast<const KeyUp*>(record.get()))
        return std::make_shared<ActionUp>(codes);
    if (dynamic_cast<const KeyTap*>(record.get()))
        return std::make_shared<ActionTap>(codes);
    return nullptr;
}

}  // namespace

MacroRecorder::MacroRecorder(QWidget* parent) : BasicEditor(parent)
{
    // The recorder may be null: each tab is told whether one exists, and every use below checks
    // it.
    recorder = KeystrokeRecorder::create();
    connect_recorder();

    tabs = new TabWidgetWithKeycodes();
    tabs->setObjectName("macro_tabs");
    // All MAX_MACROS pages are made up front; rebuild only picks how many are added as tabs.
    for (int i = 0; i < MAX_MACROS; ++i) {
        auto* tab = new MacroTab(recorder != nullptr);
        connect(tab, &MacroTab::changed, this, &MacroRecorder::on_change);
        connect(tab, &MacroTab::record, this, &MacroRecorder::on_record);
        connect(tab, &MacroTab::record_stop, this, &MacroRecorder::on_record_stop);
        // Owned by the tab widget from the start, shown as a tab or not; its rows and
        // buttons are made when it is first shown.
        auto* w = new LazyPage([tab] { tab->ensure_built(); }, tabs);
        w->hide();
        w->setLayout(tab);
        macro_tabs.append(tab);
        macro_tab_w.append(w);
    }

    lbl_extra = new QLabel();
    lbl_extra->setObjectName("macro_extra");
    lbl_extra->setWordWrap(true);
    lbl_extra->hide();

    lbl_memory = new QLabel();
    lbl_memory->setObjectName("macro_memory");
    btn_save = new QPushButton(tr("保存"));
    btn_save->setObjectName("macro_save");
    btn_revert = new QPushButton(tr("恢复"));
    btn_revert->setObjectName("macro_revert");
    connect(btn_save, &QPushButton::clicked, this, &MacroRecorder::on_save);
    connect(btn_revert, &QPushButton::clicked, this, &MacroRecorder::on_revert);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(lbl_memory);
    buttons->addStretch();
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_revert);

    addWidget(tabs);
    addWidget(lbl_extra);
    addLayout(buttons);
}

MacroRecorder::~MacroRecorder()
{
    // The editor owns its recorder; set_recorder deletes the one it replaces in the same way.
    delete recorder;
}

void MacroRecorder::set_recorder(KeystrokeRecorder* new_recorder)
{
    // Deleting the old recorder also drops its connections; the tabs' record controls then follow
    // whether a new one was given.
    delete recorder;
    recorder = new_recorder;
    connect_recorder();
    for (MacroTab* tab : macro_tabs)
        tab->set_recorder_enabled(recorder != nullptr);
}

void MacroRecorder::connect_recorder()
{
    if (!recorder)
        return;
    connect(recorder, &KeystrokeRecorder::keystroke, this, &MacroRecorder::on_keystroke);
    connect(recorder, &KeystrokeRecorder::stopped, this, &MacroRecorder::on_recorder_stopped);
}

bool MacroRecorder::valid()
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    return kb && kb->keyboard;
}

Keyboard* MacroRecorder::live_keyboard() const
{
    auto* kb = dynamic_cast<KeloKeyboard*>(keyboard_device.get());
    // Returns the remembered keyboard only while keyboard_device is still a KeloKeyboard holding
    // that same keyboard object, and nullptr otherwise.
    return kb && keyboard && kb->keyboard.get() == keyboard ? keyboard : nullptr;
}

int MacroRecorder::shown_pages() const
{
    Keyboard* kb = live_keyboard();
    // The keyboard's macro_count is clamped to 0..MAX_MACROS; with no live keyboard there are no
    // pages.
    return kb ? qBound(0, kb->macro_count, int(MAX_MACROS)) : 0;
}

void MacroRecorder::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    // A recording never outlives the keyboard it was meant for.
    if (recording_tab && recorder) {
        // discard_recording_ is set only around stop(), so a stopped signal delivered during the
        // call throws the keystrokes away instead of adding them to a tab.
        discard_recording_ = true;
        recorder->stop();
        discard_recording_ = false;
    }
    if (!valid()) {
        // The pages stay as they are, but nothing reaches a keyboard any more.
        keyboard = nullptr;
        keyboard_device.reset();
        return;
    }
    keyboard_device = device;
    keyboard = static_cast<KeloKeyboard*>(device.get())->keyboard.get();

    TabbedKeycodes::close_tray();
    remove_all_tabs(tabs);
    for (int i = 0; i < shown_pages(); ++i) {
        // Each shown page gets the keyboard's protocol before its actions are set.
        macro_tabs[i]->set_kelo_protocol(int(keyboard->kelo_protocol));
        tabs->addTab(macro_tab_w[i], "");
    }
    // deserialize suppresses on_change while it fills the pages, so it is run once afterwards.
    deserialize(keyboard->macro);
    on_change();
}

QByteArray MacroRecorder::page_bytes(int x) const
{
    Keyboard* keyboard = live_keyboard();
    // Needs a live keyboard: serialize and update_tab_titles check for one before calling this.
    const MacroActions actions = macro_tabs[x]->actions();
    // Bytes the parser cannot show as they are (items of newer firmware, text that is
    // not UTF-8) survive as long as nobody edits that macro.
    if (x < int(loaded_actions.size()) && macro_actions_equal(actions, loaded_actions[size_t(x)]))
        return loaded_pieces.value(x);
    // An edited page, or one with no loaded copy, is re-encoded with macro_serialize; serialize's
    // callers catch an Error from it.
    return keyboard->macro_serialize(actions);
}

QByteArray MacroRecorder::serialize() const
{
    Keyboard* keyboard = live_keyboard();
    if (!keyboard)
        return QByteArray();
    // A keyboard with no macros gets what macros_serialize makes of an empty list.
    if (keyboard->macro_count <= 0)
        return keyboard->macros_serialize(MacroList());
    QByteArray out;
    // Each page and each kept piece is followed by one NUL, so pages "ab" and "c" give "ab\0c\0".
    for (int i = 0; i < shown_pages(); ++i) {
        out += page_bytes(i);
        out.append('\0');
    }
    for (const QByteArray& piece : kept_macros) {
        out += piece;
        out.append('\0');
    }
    return out;
}

void MacroRecorder::remember_loaded(const QByteArray& data)
{
    Keyboard* keyboard = live_keyboard();
    // Pieces past MAX_MACROS are kept as raw bytes; the shown pages' current actions are copied as
    // the reference for page_bytes, so this must run after the pages hold the loaded data.
    const QList<QByteArray> pieces = macro_buffer_split(data, keyboard->macro_count);
    kept_macros = pieces.mid(MAX_MACROS);
    loaded_pieces.clear();
    loaded_actions.clear();
    for (int i = 0; i < shown_pages(); ++i) {
        loaded_pieces.append(pieces.value(i));
        loaded_actions.push_back(clone_actions(macro_tabs[i]->actions()));
    }
}

void MacroRecorder::deserialize(const QByteArray& data)
{
    Keyboard* keyboard = live_keyboard();
    if (!keyboard)
        return;
    // suppress_change keeps on_change from running for each page's set_actions while the buffer is
    // only partly loaded.
    suppress_change = true;
    const QList<QByteArray> pieces = macro_buffer_split(data, keyboard->macro_count);
    for (int i = 0; i < shown_pages(); ++i)
        macro_tabs[i]->set_actions(keyboard->macro_deserialize(pieces.value(i)));
    suppress_change = false;
    remember_loaded(data);

    // The note is shown only when the keyboard has macros beyond the editable pages.
    lbl_extra->setVisible(!kept_macros.isEmpty());
    lbl_extra->setText(tr("此键盘共有 %1 个宏, 这里可以编辑前 %2 个; 其余 %3 个宏保存时保持不变。")
                           .arg(keyboard->macro_count)
                           .arg(MAX_MACROS)
                           .arg(kept_macros.size()));
}

void MacroRecorder::on_change()
{
    Keyboard* keyboard = live_keyboard();
    if (suppress_change || !keyboard)
        return;
    QByteArray data;
    QString failure;
    // Only Error is turned into a message here; any other exception passes through.
    try {
        data = serialize();
    } catch (const Error& e) {
        failure = storing_problem(e);
    }
    if (!failure.isEmpty()) {
        // An action that cannot be stored (a NUL in a text): nothing can be saved.
        lbl_memory->setText(tr("宏无法保存: %1").arg(failure));
        lbl_memory->setStyleSheet("QLabel { color: red; }");
        btn_save->setEnabled(false);
    } else {
        lbl_memory->setText(
            QString("宏已使用空间:%1/%2").arg(data.size()).arg(keyboard->macro_memory));
        // Save is enabled only for a buffer that differs from the keyboard's and fits
        // macro_memory; an oversized one also turns the gauge red.
        btn_save->setEnabled(data != keyboard->macro && data.size() <= keyboard->macro_memory);
        lbl_memory->setStyleSheet(data.size() > keyboard->macro_memory ? "QLabel { color: red; }"
                                                                       : "");
    }
    update_tab_titles();
}

QString MacroRecorder::storing_problem(const Error& e) const
{
    // The reason the user can act on; other faults keep the error box's wording.
    for (int i = 0; i < shown_pages(); ++i)
        for (const ActionPtr& action : macro_tabs[i]->actions())
            if (auto* text = dynamic_cast<const ActionText*>(action.get()))
                if (text->text.contains(QChar(0)))
                    return tr("宏%1的文本含有 NUL 字符").arg(i);
    // Reached when no shown page has a text action containing NUL; that case names the page
    // instead.
    return user_message(e);
}

void MacroRecorder::update_tab_titles()
{
    Keyboard* keyboard = live_keyboard();
    if (!keyboard)
        return;
    // Titles compare each page with the keyboard's stored buffer, so an edited page keeps its "*"
    // until it is saved or reverted.
    const QList<QByteArray> pieces = macro_buffer_split(keyboard->macro, keyboard->macro_count);
    for (int x = 0; x < shown_pages() && x < tabs->count(); ++x) {
        // A page that cannot be serialized stays marked as modified.
        bool modified = true;
        try {
            modified = pieces.value(x) != page_bytes(x);
        } catch (const Error&) {}
        tabs->setTabText(x, QString("宏%1").arg(x) + (modified ? "*" : ""));
    }
}

void MacroRecorder::on_save()
{
    Keyboard* kb = live_keyboard();
    if (!kb)
        return;
    QByteArray data;
    try {
        data = serialize();
    } catch (const Error&) {
        // The gauge already says why this cannot be stored.
        return;
    }
    // Only a changed buffer that the keyboard can hold is ever written.
    if (data == kb->macro || data.size() > kb->macro_memory)
        return;
    Unlocker::unlock(*kb);
    kb->set_macro(data);
    // The saved buffer becomes the new reference, so the pages compare as unchanged and the kept
    // pieces are carried on.
    remember_loaded(data);
    on_change();
}

void MacroRecorder::on_revert()
{
    Keyboard* kb = live_keyboard();
    if (!kb)
        return;
    // The pages' edits are discarded, and the tabs and pages are rebuilt from the keyboard's
    // buffer after reload_macros.
    kb->reload_macros();
    // The count may have changed with the firmware; the user stays on the macro being
    // reverted whenever it is still there.
    const int current = tabs->currentIndex();
    remove_all_tabs(tabs);
    for (int i = 0; i < shown_pages(); ++i)
        tabs->addTab(macro_tab_w[i], "");
    // When the old index is past the new page count, the tab widget's own current tab stands.
    if (current >= 0 && current < tabs->count())
        tabs->setCurrentIndex(current);
    deserialize(kb->macro);
    on_change();
}

void MacroRecorder::on_record(MacroTab* tab, bool append)
{
    // Only one recording runs at a time, and none without a recorder.
    if (!recorder || recording_tab)
        return;
    recording_tab = tab;
    recording_append = append;
    tab->pre_record();
    // Every other tab is disabled while recording, so the user stays on the recording page.
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabEnabled(i, macro_tab_w.value(i) && macro_tabs[i] == tab);
    keystrokes.clear();
    recorder->start();
}

void MacroRecorder::on_record_stop()
{
    if (recorder)
        recorder->stop();
}

void MacroRecorder::on_keystroke(KeyPtr record)
{
    // Keystrokes arriving while no tab is recording are ignored.
    if (recording_tab)
        keystrokes.push_back(record);
}

void MacroRecorder::on_recorder_stopped()
{
    MacroTab* tab = recording_tab;
    if (!tab)
        return;
    recording_tab = nullptr;
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabEnabled(i, true);
    tab->post_record();

    // The records are taken and cleared first, so the next recording starts empty even when this
    // one is discarded or failed.
    const KeySequence records = keystrokes;
    keystrokes.clear();
    if (discard_recording_)
        return;
    // A recorder error leaves the page unchanged and is shown as a warning.
    if (recorder && !recorder->error().isEmpty()) {
        // The page stays as it was.
        Dialogs::warning(tab->parentWidget(), tr("录制宏"), recorder->error());
        return;
    }
    Keyboard* kb = live_keyboard();
    if (!kb)
        return;

    MacroActions actions;
    // Records that action_of cannot map are left out.
    for (const KeyPtr& record : macro_optimize(records))
        if (ActionPtr action = action_of(record))
            actions.push_back(action);
    // Through the keyboard's codec: neighbouring actions of one kind merge, and the
    // page shows exactly what the keyboard will store.
    const MacroActions stored = kb->macro_deserialize(kb->macro_serialize(actions));

    // Without append the recorded actions replace the page; with it they follow the existing ones.
    if (!recording_append)
        tab->clear();
    // Actions for which ui_action gives no row are left out.
    for (const ActionPtr& action : stored)
        if (BasicActionUI* ui = ui_action(action))
            tab->add_action(ui);
    // Updates the gauge, the save button and the titles for the new page content.
    on_change();
}
