/*
 * Holds the editor's current device and makes the costly page parts at most once, when the page
 * asks or when a rebuild finds the page on screen.
 */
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

void BasicEditor::build_page()
{
    // build_page fills only for a valid device, while ensure_page leaves the filling to the
    // rebuild that called it.
    if (page_built_)
        return;
    page_built_ = true;
    make_page();
    if (valid())
        fill_page();
}

bool BasicEditor::ensure_page()
{
    if (!page_built_ && page_visible()) {
        page_built_ = true;
        make_page();
    }
    return page_built_;
}

bool BasicEditor::page_visible() const
{
    return parentWidget() && parentWidget()->isVisible();
}
