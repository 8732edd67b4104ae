/*
 * A layout that keeps its items in a list and arranges them by height-for-width. heightForWidth
 * and setGeometry both run do_layout: the first only measures, the second also places the items.
 * The size hint is only the largest item minimum plus margins, so the parent chooses the width and
 * the height follows from it.
 */
#include "gui/widgets/flowlayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // takeAt detaches each item from the list, and the loop ends when it returns null on the empty
    // list.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return items_.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // value() returns null for an index out of range instead of asserting.
    return items_.value(index, nullptr);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // It asks for no extra space in either direction.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // Measures with a zero-height rect; with apply false no item moves.
    return do_layout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // expandedTo takes the larger value in each dimension: items of 30x20 and 20x40 give 30x40.
    QSize size;
    for (QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    do_layout(rect, true);
}

int FlowLayout::gap(Qt::Orientation orientation) const
{
    // spacing() is -1 when neither the layout nor its parent sets one.
    int space = std::max(0, spacing());
    const QWidget* w = parentWidget();
    const QStyle* style = w ? w->style() : nullptr;
    if (style)
        space += std::max(0, style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                                  orientation, nullptr, w));
    return space;
}

int FlowLayout::do_layout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int space_x = gap(Qt::Horizontal);
    const int space_y = gap(Qt::Vertical);
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    bool line_has_item = false;

    for (QLayoutItem* item : items_) {
        // Hidden items take no place and no gap.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item on a line never wraps, so an item wider than the area overflows instead
        // of starting an empty line.
        if (line_has_item && x + hint.width() > area.x() + area.width()) {
            x = area.x();
            y += line_height + space_y;
            line_height = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        // The gap is added after every item, but the wrap test compares only the next item's width
        // against the edge.
        x += hint.width() + space_x;
        line_height = std::max(line_height, hint.height());
        line_has_item = true;
    }
    return y + line_height - rect.y() + m.bottom();
}
