/*
 * A key chooser that takes focus on click and clears itself to keycode 0 when Delete is released
 * on it.
 */
#include "gui/macro/deletable_key_widget.h"

#include <QKeyEvent>

DeletableKeyWidget::DeletableKeyWidget(KeycodeFilter keycode_filter, QWidget* parent)
    : KeyWidget(keycode_filter, parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void DeletableKeyWidget::keyReleaseEvent(QKeyEvent* event)
{
    // It acts on release and ignores auto-repeat, so holding Delete clears the key once.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
        set_keycode(0);
        event->accept();
        return;
    }
    KeyWidget::keyReleaseEvent(event);
}
