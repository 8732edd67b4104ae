/*
 * Shows the keyboard's combos as tab pages of five key choosers each and writes every edit back at
 * once. Combos::rebuild_entries reuses or makes the pages for the shown entries and loads each
 * from the keyboard; a page makes its widgets only when first shown and keeps the loaded entry
 * until then. Any changed key calls on_key_changed, which writes each page that differs from the
 * keyboard through write_pages, and reload_page shows one stored entry again after an undo or a
 * failed write.
 */
#include "gui/editor/combos_editor.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/editor/dynamic_entry_ui.h"
#include "gui/widgets/key_widget.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/scrollable.h"
#include "gui/widgets/tabbed_keycodes.h"

ComboEntryUI::ComboEntryUI(int idx, QWidget* parent) : LazyPage(parent), idx(idx) {}

void ComboEntryUI::build()
{
    auto* grid = new QGridLayout();
    // Rows 0 to 3 hold the input keys, labelled 1 to 4, and row 4 the output; they map to entry
    // positions 0 to 3 and 4.
    for (int row = 0; row < 4; ++row) {
        auto* kc = new KeyWidget();
        connect(kc, &KeyWidget::changed, this, &ComboEntryUI::key_changed);
        grid->addWidget(new QLabel(QString("键值%1").arg(row + 1)), row, 0);
        grid->addWidget(kc, row, 1, Qt::AlignLeft);
        kc_inputs.append(kc);
    }
    kc_output = new KeyWidget();
    connect(kc_output, &KeyWidget::changed, this, &ComboEntryUI::key_changed);
    grid->addWidget(new QLabel("输出键值"), 4, 0);
    grid->addWidget(kc_output, 4, 1, Qt::AlignLeft);

    auto* content = new QVBoxLayout();
    content->addWidget(fitted_grid_widget(grid), 0, Qt::AlignHCenter);
    content->addStretch();
    // With the key chooser's tray open the page gets less room than its keys need: it
    // scrolls instead of cutting them off.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(make_scrollable(content));
    // A page built after a load shows the loaded entry at once.
    show_entry();
}

void ComboEntryUI::load(const ComboEntry& entry)
{
    entry_ = entry;
    if (built())
        show_entry();
}

void ComboEntryUI::show_entry()
{
    // Signals are blocked so showing a loaded entry does not emit key_changed and start a write.
    const SignalsBlocked blocked(
        {kc_inputs[0], kc_inputs[1], kc_inputs[2], kc_inputs[3], kc_output});
    for (int i = 0; i < 4; ++i)
        kc_inputs[i]->set_keycode(entry_[size_t(i)]);
    kc_output->set_keycode(entry_[4]);
}

ComboEntry ComboEntryUI::save() const
{
    // A page nobody opened still shows what was loaded into it.
    if (!built())
        return entry_;
    return {kc_inputs[0]->keycode, kc_inputs[1]->keycode, kc_inputs[2]->keycode,
            kc_inputs[3]->keycode, kc_output->keycode};
}

Combos::Combos(QWidget* parent) : DynamicEntryEditor("combo_tabs", parent)
{
    addWidget(tabs);
}

int Combos::entry_count(const Keyboard& keyboard) const
{
    return keyboard.combo_count;
}

void Combos::rebuild_entries()
{
    // The shown count is limited by both the announced combo count and the entries read; first
    // title 1 makes entry 0 the tab "1".
    const int shown =
        dynamic_entry_pages(std::min(keyboard->combo_count, int(keyboard->combo_entries.size())));
    combo_entries = show_entry_pages(combo_entries_available, shown, 1, [this](int idx) {
        auto* page = new ComboEntryUI(idx, tabs);
        connect(page, &ComboEntryUI::key_changed, this, &Combos::on_key_changed);
        return page;
    });
    // Each rebuild reloads every shown page, reused ones included.
    for (ComboEntryUI* page : combo_entries)
        page->load(keyboard->combo_get(page->idx));
}

void Combos::on_key_changed()
{
    write_pages(
        QCoreApplication::translate("Combos", "组合键"), combo_entries,
        [](Keyboard& kb, int x) { return kb.combo_get(x); },
        [](Keyboard& kb, int x, const ComboEntry& entry) { kb.combo_set(x, entry); });
}

void Combos::reload_page(int idx)
{
    // An index past the shown pages is ignored.
    if (idx < combo_entries.size())
        combo_entries[idx]->load(keyboard->combo_get(idx));
}
