/*
 * Edits the keyboard's tap-dance entries, with one lazily built page per entry. Each
 * TapDanceEntryUI holds the entry loaded into it and shows it once built; save() reports the shown
 * entry, or the loaded one if the page was never built. TapDance makes the pages, loads them from
 * the keyboard object and marks a tab with "*" when its page differs from the stored entry. A key
 * change writes every differing page at once, while a tapping-term change only updates the marks
 * until Save or the next key change.
 */
#include "gui/editor/tap_dance_editor.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/editor/dynamic_entry_ui.h"
#include "gui/widgets/key_widget.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/scrollable.h"
#include "gui/widgets/tabbed_keycodes.h"

TapDanceEntryUI::TapDanceEntryUI(int idx, QWidget* parent) : LazyPage(parent), idx(idx) {}

void TapDanceEntryUI::build()
{
    auto* grid = new QGridLayout();
    // The row order matches the entry's first four slots, which show_entry and save read by index.
    const char* labels[] = {"单击", "长按", "双击", "双击并长按"};
    for (int row = 0; row < 4; ++row) {
        auto* kc = new KeyWidget();
        connect(kc, &KeyWidget::changed, this, &TapDanceEntryUI::key_changed);
        grid->addWidget(new QLabel(labels[row]), row, 0);
        grid->addWidget(kc, row, 1, Qt::AlignLeft);
        kc_inputs.append(kc);
    }
    txt_tapping_term = new QSpinBox();
    txt_tapping_term->setMinimum(0);
    txt_tapping_term->setMaximum(TAPPING_TERM_MAX);
    connect(txt_tapping_term, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &TapDanceEntryUI::timing_changed);
    grid->addWidget(new QLabel("单击判定时间(毫秒)"), 4, 0);
    grid->addWidget(txt_tapping_term, 4, 1);

    lbl_keycode =
        new QLabel(QString("使用键值<code>TD(%1)</code>在键位映射中设置此操作.").arg(idx));
    lbl_keycode->setTextFormat(Qt::RichText);

    auto* content = new QVBoxLayout();
    content->addStretch();
    content->addSpacing(10);
    content->addWidget(fitted_grid_widget(grid), 0, Qt::AlignHCenter);
    content->addSpacing(10);
    content->addWidget(lbl_keycode, 0, Qt::AlignHCenter);
    content->addStretch();
    // With the key chooser's tray open the page gets less room than its keys need: it
    // scrolls instead of cutting them off.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(make_scrollable(content));
    // Fills the freshly made inputs from entry_, which load may have set before the page was
    // built.
    show_entry();
}

void TapDanceEntryUI::load(const TapDanceEntry& entry)
{
    entry_ = entry;
    if (built())
        show_entry();
}

void TapDanceEntryUI::show_entry()
{
    // Blocking all five inputs keeps the refill from emitting key_changed or timing_changed, which
    // would write to the keyboard or mark the tab.
    const SignalsBlocked blocked(
        {kc_inputs[0], kc_inputs[1], kc_inputs[2], kc_inputs[3], txt_tapping_term});
    for (int i = 0; i < 4; ++i)
        kc_inputs[i]->set_keycode(entry_[size_t(i)]);
    // The maximum is raised before setValue. Otherwise a stored term of, say, 12000 would be
    // clamped to 10000, and the page would then differ from the keyboard.
    txt_tapping_term->setMaximum(std::max(TAPPING_TERM_MAX, entry_[4]));
    txt_tapping_term->setValue(entry_[4]);
}

TapDanceEntry TapDanceEntryUI::save() const
{
    // A page nobody opened still shows what was loaded into it.
    if (!built())
        return entry_;
    return {kc_inputs[0]->keycode, kc_inputs[1]->keycode, kc_inputs[2]->keycode,
            kc_inputs[3]->keycode, txt_tapping_term->value()};
}

TapDance::TapDance(QWidget* parent) : DynamicEntryEditor("tap_dance_tabs", parent)
{
    btn_save = new QPushButton(QCoreApplication::translate("TapDance", "保存"));
    connect(btn_save, &QPushButton::clicked, this, &TapDance::on_save);
    btn_revert = new QPushButton(QCoreApplication::translate("TapDance", "恢复"));
    connect(btn_revert, &QPushButton::clicked, this, &TapDance::on_revert);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_revert);

    addWidget(tabs);
    addLayout(buttons);
}

int TapDance::entry_count(const Keyboard& keyboard) const
{
    return keyboard.tap_dance_count;
}

void TapDance::rebuild_entries()
{
    // The stored table, not the announced count, bounds the pages: an entry that was
    // never read cannot be shown.
    const int shown = dynamic_entry_pages(
        std::min(keyboard->tap_dance_count, int(keyboard->tap_dance_entries.size())));
    // Each page the factory makes is parented to tabs and wired to this editor when it is created.
    tap_dance_entries = show_entry_pages(tap_dance_entries_available, shown, 0, [this](int idx) {
        auto* page = new TapDanceEntryUI(idx, tabs);
        connect(page, &TapDanceEntryUI::key_changed, this, &TapDance::on_key_changed);
        connect(page, &TapDanceEntryUI::timing_changed, this, &TapDance::on_timing_changed);
        return page;
    });
    // Loading right after the rebuild fills the pages and sets the tab marks and the Save state.
    reload_entries();
}

void TapDance::reload_entries()
{
    for (TapDanceEntryUI* page : tap_dance_entries)
        page->load(keyboard->tap_dance_get(page->idx));
    update_modified_state();
}

void TapDance::update_modified_state()
{
    // Without a live keyboard object there are no current entries to compare against, so the marks
    // and Save keep their state.
    if (!live_keyboard())
        return;
    bool changed = false;
    for (TapDanceEntryUI* page : tap_dance_entries) {
        // For an unbuilt page save() returns the loaded entry, so it differs only if the stored
        // entry changed since loading.
        const bool differs = page->save() != keyboard->tap_dance_get(page->idx);
        // The entry index doubles as the tab index, so page idx sits at tab idx.
        tabs->setTabText(page->idx, QString::number(page->idx) + (differs ? "*" : ""));
        changed = changed || differs;
    }
    btn_save->setEnabled(changed);
}

void TapDance::on_save()
{
    // write_pages is given how to read and how to store one entry. Afterwards the marks are
    // recomputed against what the keyboard object now holds.
    write_pages(
        QCoreApplication::translate("TapDance", "按键复用"), tap_dance_entries,
        [](Keyboard& kb, int x) { return kb.tap_dance_get(x); },
        [](Keyboard& kb, int x, const TapDanceEntry& entry) { kb.tap_dance_set(x, entry); });
    update_modified_state();
}

void TapDance::reload_page(int idx)
{
    // The page shows what the keyboard object holds: an undone, refused or unwritten
    // value is gone; a write that got no answer stays stored.
    if (idx < tap_dance_entries.size())
        tap_dance_entries[idx]->load(keyboard->tap_dance_get(idx));
    update_modified_state();
}

void TapDance::on_revert()
{
    if (!live_keyboard())
        return;
    // The pages come back first, so a keyboard that stopped answering still loses the
    // unwritten edits.
    reload_entries();
    // Then the dynamic data is read from the keyboard again.
    keyboard->reload_dynamic();
}

void TapDance::on_key_changed()
{
    // Key edits go out at once. This save writes every differing page, including tapping-term
    // edits waiting on other pages.
    on_save();
}

void TapDance::on_timing_changed()
{
    update_modified_state();
}
