#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "core/protocol/protocol_dynamic.h"
#include "gui/editor/dynamic_entry_editor.h"

class Keyboard;
class KeyWidget;
class TabWidgetWithKeycodes;

// One combo: four input keys and the output key.
class ComboEntryUI : public QWidget {
    Q_OBJECT
public:
    explicit ComboEntryUI(int idx, QWidget* parent = nullptr);

    // Shows the entry without emitting any change.
    void load(const ComboEntry& entry);
    // The entry as shown.
    ComboEntry save() const;

    int idx;
    QList<KeyWidget*> kc_inputs;
    KeyWidget* kc_output;

signals:
    void key_changed();
};

// The combos tab: every change is written at once.
class Combos : public DynamicEntryEditor {
    Q_OBJECT
public:
    explicit Combos(QWidget* parent = nullptr);

    QList<ComboEntryUI*> combo_entries_available;
    QList<ComboEntryUI*> combo_entries;

private:
    int entry_count(const Keyboard& keyboard) const override;
    void rebuild_entries() override;
    void on_key_changed();
};
