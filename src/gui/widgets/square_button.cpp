/*
 * A push button whose size hint is a square with a side of font height times a relative scale.
 */
#include "gui/widgets/square_button.h"

#include <QFontMetrics>

#include <cmath>

SquareButton::SquareButton(QWidget* parent) : QPushButton(parent) {}

SquareButton::SquareButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void SquareButton::setRelSize(double scale)
{
    scale_ = scale;
    // Layouts query the size hint again only after updateGeometry.
    updateGeometry();
}

QSize SquareButton::sizeHint() const
{
    // Rounded to the nearest pixel: a font 16 pixels high at scale 1.2 gives 19.2, so a 19x19
    // square.
    const int side = static_cast<int>(std::lround(fontMetrics().height() * scale_));
    return QSize(side, side);
}

void SquareButton::set_button_style_sheet(const QString& style_sheet)
{
    const QString wanted = style_sheet == QLatin1String("QPushButton {}") ? QString() : style_sheet;
    if (wanted != styleSheet())
        setStyleSheet(wanted);
}
