/*
 * Helpers shared by the dynamic-entry tabs: finding a keyboard that speaks the dynamic-entry
 * protocol, capping page counts, blocking signals for a scope, and wrapping a grid in a widget
 * that keeps to its own size.
 */
#include "gui/editor/dynamic_entry_ui.h"

#include <QGridLayout>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

#include "core/commands/constants.h"
#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"

Keyboard* dynamic_entry_keyboard(const std::shared_ptr<KeloDevice>& device)
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    // Null when the device is not a keyboard, has no loaded keyboard, or speaks a protocol older
    // than KELO_PROTOCOL_DYNAMIC.
    if (!kb || !kb->keyboard || kb->keyboard->kelo_protocol < KELO_PROTOCOL_DYNAMIC)
        return nullptr;
    return kb->keyboard.get();
}

int dynamic_entry_pages(int count)
{
    // A negative count gives 0 pages; 200 entries give 128.
    return std::clamp(count, 0, DYNAMIC_ENTRY_PAGES);
}

SignalsBlocked::SignalsBlocked(std::initializer_list<QObject*> objects)
{
    blockers_.reserve(objects.size());
    for (QObject* o : objects)
        blockers_.emplace_back(o);
}

QWidget* fitted_grid_widget(QGridLayout* grid)
{
    auto* w = new QWidget();
    w->setLayout(grid);
    w->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return w;
}
