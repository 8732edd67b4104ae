#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUndoStack>

#include <memory>
#include <tuple>

#include "gui/editor/basic_editor.h"
#include "gui/editor/keyboard_write_command.h"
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
    // The window's per-keyboard undo stack; without one, writes are not undoable.
    QUndoStack* undo_stack = nullptr;

protected:
    DynamicEntryEditor(const QString& tabs_name, QWidget* parent);
    // The entries of this tab's kind the keyboard announces.
    virtual int entry_count(const Keyboard& keyboard) const = 0;
    // Shows the pages of the current keyboard's entries.
    virtual void rebuild_entries() = 0;
    // The kept keyboard object while its device still holds it.
    Keyboard* live_keyboard() const;
    // Shows the stored entry idx on its page again (after an undo or a failed write).
    virtual void reload_page(int idx) = 0;

    // Writes every page whose entry differs from the stored one through set(keyboard, idx,
    // entry), and puts what was written on the undo stack as one step, named kind and the
    // titles of the entries. Undo and redo write the earlier or later entries through the
    // same set, so the unlock gate and the read-back still apply. A failed write shows the
    // stored entry on its page and passes the error on; the entries written before it
    // stay one undoable step.
    template <class Page, class Get, class Set>
    void write_pages(const QString& kind, const QList<Page*>& pages, Get get, Set set)
    {
        Keyboard* kb = live_keyboard();
        if (!kb)
            return;
        using Entry = decltype(get(*kb, 0));
        QList<std::tuple<int, Entry, Entry>> written;
        for (Page* page : pages) {
            const int x = page->idx;
            const Entry before = get(*kb, x);
            const Entry after = page->save();
            if (before == after)
                continue;
            try {
                set(*kb, x, after);
            } catch (...) {
                if (live_keyboard() == kb)
                    reload_page(x);
                push_writes(kind, kb, written, set);
                throw;
            }
            written.append({x, before, after});
        }
        push_writes(kind, kb, written, set);
    }

    // Puts the first `shown` pages of `available` into the tab bar, titled by index +
    // first_title, and returns them. Pages are made (by make(index)) as the first
    // keyboard that needs them comes, then kept for the next ones.
    template <class Page, class Make>
    QList<Page*> show_entry_pages(QList<Page*>& available, int shown, int first_title, Make make)
    {
        remove_all_tabs(tabs);
        first_title_ = first_title;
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

private:
    template <class Entry, class Set>
    void push_writes(const QString& kind, Keyboard* kb,
                     const QList<std::tuple<int, Entry, Entry>>& written, Set set)
    {
        if (!undo_stack || written.isEmpty())
            return;
        QStringList titles;
        for (const auto& w : written)
            titles << QString::number(std::get<0>(w) + first_title_);
        const QString text = kind + " " + titles.join(", ");
        // The command's value picks the side: 0 the entries before, 1 after.
        auto write = [written, set, kb, editor = QPointer<DynamicEntryEditor>(this)](
                         Keyboard& keyboard, qint64 side) {
            struct ShowStored {
                const QList<std::tuple<int, Entry, Entry>>& written;
                Keyboard* kb;
                QPointer<DynamicEntryEditor> editor;
                ~ShowStored()
                {
                    if (editor && editor->live_keyboard() == kb)
                        for (const auto& w : written)
                            editor->reload_page(std::get<0>(w));
                }
            } show{written, kb, editor};
            for (const auto& [x, before, after] : written)
                set(keyboard, x, side ? after : before);
        };
        undo_stack->push(new KeyboardWriteCommand(text, device, kb, write, 0, 1, nullptr));
    }

    // What the first page is titled (tap dance counts from 0, the others from 1).
    int first_title_ = 0;
};
