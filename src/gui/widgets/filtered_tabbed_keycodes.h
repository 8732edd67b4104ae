#pragma once

#include <QList>
#include <QTabWidget>

#include <vector>

#include "gui/widgets/keycode_buttons.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/keycode_tab.h"

class KeycodeGroup;

// The twelve tabs of keycodes under one filter.
class FilteredTabbedKeycodes : public QTabWidget, public KeymapOverrideClient {
    Q_OBJECT

public:
    explicit FilteredTabbedKeycodes(QWidget* parent = nullptr,
                                    KeycodeFilter keycode_filter = keycode_filter_any);
    ~FilteredTabbedKeycodes() override;

    KeycodeFilter keycode_filter() const { return keycode_filter_; }
    const QList<Tab*>& all_tabs() const { return tabs_; }
    // The groups behind the tabs in the tab bar, tab by tab, the full list of a tab
    // before the ones beside its pictures: what a search looks through.
    std::vector<const KeycodeGroup*> search_groups() const;

    // Rebuilds the buttons from the current catalogue groups and shows only the tabs
    // that have some; the current tab stays current when it still exists.
    void recreate_keycode_buttons();
    // Called by the label policy when the keyboard language changes.
    void on_keymap_override() override;

signals:
    void keycode_changed(int code);
    void anykey();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_keycode_changed(int code);

    KeycodeFilter keycode_filter_;
    QList<Tab*> tabs_;
};
