#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "core/protocol/protocol_dynamic.h"
#include "gui/editor/dynamic_entry_editor.h"
#include "gui/widgets/lazy_page.h"

class Keyboard;
class KeyWidget;
class TabWidgetWithKeycodes;

// One combo: four input keys and the output key. The inputs are made when the page is
// first shown (or ensure_built() asks); until then the page keeps the loaded entry.
class ComboEntryUI : public LazyPage {
    Q_OBJECT
public:
    explicit ComboEntryUI(int idx, QWidget* parent = nullptr);

    // Shows the entry without emitting any change.
    void load(const ComboEntry& entry);
    // The entry as shown.
    ComboEntry save() const;

    int idx;
    // Empty or null until built.
    QList<KeyWidget*> kc_inputs;
    KeyWidget* kc_output = nullptr;

signals:
    void key_changed();

protected:
    void build() override;

private:
    void show_entry();

    ComboEntry entry_{};
};

// The combos tab: every change is written at once.
class Combos : public DynamicEntryEditor {
    Q_OBJECT
public:
    explicit Combos(QWidget* parent = nullptr);

    // Every page made so far, by entry; made as keyboards need them and kept.
    QList<ComboEntryUI*> combo_entries_available;
    QList<ComboEntryUI*> combo_entries;

private:
    int entry_count(const Keyboard& keyboard) const override;
    void rebuild_entries() override;
    void reload_page(int idx) override;
    void on_key_changed();
};
