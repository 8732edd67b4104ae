/*
 * Lays out a lighting page and moves state between the keyboard and the page's handlers.
 * make_lighting_grid and add_save_button build the page. refresh_handlers sends waiting slider
 * steps, reloads the lighting from the keyboard, then calls fill_handlers, which copies the result
 * into every handler with signals blocked.
 */
#include "gui/lighting/lighting_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/lighting/basic_handler.h"
#include "gui/widgets/scrollable.h"

QGridLayout* make_lighting_grid(QVBoxLayout* tab)
{
    auto* holder = new QWidget();
    // The maximum policy keeps the grid at its natural size, so the stretches around it centre it
    // vertically.
    holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(holder);
    auto* content = new QVBoxLayout();
    content->addStretch();
    content->addWidget(holder, 0, Qt::AlignHCenter);
    content->addStretch();
    // In a small window the page scrolls instead of making the window taller than the
    // screen (the indicator page needs some 650 pixels).
    tab->addWidget(make_scrollable(content), 1);
    return grid;
}

QPushButton* add_save_button(QVBoxLayout* tab, const QString& text)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* button = new QPushButton(text);
    button->setObjectName("save");
    row->addWidget(button);
    tab->addLayout(row);
    return button;
}

Keyboard* lighting_keyboard(const std::shared_ptr<KeloDevice>& device)
{
    // A device that is not a KeloKeyboard gives null, and refresh_handlers then does nothing.
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    return kb ? kb->keyboard.get() : nullptr;
}

void refresh_handlers(const std::shared_ptr<KeloDevice>& device,
                      const QList<BasicHandler*>& handlers)
{
    Keyboard* kb = lighting_keyboard(device);
    if (!kb)
        return;
    // Waiting steps go out before reload_rgb, so the reload includes the last drag step instead of
    // the refill moving the slider back.
    for (BasicHandler* h : handlers)
        h->flush_pending();
    kb->reload_rgb();
    fill_handlers(handlers);
}

void fill_handlers(const QList<BasicHandler*>& handlers)
{
    for (BasicHandler* h : handlers)
        h->block_signals();
    // Signals come back on even when a refresh fails half-way.
    struct Unblock {
        const QList<BasicHandler*>& handlers;
        // The destructor also runs during stack unwinding, so an exception thrown by
        // update_from_keyboard still unblocks every handler.
        ~Unblock()
        {
            for (BasicHandler* h : handlers)
                h->unblock_signals();
        }
    } unblock{handlers};
    for (BasicHandler* h : handlers)
        h->update_from_keyboard();
}
