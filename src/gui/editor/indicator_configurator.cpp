/*
 * Builds the lock-indicator editor. The constructor makes the lighting grid and the save button,
 * while the indicator handler is made only with the page. rebuild passes the new device to the
 * handler once the page exists, and refreshes from the keyboard when the device qualifies. Saving
 * pushes the handler's pending edits before asking the keyboard to store them.
 */
#include "gui/editor/indicator_configurator.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/lighting/indicators_handler.h"
#include "gui/lighting/lighting_tab.h"
#include "gui/widgets/lazy_page.h"

IndicatorConfigurator::IndicatorConfigurator(QWidget* parent) : BasicEditor(parent)
{
    container = make_lighting_grid(this);
    save_button =
        add_save_button(this, QCoreApplication::translate("IndicatorConfigurator", "保存"));
    connect(save_button, &QPushButton::clicked, this, &IndicatorConfigurator::on_save);
}

void IndicatorConfigurator::make_page()
{
    handler = new IndicatorsRGBHandler(container);
    // Reparented to the editor, so the handler lives and dies with it rather than with the grid it
    // fills.
    handler->setParent(this);
    connect(handler, &BasicHandler::update, this, &IndicatorConfigurator::update_from_keyboard);
    handler->set_device(device);
    show_added_children(container->parentWidget());
}

void IndicatorConfigurator::fill_page()
{
    fill_handlers({handler});
}

bool IndicatorConfigurator::valid()
{
    const Keyboard* kb = lighting_keyboard(device);
    return kb && !kb->lighting_through_menus() && kb->rgb_indicators == "advanced";
}

void IndicatorConfigurator::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    // Before the page exists there is no handler to give the device to.
    if (ensure_page())
        handler->set_device(device);
    if (valid())
        update_from_keyboard();
}

void IndicatorConfigurator::update_from_keyboard()
{
    QList<BasicHandler*> handlers;
    // The handler is null before the page is built, so the refresh then gets an empty list.
    if (handler)
        handlers << handler;
    refresh_handlers(device, handlers);
}

void IndicatorConfigurator::on_save()
{
    if (Keyboard* kb = lighting_keyboard(device)) {
        // Flushed first, so the save request covers edits the handler still holds.
        if (handler)
            handler->flush_pending();
        kb->save_rgb_indicators();
    }
}
