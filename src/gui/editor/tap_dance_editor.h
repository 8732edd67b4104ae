#pragma once

#include <QList>
#include <QWidget>

#include <memory>

#include "core/protocol/protocol_dynamic.h"
#include "gui/editor/dynamic_entry_editor.h"
#include "gui/widgets/lazy_page.h"

class Keyboard;
class KeyWidget;
class QLabel;
class QPushButton;
class QSpinBox;
class TabWidgetWithKeycodes;

// One tap-dance entry: four keys and the tapping term. The inputs are made when the page
// is first shown (or ensure_built() asks); until then the page keeps the loaded entry.
class TapDanceEntryUI : public LazyPage {
    Q_OBJECT
public:
    // The spin box's range; a larger term read from a keyboard widens it for its page,
    // so that showing the entry never changes it.
    static constexpr int TAPPING_TERM_MAX = 10000;

    explicit TapDanceEntryUI(int idx, QWidget* parent = nullptr);

    // Shows the entry without emitting any change.
    void load(const TapDanceEntry& entry);
    // The entry as shown.
    TapDanceEntry save() const;

    int idx;
    // On tap, on hold, on double tap, on tap and hold. Empty or null until built.
    QList<KeyWidget*> kc_inputs;
    QSpinBox* txt_tapping_term = nullptr;
    QLabel* lbl_keycode = nullptr;

signals:
    void key_changed();
    void timing_changed();

protected:
    void build() override;

private:
    void show_entry();

    TapDanceEntry entry_{};
};

// The tap-dance tab: key changes are written at once, tapping-term changes wait for
// Save (or the next key change).
class TapDance : public DynamicEntryEditor {
    Q_OBJECT
public:
    explicit TapDance(QWidget* parent = nullptr);

    // Writes every shown page that differs from the keyboard.
    void on_save();
    // Drops the edits not written yet.
    void on_revert();

    // Every page made so far, by entry; made as keyboards need them and kept.
    QList<TapDanceEntryUI*> tap_dance_entries_available;
    QList<TapDanceEntryUI*> tap_dance_entries;
    QPushButton* btn_save;
    QPushButton* btn_revert;

private:
    int entry_count(const Keyboard& keyboard) const override;
    void rebuild_entries() override;
    void reload_page(int idx) override;
    void reload_entries();
    void update_modified_state();
    void on_key_changed();
    void on_timing_changed();
};
