#include "gui/editor/indicator_configurator.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/lighting/indicators_handler.h"
#include "gui/lighting/lighting_tab.h"

IndicatorConfigurator::IndicatorConfigurator(QWidget* parent) : BasicEditor(parent)
{
    container = make_lighting_grid(this);
    handler = new IndicatorsRGBHandler(container);
    handler->setParent(this);
    connect(handler, &BasicHandler::update, this, &IndicatorConfigurator::update_from_keyboard);
    save_button =
        add_save_button(this, QCoreApplication::translate("IndicatorConfigurator", "保存"));
    connect(save_button, &QPushButton::clicked, this, &IndicatorConfigurator::on_save);
}

bool IndicatorConfigurator::valid()
{
    const Keyboard* kb = lighting_keyboard(device);
    return kb && kb->rgb_indicators == "advanced";
}

void IndicatorConfigurator::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    handler->set_device(device);
    if (valid())
        update_from_keyboard();
}

void IndicatorConfigurator::update_from_keyboard()
{
    refresh_handlers(device, {handler});
}

void IndicatorConfigurator::on_save()
{
    if (Keyboard* kb = lighting_keyboard(device)) {
        handler->flush_pending();
        kb->save_rgb_indicators();
    }
}
