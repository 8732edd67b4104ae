#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "core/protocol/protocol_key_override_entry.h"
#include "gui/editor/dynamic_entry_editor.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/mask_check_boxes.h"

class Keyboard;
class KeyWidget;
class QCheckBox;
class QVBoxLayout;
class TabWidgetWithKeycodes;

// The six behaviour options of an override, bits 0 to 5 in order; the enable bit is not
// among them.
class OptionsUI : public MaskCheckBoxes {
    Q_OBJECT
public:
    explicit OptionsUI(QWidget* parent = nullptr);
    void load(const KeyOverrideOptions& options);
    // The six options, enabled clear.
    KeyOverrideOptions save() const;
};

// One key override page. Its inputs (some fifty widgets, most of them styled) are made
// when the page is first shown (or ensure_built() asks): the tab keeps 128 pages, and
// building them up front would slow every start and every switch of keyboard for pages
// nobody looks at. Until then the page keeps the loaded entry.
class KeyOverrideEntryUI : public LazyPage {
    Q_OBJECT
public:
    explicit KeyOverrideEntryUI(int idx, QWidget* parent = nullptr);

    // Shows the entry without emitting any change.
    void load(const KeyOverrideEntry& entry);
    // The entry as shown; an empty entry before the first load.
    KeyOverrideEntry save() const;

    int idx;
    // Null until built.
    QCheckBox* enable_chk = nullptr;
    // Box x stands for layer x.
    MaskCheckBoxes* layers = nullptr;
    KeyWidget* trigger_key = nullptr;
    // Modifier masks: box x stands for bit x (left Ctrl, Shift, Alt, GUI, then the
    // right ones).
    MaskCheckBoxes* trigger_mods = nullptr;
    MaskCheckBoxes* negative_mods = nullptr;
    MaskCheckBoxes* suppressed_mods = nullptr;
    KeyWidget* key_replacement = nullptr;
    OptionsUI* options = nullptr;

signals:
    void changed();

protected:
    void build() override;

private:
    void show_entry();

    QVBoxLayout* page_layout;
    KeyOverrideEntry entry_;
};

// The key-override tab: every change is written at once.
class KeyOverride : public DynamicEntryEditor {
    Q_OBJECT
public:
    explicit KeyOverride(QWidget* parent = nullptr);

    // Every page made so far, by entry; made as keyboards need them and kept.
    QList<KeyOverrideEntryUI*> key_override_entries_available;
    QList<KeyOverrideEntryUI*> key_override_entries;

private:
    int entry_count(const Keyboard& keyboard) const override;
    void rebuild_entries() override;
    void reload_page(int idx) override;
    void on_changed();
};
