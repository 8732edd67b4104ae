#include "gui/widgets/keyboard_area.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

#include "gui/widgets/keyboard_widget.h"

namespace {

// The shown keys' extent at zoom 1, padding included (what the widget's size is made of).
QSizeF keyboard_extent(const KeyboardWidget* kw)
{
    double right = 0, bottom = 0;
    for (const KeyItem* w : kw->widgets) {
        right = std::max(right, w->bbox.right());
        bottom = std::max(bottom, w->bbox.bottom());
    }
    return {right, bottom};
}

}  // namespace

KeyboardArea::KeyboardArea(KeyboardWidget* keyboard, QWidget* content, QWidget* parent)
    : QScrollArea(parent), keyboard_(keyboard)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The keyboard inside takes the focus; the area around it is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    // While the zoom follows the room the keyboard fits: no scroll bars, whose coming
    // and going would change the room again (only a room below the smallest zoom scrolls).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // The keyboard sits on the page's own background.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->installEventFilter(this);
}

void KeyboardArea::adjust_zoom(double delta)
{
    const double zoom = std::round((keyboard_->get_scale() + delta) * 10) / 10;
    keyboard_->set_scale(std::max(MIN_ZOOM, zoom));
    if (fit_) {
        fit_ = false;
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    updateGeometry();
}

void KeyboardArea::follow_room()
{
    if (fit_)
        return;
    fit_ = true;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    updateGeometry();
}

bool KeyboardArea::fit_to_room()
{
    if (!fit_ || !viewport()->isVisible())
        return false;
    const QSizeF extent = keyboard_extent(keyboard_);
    if (extent.width() <= 0 || extent.height() <= 0)
        return false;
    const QSize room = viewport()->size();
    const int pad = 2 * keyboard_->padding;
    double zoom =
        std::min((room.width() - pad) / extent.width(), (room.height() - pad) / extent.height());
    // A room too small even for the smallest zoom: the keyboard scrolls rather than losing
    // its last rows. The zoom stays at the smallest then, so the bars cannot change it.
    const Qt::ScrollBarPolicy bars =
        zoom < MIN_ZOOM ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != bars) {
        setHorizontalScrollBarPolicy(bars);
        setVerticalScrollBarPolicy(bars);
    }
    // Thousandths, rounded down, so the rounded widget size never exceeds the room.
    zoom = std::clamp(std::floor(zoom * 1000) / 1000, MIN_ZOOM, 1.0);
    if (zoom == keyboard_->get_scale())
        return false;
    keyboard_->set_scale(zoom);
    return true;
}

QSize KeyboardArea::sizeHint() const
{
    const QSizeF extent = keyboard_extent(keyboard_);
    const double scale = fit_ ? 1.0 : keyboard_->get_scale();
    const int pad = 2 * keyboard_->padding;
    return QSize(int(std::ceil(extent.width() * scale)) + pad,
                 int(std::ceil(extent.height() * scale)) + pad);
}

QSize KeyboardArea::minimumSizeHint() const
{
    const int unit = fontMetrics().height();
    return QSize(8 * unit, 5 * unit);
}

bool KeyboardArea::eventFilter(QObject* watched, QEvent* event)
{
    // A page resized while it was hidden fits once it shows.
    const bool room_changed = event->type() == QEvent::Resize || event->type() == QEvent::Show;
    if (watched == viewport() && room_changed && fit_to_room()) {
        keyboard_->update_layout();
        keyboard_->update();
    }
    return QScrollArea::eventFilter(watched, event);
}
