#pragma once

#include <QPointer>

#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/keyboard_widget.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/tabbed_keycodes.h"


// The one-key chooser: a single key cap, drawn like a key of the keyboard view, holding
// one keycode that the user changes through the picker tray or the typed-keycode
// dialog. Every editor but the keymap editor edits keycodes with it.
class KeyWidget : public KeyboardWidget, public KeycodeTrayTarget, public KeymapOverrideClient {
    Q_OBJECT
public:
    explicit KeyWidget(KeycodeFilter keycode_filter = keycode_filter_any,
                       QWidget* parent = nullptr);
    ~KeyWidget() override;

    // Stores an accepted code, redraws and emits changed(); the same code or one the
    // filter rejects changes nothing.
    void set_keycode(int code);
    // nullptr means every code.
    void set_keycode_filter(KeycodeFilter filter);

    // A code clicked in the tray; with the inner part selected it replaces the low byte.
    void on_keycode_changed(int code) override;
    // Opens the typed-keycode dialog for the selected key.
    void on_anykey() override;
    void deselect() override;
    void on_keymap_override() override;

    // The open typed-keycode dialog, if any.
    AnyKeycodeDialog* dialog() const { return dialog_; }

    int keycode = 0;
    KeycodeFilter keycode_filter = keycode_filter_any;

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh_display();

    QPointer<AnyKeycodeDialog> dialog_;
};
