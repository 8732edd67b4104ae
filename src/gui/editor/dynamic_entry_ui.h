#pragma once

#include <QSignalBlocker>

#include <initializer_list>
#include <memory>
#include <vector>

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
