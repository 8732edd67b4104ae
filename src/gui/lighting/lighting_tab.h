#pragma once

// What the lighting and indicator tabs share: their page layout and their refresh.

#include <QList>
#include <QString>

#include <memory>

class BasicHandler;
class KeloDevice;
class Keyboard;
class QGridLayout;
class QPushButton;
class QVBoxLayout;

// The two-column grid of label and control rows, centred horizontally and held in the
// vertical middle of tab, scrolling when the tab is smaller than the grid.
QGridLayout* make_lighting_grid(QVBoxLayout* tab);
// The button row below the grid: a stretch, then the button.
QPushButton* add_save_button(QVBoxLayout* tab, const QString& text);
// The keyboard object of device, or null when it is no loaded keyboard.
Keyboard* lighting_keyboard(const std::shared_ptr<KeloDevice>& device);
// Re-reads the lighting from the keyboard and refills every facility with its signals
// blocked, so nothing is sent back. Slider steps still waiting go out first.
void refresh_handlers(const std::shared_ptr<KeloDevice>& device,
                      const QList<BasicHandler*>& handlers);
// Refills every facility from what the keyboard object holds, with signals blocked,
// reading and sending nothing.
void fill_handlers(const QList<BasicHandler*>& handlers);
