#include "gui/editor/basic_editor.h"

#include <QWidget>

#include "core/device/kelo_device.h"

BasicEditor::BasicEditor(QWidget* parent) : QVBoxLayout(parent) {}

BasicEditor::~BasicEditor() = default;

void BasicEditor::rebuild(std::shared_ptr<KeloDevice> dev)
{
    device = std::move(dev);
}

void BasicEditor::on_container_clicked() {}

void BasicEditor::activate() {}

void BasicEditor::deactivate() {}

void BasicEditor::build_page() {}

bool BasicEditor::page_visible() const
{
    return parentWidget() && parentWidget()->isVisible();
}
