#pragma once

#include <QList>
#include <QSignalBlocker>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/app/errors.h"

class KeloDevice;
class Keyboard;
class QGridLayout;
class QWidget;

// What the tap-dance, combo and key-override tabs share.

// The most pages each of the three tabs shows (each made once, when a keyboard first
// needs it); a longer table shows (and writes) only its first entries.
constexpr int DYNAMIC_ENTRY_PAGES = 128;

// The loaded keyboard object of device when it is a keyboard with dynamic entries,
// else null.
Keyboard* dynamic_entry_keyboard(const std::shared_ptr<KeloDevice>& device);

// How many pages a table of count entries shows.
int dynamic_entry_pages(int count);

// Blocks the signals of the given objects while it lives (a page loading an entry must
// not write it back).
class SignalsBlocked {
public:
    explicit SignalsBlocked(std::initializer_list<QObject*> objects);

private:
    std::vector<QSignalBlocker> blockers_;
};

// A widget holding grid that takes no more room than the grid needs.
QWidget* fitted_grid_widget(QGridLayout* grid);

// Runs write, one set operation on entry idx of a dynamic-entry table, and returns the
// status byte of the keyboard's reply to that entry's write request: 0 when the
// keyboard stored it or when nothing was sent.
int dynamic_write_status(Keyboard& keyboard, int set_code, int idx,
                         const std::function<void()>& write);

// Runs write as above. When the keyboard refuses the entry, the stored copy goes back
// to what the keyboard still holds and RuntimeError is raised.
template <class Entry>
void write_dynamic_entry(Keyboard& keyboard, int set_code, int idx, QList<Entry>& stored,
                         const std::function<void()>& write)
{
    const Entry before = stored.at(idx);
    const int status = dynamic_write_status(keyboard, set_code, idx, write);
    if (status == 0)
        return;
    stored[idx] = before;
    throw RuntimeError(QString("the device refused dynamic=%1 entry %2 (status %3)")
                           .arg(set_code)
                           .arg(idx)
                           .arg(status));
}
