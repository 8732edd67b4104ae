#pragma once

#include <QString>

#include <memory>

#include "gui/editor/basic_editor.h"
#include "gui/widgets/lazy_page.h"
#include "gui/widgets/tabbed_keycodes.h"

class Keyboard;

// What the tap-dance, combo and key-override tabs do alike: they apply to a keyboard
// with dynamic entries of their kind, keep its keyboard object only while the device
// still holds it, and refill their pages on every valid rebuild.
class DynamicEntryEditor : public BasicEditor {
    Q_OBJECT
public:
    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    Keyboard* keyboard = nullptr;
    // One page per shown entry.
    TabWidgetWithKeycodes* tabs;

protected:
    DynamicEntryEditor(const QString& tabs_name, QWidget* parent);
    // The entries of this tab's kind the keyboard announces.
    virtual int entry_count(const Keyboard& keyboard) const = 0;
    // Shows the pages of the current keyboard's entries.
    virtual void rebuild_entries() = 0;
    // The kept keyboard object while its device still holds it.
    Keyboard* live_keyboard() const;

    // Puts the first `shown` pages of `available` into the tab bar, titled by index +
    // first_title, and returns them. Pages are made (by make(index)) as the first
    // keyboard that needs them comes, then kept for the next ones.
    template <class Page, class Make>
    QList<Page*> show_entry_pages(QList<Page*>& available, int shown, int first_title, Make make)
    {
        remove_all_tabs(tabs);
        while (available.size() < shown) {
            Page* page = make(available.size());
            page->hide();
            available.append(page);
        }
        const QList<Page*> pages = available.mid(0, shown);
        for (Page* page : pages)
            tabs->addTab(page, QString::number(page->idx + first_title));
        return pages;
    }
};
