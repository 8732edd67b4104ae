/*
 * Builds the key-override tab. OptionsUI maps six option bits to check boxes. KeyOverrideEntryUI
 * is a page built on first need; until then it keeps its entry in entry_, afterwards it shows that
 * entry with signals blocked and reads the widgets back on save. KeyOverride sizes its page list
 * from the keyboard, loads each page, and writes the pages back through write_pages whenever any
 * page reports a change. reload_page refreshes one page from the keyboard.
 */
#include "gui/editor/key_override_editor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/editor/dynamic_entry_ui.h"
#include "gui/widgets/checkbox_no_padding.h"
#include "gui/widgets/key_widget.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/scrollable.h"
#include "gui/widgets/tabbed_keycodes.h"

namespace {

// The order matters: box x stands for modifier bit x, so left Ctrl is bit 0 and right GUI is bit
// 7.
const QStringList MOD_NAMES = {"LCtrl", "LShift", "LAlt", "LGui",
                               "RCtrl", "RShift", "RAlt", "RGui"};

// Labels "0" to "15", one box per layer bit.
QStringList layer_names()
{
    QStringList names;
    for (int x = 0; x < 16; ++x)
        names << QString::number(x);
    return names;
}

}  // namespace

OptionsUI::OptionsUI(QWidget* parent)
    : MaskCheckBoxes({"触发键按下时激活", "触发修饰键按下时激活", "失效修饰键释放时激活",
                      "任一修饰键按下时激活", "其他键按下时不失效", "键值覆盖失效后,触发键不触发"},
                     1, parent)
{}

void OptionsUI::load(const KeyOverrideOptions& options)
{
    // Only bits 0 to 5 are shown; higher bits are dropped, so 0xC5 loads as 0x05.
    MaskCheckBoxes::load(options.serialize() & 0x3F);
}

KeyOverrideOptions OptionsUI::save() const
{
    // Gives the six option bits only; the page sets enabled from its own check box.
    return KeyOverrideOptions(MaskCheckBoxes::save());
}

KeyOverrideEntryUI::KeyOverrideEntryUI(int idx, QWidget* parent) : LazyPage(parent), idx(idx)
{
    // The layout exists from construction, so build() can later add the scrollable content to it.
    page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
}

void KeyOverrideEntryUI::build()
{
    enable_chk = new QCheckBox();
    layers = new MaskCheckBoxes(layer_names(), 8);
    trigger_key = new KeyWidget();
    trigger_mods = new MaskCheckBoxes(MOD_NAMES, 4);
    negative_mods = new MaskCheckBoxes(MOD_NAMES, 4);
    suppressed_mods = new MaskCheckBoxes(MOD_NAMES, 4);
    key_replacement = new KeyWidget();
    options = new OptionsUI();

    // Every input forwards to changed, and the tab writes on each change.
    connect(enable_chk, &QCheckBox::stateChanged, this, &KeyOverrideEntryUI::changed);
    connect(layers, &MaskCheckBoxes::changed, this, &KeyOverrideEntryUI::changed);
    connect(trigger_key, &KeyWidget::changed, this, &KeyOverrideEntryUI::changed);
    for (MaskCheckBoxes* mods : {trigger_mods, negative_mods, suppressed_mods})
        connect(mods, &MaskCheckBoxes::changed, this, &KeyOverrideEntryUI::changed);
    connect(key_replacement, &KeyWidget::changed, this, &KeyOverrideEntryUI::changed);
    connect(options, &OptionsUI::changed, this, &KeyOverrideEntryUI::changed);

    auto* grid = new QGridLayout();
    const QList<QPair<const char*, QWidget*>> rows = {
        {"启用键值覆盖", enable_chk},  {"键值覆盖有效层", layers},
        {"触发键值", trigger_key},     {"触发修饰键", trigger_mods},
        {"失效修饰键", negative_mods}, {"禁用修饰键", suppressed_mods},
        {"输出键值", key_replacement}, {"选项", options},
    };
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(new QLabel(rows[row].first), row, 0);
        // Key caps keep their own size instead of stretching to the widest input.
        grid->addWidget(rows[row].second, row, 1, Qt::AlignLeft);
    }

    auto* content = new QVBoxLayout();
    content->addWidget(fitted_grid_widget(grid), 0, Qt::AlignHCenter);
    content->addStretch();
    page_layout->addWidget(make_scrollable(content));
    // Shows the entry loaded before the widgets existed.
    show_entry();
}

void KeyOverrideEntryUI::load(const KeyOverrideEntry& entry)
{
    entry_ = entry;
    // Before build the widgets are null, so the entry is only stored; build() shows it later.
    if (built())
        show_entry();
}

void KeyOverrideEntryUI::show_entry()
{
    const KeyOverrideEntry& entry = entry_;
    // Blocked so that filling the widgets emits no changed, which would write the entry straight
    // back to the keyboard.
    const SignalsBlocked blocked({enable_chk, layers, trigger_key, trigger_mods, negative_mods,
                                  suppressed_mods, key_replacement, options});
    enable_chk->setChecked(entry.options.enabled);
    trigger_key->set_keycode(entry.trigger);
    key_replacement->set_keycode(entry.replacement);
    layers->load(entry.layers);
    trigger_mods->load(entry.trigger_mods);
    negative_mods->load(entry.negative_mod_mask);
    suppressed_mods->load(entry.suppressed_mods);
    options->load(entry.options);
}

KeyOverrideEntry KeyOverrideEntryUI::save() const
{
    // A page nobody opened still shows what was loaded into it.
    if (!built())
        return entry_;
    // enabled has its own check box, not one of the option boxes, so it is merged in here.
    KeyOverrideOptions opts = options->save();
    opts.enabled = enable_chk->isChecked();
    return KeyOverrideEntry(trigger_key->keycode, key_replacement->keycode, layers->save(),
                            trigger_mods->save(), negative_mods->save(), suppressed_mods->save(),
                            opts);
}

KeyOverride::KeyOverride(QWidget* parent) : DynamicEntryEditor("key_override_tabs", parent)
{
    addWidget(tabs);
}

int KeyOverride::entry_count(const Keyboard& keyboard) const
{
    return keyboard.key_override_count;
}

void KeyOverride::rebuild_entries()
{
    // Pages cover the smaller of the declared count and the entries actually read, capped at 128:
    // a count of 20 with 16 entries read gives 16 pages.
    const int shown = dynamic_entry_pages(
        std::min(keyboard->key_override_count, int(keyboard->key_override_entries.size())));
    key_override_entries =
        show_entry_pages(key_override_entries_available, shown, 1, [this](int idx) {
            auto* page = new KeyOverrideEntryUI(idx, tabs);
            connect(page, &KeyOverrideEntryUI::changed, this, &KeyOverride::on_changed);
            return page;
        });
    // Each shown page gets the keyboard's current entry; load emits no change, so nothing is
    // written back.
    for (KeyOverrideEntryUI* page : key_override_entries)
        page->load(keyboard->key_override_get(page->idx));
}

void KeyOverride::on_changed()
{
    // write_pages reaches the keyboard's entries only through these two lambdas, by entry index.
    write_pages(
        QCoreApplication::translate("KeyOverride", "键值覆盖"), key_override_entries,
        [](Keyboard& kb, int x) { return kb.key_override_get(x); },
        [](Keyboard& kb, int x, const KeyOverrideEntry& entry) { kb.key_override_set(x, entry); });
}

void KeyOverride::reload_page(int idx)
{
    // An index past the shown pages is ignored: with 16 pages, idx 20 does nothing.
    if (idx < key_override_entries.size())
        key_override_entries[idx]->load(keyboard->key_override_get(idx));
}
