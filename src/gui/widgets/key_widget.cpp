/*
 * A one-key chooser built on the keyboard widget. Pressing the key selects it and opens the picker
 * tray with a filter. Codes clicked in the tray come back through on_keycode_changed, while the
 * any-key request goes through on_anykey, which opens a modal AnyKeycodeDialog. Both paths end in
 * set_keycode, which applies the filter, redraws the key and emits changed.
 */
#include "gui/widgets/key_widget.h"

#include <QMouseEvent>

#include "gui/widgets/any_keycode_dialog.h"

namespace {

// The chooser's frame around its key cap, narrower than the keyboard view's.
constexpr int KEY_WIDGET_PADDING = 1;

}  // namespace

KeyWidget::KeyWidget(KeycodeFilter filter, QWidget* parent) : KeyboardWidget({}, parent)
{
    padding = KEY_WIDGET_PADDING;
    set_keycode_filter(filter);
    // One default key at row 0, column 0 is the widget's only key.
    Key key;
    key.row = 0;
    key.col = 0;
    set_keys({key}, {});
    connect(this, &KeyboardWidget::anykey, this, &KeyWidget::on_anykey);
    // Registering draws the current code at once.
    KeycodeDisplay::notify_keymap_override(this);
}

KeyWidget::~KeyWidget()
{
    KeycodeDisplay::unregister_keymap_override(this);
}

void KeyWidget::set_keycode(int code)
{
    // A code the filter rejects leaves keycode unchanged, and nothing is emitted.
    if (code == keycode || !keycode_filter(code))
        return;
    keycode = code;
    refresh_display();
    emit changed();
}

void KeyWidget::set_keycode_filter(KeycodeFilter filter)
{
    // A null filter is stored as keycode_filter_any, so keycode_filter can always be called.
    keycode_filter = filter ? filter : keycode_filter_any;
}

void KeyWidget::on_keycode_changed(int code)
{
    if (active_mask) {
        // With the inner part selected, only codes up to 0xFF count: keycode 0x7E04 and code 0x2C
        // give 0x7E2C.
        if (code > 0xFF)
            return;
        code = (keycode & 0xFF00) | code;
    }
    set_keycode(code);
}

void KeyWidget::on_anykey()
{
    // A second request while a dialog is open is ignored; the QPointer clears itself when the
    // dialog is deleted on close.
    if (!active_key || dialog_)
        return;
    // With the inner part selected, the dialog starts from the low byte only.
    const int initial = active_mask ? (keycode & 0xFF) : keycode;
    auto* dlg = new AnyKeycodeDialog(initial, window());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // finished fires on both accept and reject. A value of -1 is ignored, and other values go
    // through on_keycode_changed, so with the mask active a value above 0xFF is dropped.
    connect(dlg, &QDialog::finished, this, [this, dlg](int result) {
        dialog_ = nullptr;
        if (result == QDialog::Accepted && dlg->value >= 0)
            on_keycode_changed(dlg->value);
    });
    dialog_ = dlg;
    dlg->setModal(true);
    dlg->show();
}

void KeyWidget::deselect()
{
    KeyboardWidget::deselect();
}

void KeyWidget::on_keymap_override()
{
    refresh_display();
}

void KeyWidget::mousePressEvent(QMouseEvent* event)
{
    KeyboardWidget::mousePressEvent(event);
    // The inner part gets the masked filter; an unselected key closes the tray.
    if (active_key)
        TabbedKeycodes::open_tray(this, active_mask ? keycode_filter_masked : keycode_filter);
    else
        TabbedKeycodes::close_tray();
}

void KeyWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that ends a click on the chooser must not reach an enclosing tab
    // widget, which closes the tray on release.
    event->accept();
}

void KeyWidget::refresh_display()
{
    // Nothing is drawn before the key's widget exists.
    if (all_widgets().empty())
        return;
    KeycodeDisplay::display_keycode(*all_widgets().front(), keycode);
    update();
}
