#pragma once

// key_widget.h keeps a guarded pointer to the dialog, which needs the full class.
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/key_widget.h"

// A key chooser inside a macro key list: it takes focus on click, and releasing Delete
// on it sets its keycode to 0, which the list takes as "remove this key".
class DeletableKeyWidget : public KeyWidget {
    Q_OBJECT
public:
    explicit DeletableKeyWidget(KeycodeFilter keycode_filter = keycode_filter_any,
                                QWidget* parent = nullptr);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
};
