/*
 * Builds the lighting tab from six facility handlers that share one grid, keeps them pointed at
 * the current device, and refreshes or saves through them. make_page creates the handlers once the
 * page is built. rebuild then hands every handler the new device and re-reads all values when the
 * keyboard has a lighting facility. Saving first flushes any slider value still waiting and then
 * asks the keyboard to persist its lighting.
 */
#include "gui/editor/rgb_configurator.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/lighting/lighting_handlers.h"
#include "gui/lighting/lighting_tab.h"
#include "gui/widgets/lazy_page.h"

RGBConfigurator::RGBConfigurator(QWidget* parent) : BasicEditor(parent)
{
    container = make_lighting_grid(this);
    save_button = add_save_button(this, QCoreApplication::translate("RGBConfigurator", "保存"));
    connect(save_button, &QPushButton::clicked, this, &RGBConfigurator::on_save);
}

void RGBConfigurator::make_page()
{
    // The order of these appends is the order of the facilities' rows in the grid.
    handlers << new QmkBacklightHandler(container) << new QmkRgblightHandler(container);
    handler_kelorgb = new KeloRGBHandler(container);
    handlers << handler_kelorgb << new ControllerRGBHandler(container)
             << new LogoRGBHandler(container) << new UnderglowRGBHandler(container);
    for (BasicHandler* h : handlers) {
        // Parenting to the editor ties each handler's lifetime to it. set_device then shows or
        // hides that handler's rows for the current device.
        h->setParent(this);
        connect(h, &BasicHandler::update, this, &RGBConfigurator::update_from_keyboard);
        h->set_device(device);
    }
    show_added_children(container->parentWidget());
}

void RGBConfigurator::fill_page()
{
    fill_handlers(handlers);
}

bool RGBConfigurator::valid()
{
    const Keyboard* kb = lighting_keyboard(device);
    return kb && !kb->lighting_through_menus() &&
           (kb->lighting_qmk_rgblight || kb->lighting_qmk_backlight || kb->lighting_kelorgb ||
            kb->underglow_rgb_matrix == "advanced" || kb->rgb_matrix_control == "advanced");
}

void RGBConfigurator::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    // Before the page exists, handlers is empty and the loop below does nothing.
    ensure_page();
    for (BasicHandler* h : handlers)
        h->set_device(device);
    if (valid())
        update_from_keyboard();
}

void RGBConfigurator::update_from_keyboard()
{
    refresh_handlers(device, handlers);
}

void RGBConfigurator::on_save()
{
    if (Keyboard* kb = lighting_keyboard(device)) {
        // A slider step still waiting goes out first, so the save keeps it.
        for (BasicHandler* h : handlers)
            h->flush_pending();
        kb->save_rgb();
    }
}
