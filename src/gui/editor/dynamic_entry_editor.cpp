/*
 * Keeps the Keyboard of the current device only while the device holds it, so writes never reach a
 * keyboard no longer shown.
 */
#include "gui/editor/dynamic_entry_editor.h"

#include "gui/editor/dynamic_entry_ui.h"
#include "gui/widgets/tabbed_keycodes.h"

DynamicEntryEditor::DynamicEntryEditor(const QString& tabs_name, QWidget* parent)
    : BasicEditor(parent)
{
    tabs = new TabWidgetWithKeycodes();
    tabs->setObjectName(tabs_name);
}

bool DynamicEntryEditor::valid()
{
    Keyboard* kb = dynamic_entry_keyboard(device);
    return kb && entry_count(*kb) > 0;
}

void DynamicEntryEditor::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    // A device without entries clears keyboard, so live_keyboard() returns null and write_pages
    // does nothing.
    if (!valid()) {
        // The widgets stay as they were; nothing reaches a keyboard that is not shown.
        keyboard = nullptr;
        return;
    }
    keyboard = dynamic_entry_keyboard(device);
    rebuild_entries();
}

Keyboard* DynamicEntryEditor::live_keyboard() const
{
    // Returns null once the device resolves to a different keyboard object, or to none.
    return keyboard && dynamic_entry_keyboard(device) == keyboard ? keyboard : nullptr;
}
