/*
 * Models and draws an on-screen keyboard. KeyItem turns a Key description into pixel rectangles,
 * hit-test polygons and lazily built painter paths; EncoderItem draws a round knob with a
 * direction arrowhead instead. KeyboardWidget owns the items, places them, paints them, and turns
 * mouse, keyboard and focus input into selection, drag-to-swap and menu signals. set_keys rebuilds
 * the items and calls update_layout, which runs place_widgets, drops decals, sorts the rest into
 * reading order and repaints only if placements changed. Positions are kept at zoom 1; scale is
 * applied only in painting, in item_rect and in hit_test.
 */
#include "gui/widgets/keyboard_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "gui/widgets/themes.h"

// Examples: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. Every derived pixel value goes through this
// function, so neighbouring keys round alike.
int round_half_even(double v)
{
    // nearbyint follows the default rounding mode, which rounds halves to even.
    return static_cast<int>(std::nearbyint(v));
}

namespace {

// Each of the four values is rounded separately, so the right edge is round(x)+round(w). With
// x=0.5 and w=0.5 that is 0, where round(x+w) would be 1.
QRect rounded_rect(double x, double y, double w, double h)
{
    return QRect(round_half_even(x), round_half_even(y), round_half_even(w), round_half_even(h));
}

QPainterPath rounded_path(const QRect& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    return path;
}

}  // namespace

// has2 marks a key drawn as the union of two rectangles: one whose second size differs or is
// offset. Neither this constructor nor the base computes any geometry; both derived-purpose
// constructors call update_position for that.
KeyItem::KeyItem(const Key& desc, Kind kind) : desc(desc), encoder_(kind == Kind::Encoder)
{
    rotation_angle = desc.rotation_angle;
    has2 = desc.width2 != desc.width || desc.height2 != desc.height || desc.x2 != 0 || desc.y2 != 0;
}

KeyItem::KeyItem(const Key& desc, double unit, double shift_x, double shift_y)
    : KeyItem(desc, Kind::Key)
{
    update_position(unit, shift_x, shift_y);
}

KeyItem::~KeyItem() = default;

// Geometry is built in two stages. Size-dependent rectangles are recomputed only when unit
// changes, while a shift alone only re-maps the polygons. Any change clears paint_rect, so
// item_rect measures again.
void KeyItem::update_position(double new_unit, double new_shift_x, double new_shift_y)
{
    bool unit_changed = new_unit != unit;
    if (!unit_changed && new_shift_x == shift_x && new_shift_y == shift_y)
        return;
    unit = new_unit;
    shift_x = new_shift_x;
    shift_y = new_shift_y;
    paint_rect = QRect();

    if (unit_changed) {
        // A key w units wide spans w pitches minus one spacing, so two adjacent 1-wide keys leave
        // exactly one spacing between them: the first ends at pitch-spacing and the next starts at
        // pitch.
        pitch = unit * (KEY_SIZE_RATIO + KEY_SPACING_RATIO);
        spacing = unit * KEY_SPACING_RATIO;
        rotation_x = pitch * desc.rotation_x;
        rotation_y = pitch * desc.rotation_y;

        // Derived rectangles come from the unrounded values; each is rounded at the end.
        double x = pitch * desc.x, y = pitch * desc.y;
        double w = pitch * desc.width - spacing, h = pitch * desc.height - spacing;
        rect = rounded_rect(x, y, w, h);
        // The legend area is the key moved down by the top shadow and shortened by both shadows,
        // so the text centres on the key's top face.
        text_rect = rounded_rect(x, y + pitch * SHADOW_TOP_PADDING, w,
                                 h - pitch * (SHADOW_BOTTOM_PADDING + SHADOW_TOP_PADDING));
        double x2 = x + pitch * desc.x2, y2 = y + pitch * desc.y2;
        double w2 = pitch * desc.width2 - spacing, h2 = pitch * desc.height2 - spacing;
        rect2 = rounded_rect(x2, y2, w2, h2);
        corner = pitch * KEY_ROUNDNESS;
        // A masked key shows its own legend in this upper band, while the mask sits in mask_rect:
        // the lower KEYBOARD_WIDGET_MASK_HEIGHT share of the height, inset on both sides.
        nonmask_rect = rounded_rect(x, y + pitch * KEYBOARD_WIDGET_NONMASK_PADDING, w,
                                    h * (1 - KEYBOARD_WIDGET_MASK_HEIGHT));
        mask_rect =
            rounded_rect(x + pitch * SHADOW_SIDE_PADDING, y + h * (1 - KEYBOARD_WIDGET_MASK_HEIGHT),
                         w - 2 * pitch * SHADOW_SIDE_PADDING,
                         h * KEYBOARD_WIDGET_MASK_HEIGHT - pitch * SHADOW_BOTTOM_PADDING);
        // The draw paths depend only on these sizes, so they are marked stale and rebuilt on the
        // next draw.
        paths_valid_ = false;
    }

    // polygon and bbox include the shift and the rotation. hit_test uses the polygon, while
    // layout, navigation and accessibility use bbox.
    polygon = map_rect(rect);
    if (has2)
        polygon = polygon.united(map_rect(rect2));
    mask_polygon = map_rect(mask_rect);
    bbox = polygon.boundingRect();
}

void KeyItem::repaint()
{
    if (owner)
        owner->update_item(this);
}

void KeyItem::ensure_draw_paths() const
{
    if (paths_valid_)
        return;
    calculate_draw_paths();
    paths_valid_ = true;
}

const QPainterPath& KeyItem::background_draw_path() const
{
    ensure_draw_paths();
    return background_path_;
}

const QPainterPath& KeyItem::foreground_draw_path() const
{
    ensure_draw_paths();
    return foreground_path_;
}

const QPainterPath& KeyItem::extra_draw_path() const
{
    ensure_draw_paths();
    return extra_path_;
}

// Returns a closed polygon of five points, the first repeated at the end.
QPolygonF KeyItem::map_rect(const QRect& r) const
{
    if (rotation_angle == 0) {
        // Most keys: a shift alone, summed in the order QTransform sums it below (adding a
        // zero changes nothing), so both ways land on exactly the same points.
        const QPointF d(shift_x + rotation_x - rotation_x, shift_y + rotation_y - rotation_y);
        QPolygonF poly;
        poly.reserve(5);
        poly << QPointF(r.topLeft()) + d << QPointF(r.bottomLeft()) + d
             << QPointF(r.bottomRight()) + d << QPointF(r.topRight()) + d;
        poly << poly.first();
        return poly;
    }
    // Same order as the painter: shift, then rotate about the centre of rotation.
    QTransform t;
    t.translate(shift_x, shift_y);
    t.translate(rotation_x, rotation_y);
    t.rotate(rotation_angle);
    t.translate(-rotation_x, -rotation_y);
    QPolygonF poly;
    poly << QPointF(r.topLeft()) << QPointF(r.bottomLeft()) << QPointF(r.bottomRight())
         << QPointF(r.topRight());
    poly = t.map(poly);
    poly << poly.first();
    return poly;
}

// The insets are recomputed from unrounded values, as update_position does, so each inset
// rectangle is rounded only once. The background instead reuses the already rounded rect and
// rect2.
void KeyItem::calculate_draw_paths() const
{
    double side = pitch * SHADOW_SIDE_PADDING, top = pitch * SHADOW_TOP_PADDING,
           bottom = pitch * SHADOW_BOTTOM_PADDING;
    double x = pitch * desc.x, y = pitch * desc.y;
    double w = pitch * desc.width - spacing, h = pitch * desc.height - spacing;
    double x2 = x + pitch * desc.x2, y2 = y + pitch * desc.y2;
    double w2 = pitch * desc.width2 - spacing, h2 = pitch * desc.height2 - spacing;

    background_path_ = rounded_path(rect, corner);
    QRect top_rect = rounded_rect(x + side, y + top, w - 2 * side, h - top - bottom);
    foreground_path_ = rounded_path(top_rect, corner);
    if (has2) {
        background_path_ = background_path_.united(rounded_path(rect2, corner));
        QRect top_rect2 = rounded_rect(x2 + side, y2 + top, w2 - 2 * side, h2 - top - bottom);
        foreground_path_ = foreground_path_.united(rounded_path(top_rect2, corner));
    }
    // Plain keys have no extra path, so paintEvent skips that step for them.
    extra_path_ = QPainterPath();
}

EncoderItem::EncoderItem(const Key& desc, double unit, double shift_x, double shift_y)
    : KeyItem(desc, Kind::Encoder)
{
    update_position(unit, shift_x, shift_y);
}

// Only the first rectangle is used: rect2 plays no part in an encoder's shape.
void EncoderItem::calculate_draw_paths() const
{
    double side = pitch * SHADOW_SIDE_PADDING, top = pitch * SHADOW_TOP_PADDING,
           bottom = pitch * SHADOW_BOTTOM_PADDING;
    double x = pitch * desc.x, y = pitch * desc.y;
    double w = pitch * desc.width - spacing, h = pitch * desc.height - spacing;

    background_path_ = QPainterPath();
    background_path_.addEllipse(QRectF(rect));
    foreground_path_ = QPainterPath();
    foreground_path_.addEllipse(
        QRectF(rounded_rect(x + side, y + top, w - 2 * side, h - top - bottom)));

    // Arrowhead at the middle of the left edge: down for direction 0, up for direction 1.
    double p = rect.height(), d = p / 10;
    // Example: a rect 40 high gives d=4. With direction 0 the points are s, s+(4,-4), s+(0,4),
    // s+(-4,-4), back to s: a head pointing down with its notch at s.
    QPointF s(rect.x(), rect.y() + p / 2);
    // A missing encoder_dir counts as direction 0.
    double dir = desc.encoder_dir.value_or(0) == 0 ? 1 : -1;
    auto pt = [](const QPointF& v) {
        return QPointF(round_half_even(v.x()), round_half_even(v.y()));
    };
    QPolygonF arrow;
    arrow << pt(s) << pt(s + QPointF(d, -d * dir)) << pt(s + QPointF(0, d * dir))
          << pt(s + QPointF(-d, -d * dir)) << pt(s);
    extra_path_ = QPainterPath();
    extra_path_.addPolygon(arrow);
    extra_path_.closeSubpath();
}

KeyboardWidget::KeyboardWidget(LayoutChoice layout_choice, QWidget* parent)
    : QWidget(parent), layout_choice(std::move(layout_choice))
{
    // With tracking on, moves with no button pressed also reach mouseMoveEvent, which passes them
    // to QWidget.
    setMouseTracking(true);
}

KeyboardWidget::~KeyboardWidget() = default;

double KeyboardWidget::font_unit() const
{
    // The key unit is the font's line height in pixels, so the keyboard's size follows the widget
    // font.
    return QFontMetrics(font()).height();
}

void KeyboardWidget::set_keys(const QList<Key>& keys, const QList<Key>& encoders)
{
    // The old items go away with this call; a selection pointing at one of them would
    // dangle, so it is dropped (without a signal: nothing new was chosen).
    active_key = nullptr;
    active_mask = false;
    press_key_ = drop_target_ = nullptr;
    dragging_ = false;
    // The lists hold raw pointers into items, so they are emptied before items destroys the old
    // KeyItems.
    widgets.clear();
    common_widgets.clear();
    widgets_for_layout.clear();
    items.clear();
    items.reserve(keys.size() + encoders.size());

    double unit = font_unit();
    for (const Key& k : keys)
        items.push_back(std::make_unique<KeyItem>(k, unit));
    for (const Key& k : encoders)
        items.push_back(std::make_unique<EncoderItem>(k, unit));
    for (const auto& item : items) {
        item->owner = this;
        // layout_index -1 marks a key that is always shown; every other key is one option of a
        // layout group.
        if (item->desc.layout_index == -1)
            common_widgets.append(item.get());
        else
            widgets_for_layout.append(item.get());
    }
    update_layout();
}

void KeyboardWidget::place_widgets()
{
    double unit = font_unit();
    QList<KeyItem*> shown;

    for (KeyItem* w : common_widgets) {
        // Each relayout first recomputes positions at the default shift, so the corners below and
        // the final padding shift are measured from the same origin every time.
        w->update_position(unit);
        shown.append(w);
    }

    // Top-left corner of every (group, option) variant, to move the chosen variant onto
    // the place of option 0.
    QMap<QPair<int, int>, QPointF> corners;
    for (KeyItem* w : widgets_for_layout) {
        w->update_position(unit);
        QPair<int, int> key(w->desc.layout_index, w->desc.layout_option);
        // The large sentinel stands for no corner yet; the corner becomes the minimum over all
        // items of that variant.
        QPointF c = corners.value(key, QPointF(1000000.0, 1000000.0));
        corners[key] = QPointF(std::min(c.x(), w->bbox.left()), std::min(c.y(), w->bbox.top()));
    }
    for (KeyItem* w : widgets_for_layout) {
        int group = w->desc.layout_index;
        // Without a layout_choice callback, option 0 is shown for every group.
        int choice = layout_choice ? layout_choice(group) : 0;
        if (w->desc.layout_option != choice)
            continue;
        QPointF own = corners.value(qMakePair(group, w->desc.layout_option));
        auto base = corners.constFind(qMakePair(group, 0));
        // A group without option 0 has nowhere to be moved to: it stays where it is.
        if (base != corners.constEnd())
            w->update_position(unit, -(own.x() - base->x()), -(own.y() - base->y()));
        shown.append(w);
    }

    // Decals do not count toward the top-left corner. If only decals are shown, left stays at the
    // sentinel and nothing is moved.
    double left = 1000000.0, top = 1000000.0;
    for (KeyItem* w : shown) {
        if (w->desc.decal)
            continue;
        left = std::min(left, w->bbox.left());
        top = std::min(top, w->bbox.top());
    }
    if (left < 1000000.0) {
        // The shift is added to any variant shift already applied, so the top-left non-decal key
        // lands at (padding, padding). Example: left=12 and padding=5 add -7 to shift_x.
        for (KeyItem* w : shown)
            w->update_position(unit, w->shift_x + padding - left, w->shift_y + padding - top);
    }
    widgets = shown;
}

void KeyboardWidget::update_layout()
{
    place_widgets();
    // Decals are placed but then removed, so they are never painted, hit, navigated or exposed to
    // accessibility.
    widgets.erase(
        std::remove_if(widgets.begin(), widgets.end(), [](KeyItem* w) { return w->desc.decal; }),
        widgets.end());
    // Reading order is by rect, which is in key coordinates before any shift. This order defines
    // select_next, first_key and the accessibility child indices.
    std::stable_sort(widgets.begin(), widgets.end(), [](KeyItem* a, KeyItem* b) {
        if (a->rect.y() != b->rect.y())
            return a->rect.y() < b->rect.y();
        return a->rect.x() < b->rect.x();
    });

    double right = 0, bottom = 0;
    for (KeyItem* w : widgets) {
        right = std::max(right, w->bbox.right());
        bottom = std::max(bottom, w->bbox.bottom());
    }
    // Example: right=400, scale 0.5 and padding 5 give round(200+10)=210.
    min_width = round_half_even(right * scale + 2 * padding);
    min_height = round_half_even(bottom * scale + 2 * padding);

    // A relayout that moved nothing (as after each keymap write) repaints nothing: the
    // items repaint themselves when their legends change.
    std::vector<Placement> now;
    now.reserve(widgets.size());
    for (const KeyItem* w : widgets)
        now.push_back({w, w->unit, w->shift_x, w->shift_y});
    // The placement list records the item pointer, unit and shift of each shown item. Only when it
    // or the scale differs are all cached paint rectangles cleared, hidden items' included, and
    // the widget repainted.
    if (now != placement || scale != placement_scale) {
        placement = std::move(now);
        placement_scale = scale;
        for (const auto& item : items)
            item->paint_rect = QRect();
        update();
    }
    // This runs on every relayout, so parent layouts pick up changed size hints even when nothing
    // was repainted.
    updateGeometry();
}

QSize KeyboardWidget::minimumSizeHint() const
{
    return QSize(min_width, min_height);
}

QSize KeyboardWidget::sizeHint() const
{
    return minimumSizeHint();
}

namespace {

QFont mask_font_of(const QFont& normal_font)
{
    QFont mask_font = normal_font;
    // The mask font keeps the normal font's kind of size at 80%, never below 1. Example: 10pt
    // becomes 8pt, and 9pt becomes round(7.2)=7pt.
    if (normal_font.pointSizeF() > 0)
        mask_font.setPointSize(std::max(1, round_half_even(normal_font.pointSizeF() * 0.8)));
    else
        mask_font.setPixelSize(std::max(1, round_half_even(normal_font.pixelSize() * 0.8)));
    return mask_font;
}

}  // namespace

QRect KeyboardWidget::item_rect(KeyItem* w) const
{
    // A null paint_rect means stale; update_position and update_layout clear it.
    if (!w->paint_rect.isNull())
        return w->paint_rect;
    // Legends are drawn unclipped and may run past the key cap: count their extent too.
    QRectF r = w->background_draw_path().boundingRect();
    r |= w->extra_draw_path().boundingRect();
    const QFont normal_font = font();
    if (w->masked) {
        const QFontMetricsF mask_metrics(mask_font_of(normal_font),
                                         const_cast<KeyboardWidget*>(this));
        r |= mask_metrics.boundingRect(QRectF(w->nonmask_rect), Qt::AlignCenter, w->text);
        r |= QRectF(w->mask_rect);
        const QFontMetricsF metrics(normal_font, const_cast<KeyboardWidget*>(this));
        r |= metrics.boundingRect(QRectF(w->mask_rect), Qt::AlignCenter, w->mask_text);
    } else {
        const QFontMetricsF metrics(normal_font, const_cast<KeyboardWidget*>(this));
        r |= metrics.boundingRect(QRectF(w->text_rect), Qt::AlignCenter, w->text);
    }
    // The painter's transformation for this item, in the same order.
    QTransform t;
    t.scale(scale, scale);
    t.translate(w->shift_x, w->shift_y);
    t.translate(w->rotation_x, w->rotation_y);
    t.rotate(w->rotation_angle);
    t.translate(-w->rotation_x, -w->rotation_y);
    // Room for the focus outline and the antialiased edge.
    w->paint_rect = t.mapRect(r).toAlignedRect().adjusted(-3, -3, 3, 3);
    return w->paint_rect;
}

void KeyboardWidget::update_item(KeyItem* item)
{
    // Hidden widgets schedule nothing; the count is reset at the start of paintEvent.
    if (!item || !isVisible())
        return;
    // Past a handful of keys (a layer switch) one repaint of everything is cheaper than
    // a region made of many small rectangles.
    ++item_updates_pending;
    // Example: if MAX_ITEM_UPDATES were 3, calls 1 to 3 repaint item rectangles, call 4 repaints
    // everything, and calls 5 and later add nothing, since a full repaint is already pending.
    if (item_updates_pending <= MAX_ITEM_UPDATES)
        update(item_rect(item));
    else if (item_updates_pending == MAX_ITEM_UPDATES + 1)
        update();
}

void KeyboardWidget::paintEvent(QPaintEvent* event)
{
    item_updates_pending = 0;
    QPainter qp(this);
    qp.setRenderHint(QPainter::Antialiasing);

    // Colours come from the application palette, not the widget's own palette.
    const QPalette pal = QApplication::palette();
    const QColor button = pal.color(QPalette::Button);
    const QColor highlight = pal.color(QPalette::Highlight);
    const QPen regular_pen(pal.color(QPalette::ButtonText));
    QPen active_pen(highlight);
    active_pen.setWidthF(1.5);
    // With the keyboard focus the selected key says so by a heavier outline.
    QPen focus_pen(highlight);
    focus_pen.setWidthF(3);
    const QPen& selected_pen = hasFocus() ? focus_pen : active_pen;
    const QBrush background_brush(button, Qt::SolidPattern);
    const QBrush foreground_brush(button.lighter(120), Qt::SolidPattern);
    const QBrush mask_brush(button.lighter(Theme::mask_light_factor()), Qt::SolidPattern);
    const QBrush pressed_background(highlight, Qt::SolidPattern);
    const QBrush pressed_foreground(highlight.lighter(120), Qt::SolidPattern);
    const QBrush on_background(highlight.darker(150), Qt::SolidPattern);
    const QBrush on_foreground(highlight.darker(120), Qt::SolidPattern);
    const QPen extra_pen(pal.color(QPalette::ButtonText));
    const QBrush extra_brush(pal.color(QPalette::ButtonText), Qt::SolidPattern);

    const QFont normal_font = qp.font();
    const QFont mask_font = mask_font_of(normal_font);

    // Only the keys that meet the exposed region are drawn; the painter clips to it.
    const QRegion& exposed = event->region();
    // When the exposed area covers the whole widget, the per-item test is skipped, which also
    // avoids computing each item's rectangle.
    const bool everything = exposed.boundingRect().contains(rect());
    for (KeyItem* w : widgets) {
        if (!everything && !exposed.intersects(item_rect(w)))
            continue;
        qp.save();
        // The transform order here must match item_rect and map_rect, or repaint rectangles and
        // hit areas would drift away from what is drawn.
        qp.scale(scale, scale);
        qp.translate(w->shift_x, w->shift_y);
        qp.translate(w->rotation_x, w->rotation_y);
        qp.rotate(w->rotation_angle);
        qp.translate(-w->rotation_x, -w->rotation_y);

        bool selected = w == active_key;
        // Outline priority: the selected key (unless its mask is selected) first, then an active
        // key or the drag's drop target, then none.
        qp.setPen(selected && !active_mask         ? selected_pen
                  : w->active || w == drop_target_ ? active_pen
                                                   : QPen(Qt::NoPen));
        // Fill priority: pressed, then on, then normal.
        qp.setBrush(w->pressed ? pressed_background : w->on ? on_background : background_brush);
        qp.drawPath(w->background_draw_path());

        qp.setPen(Qt::NoPen);
        qp.setBrush(w->pressed ? pressed_foreground : w->on ? on_foreground : foreground_brush);
        qp.drawPath(w->foreground_draw_path());

        if (w->masked) {
            qp.setFont(mask_font);
            qp.setPen(w->color ? QPen(*w->color) : regular_pen);
            qp.drawText(w->nonmask_rect, Qt::AlignCenter, w->text);
            qp.setFont(normal_font);

            // When the mask itself is selected, the outline goes around the mask rather than the
            // whole key.
            qp.setPen(selected && active_mask ? selected_pen : QPen(Qt::NoPen));
            qp.setBrush(mask_brush);
            qp.drawRoundedRect(w->mask_rect, w->corner, w->corner);
            qp.setPen(w->mask_color ? QPen(*w->mask_color) : regular_pen);
            qp.drawText(w->mask_rect, Qt::AlignCenter, w->mask_text);
        } else {
            qp.setPen(w->color ? QPen(*w->color) : regular_pen);
            qp.drawText(w->text_rect, Qt::AlignCenter, w->text);
        }

        if (!w->extra_draw_path().isEmpty()) {
            qp.setPen(extra_pen);
            qp.setBrush(extra_brush);
            qp.drawPath(w->extra_draw_path());
        }
        qp.restore();
    }
}

std::pair<KeyItem*, bool> KeyboardWidget::hit_test(const QPointF& pos) const
{
    if (scale <= 0)
        return {nullptr, false};
    // Points are converted to key coordinates. The first hit in reading order wins, and a masked
    // key's mask polygon is tested before its whole polygon, so the bool reports a mask hit. The
    // scale check prevents division by zero.
    QPointF p = pos / scale;
    for (KeyItem* w : widgets) {
        if (w->masked && w->mask_polygon.containsPoint(p, Qt::OddEvenFill))
            return {w, true};
        if (w->polygon.containsPoint(p, Qt::OddEvenFill))
            return {w, false};
    }
    return {nullptr, false};
}

void KeyboardWidget::mousePressEvent(QMouseEvent* event)
{
    if (!enabled)
        return;
    // The key menu comes with the context-menu event; the selection stays what it was.
    if (key_menus && event->button() == Qt::RightButton)
        return;
    auto [key, mask] = hit_test(event->localPos());
    // Only a left press can start a drag.
    press_key_ = event->button() == Qt::LeftButton ? key : nullptr;
    press_pos_ = event->pos();
    dragging_ = false;
    drop_target_ = nullptr;
    KeyItem* previous = active_key;
    active_key = key;
    active_mask = mask;
    update_item(previous);
    update_item(active_key);
    announce_selection();
    if (active_key)
        emit clicked();
    else
        emit deselected();
}

void KeyboardWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The preceding press has already set the selection, so a double click acts on the key under
    // the pointer.
    if (key_menus && event->button() != Qt::LeftButton)
        return;
    if (active_key)
        emit anykey();
}

void KeyboardWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!enabled || !key_menus || !press_key_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // A drag begins only after the pointer travels startDragDistance in Manhattan distance;
    // shorter moves remain a plain click.
    if (!dragging_ &&
        (event->pos() - press_pos_).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!dragging_) {
        dragging_ = true;
        setCursor(Qt::ClosedHandCursor);
    }
    KeyItem* over = hit_test(event->localPos()).first;
    // Hovering over the dragged key itself never makes it a drop target.
    if (over == press_key_)
        over = nullptr;
    if (over != drop_target_) {
        KeyItem* previous = drop_target_;
        drop_target_ = over;
        update_item(previous);
        update_item(drop_target_);
    }
}

void KeyboardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    KeyItem* dragged = press_key_;
    // A drop counts only after a real drag. The drag state is cleared before the signal, so
    // handlers see no drag in progress; releasing over no key or the same key emits nothing.
    KeyItem* target = dragging_ ? drop_target_ : nullptr;
    if (dragging_)
        unsetCursor();
    press_key_ = drop_target_ = nullptr;
    dragging_ = false;
    if (target) {
        update_item(target);
        emit swap_requested(dragged, target);
    }
    QWidget::mouseReleaseEvent(event);
}

void KeyboardWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!enabled || !key_menus) {
        QWidget::contextMenuEvent(event);
        return;
    }
    if (event->reason() == QContextMenuEvent::Mouse) {
        // With the mouse, the menu is for the key under the pointer, which a right press never
        // selected.
        KeyItem* key = hit_test(event->pos()).first;
        if (key)
            emit key_menu_requested(key, event->globalPos());
        return;
    }
    // From the keyboard: the selected key's menu, below it.
    if (active_key) {
        const QPointF at(active_key->bbox.center().x(), active_key->bbox.bottom());
        // bbox is at zoom 1, so the anchor is scaled before being mapped. Example: centre x 50 and
        // bottom 30 at scale 2 give widget point (100,60).
        emit key_menu_requested(active_key, mapToGlobal((at * scale).toPoint()));
    }
}

void KeyboardWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Only arrows and Enter with no modifier other than keypad are handled; anything else, Tab
    // included, goes on to QWidget.
    if (!enabled || (!arrow && !enter) || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Without a shown selection, any arrow or Enter only selects the first key.
    if (!active_key || !widgets.contains(active_key)) {
        select(first_key());
    } else if (enter) {
        emit anykey();
    } else if (KeyItem* next = nearest_toward(key)) {
        select(next);
    }
}

void KeyboardWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Reached by Tab: a key is selected at once, so the focus is never invisible.
    const bool by_tab =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (enabled && by_tab && !active_key && first_key())
        select(first_key());
    // The repaint swaps the selected key's outline between the active and the focus pen.
    update_item(active_key);
    announce_selection();
}

void KeyboardWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update_item(active_key);
}

void KeyboardWidget::announce_selection()
{
    if (!active_key || !hasFocus() || !QAccessible::isActive())
        return;
    // The child index is the position in widgets, the same index KeyboardAccessible uses for its
    // children.
    const int index = widgets.indexOf(active_key);
    if (index < 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

void KeyboardWidget::resizeEvent(QResizeEvent*)
{
    // A disabled widget keeps its old layout until the next relayout.
    if (isEnabled())
        update_layout();
}

bool KeyboardWidget::event(QEvent* ev)
{
    if (ev->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(ev);
        // The event is always consumed: it either shows the key's tooltip or hides any tooltip.
        KeyItem* key = hit_test(help->pos()).first;
        if (key)
            QToolTip::showText(help->globalPos(), key->tooltip);
        else
            QToolTip::hideText();
        return true;
    }
    if (ev->type() == QEvent::LayoutRequest) {
        // Layout requests are handled here in full and not passed on to QWidget.
        update_layout();
        return true;
    }
    return QWidget::event(ev);
}

void KeyboardWidget::select_next()
{
    if (!active_key || widgets.isEmpty())
        return;
    int idx = widgets.indexOf(active_key);
    KeyItem* previous = active_key;
    // A selection that is no longer shown (another layout variant was chosen) restarts
    // at the first key.
    active_key = idx < 0 ? widgets.first() : widgets[(idx + 1) % widgets.size()];
    active_mask = false;
    // A previous key that is no longer shown is not repainted.
    if (idx >= 0)
        update_item(previous);
    update_item(active_key);
    announce_selection();
    emit clicked();
}

void KeyboardWidget::select(KeyItem* item, bool mask)
{
    // A null item is ignored; selecting the key that is already selected still emits clicked.
    if (!item)
        return;
    KeyItem* previous = active_key;
    active_key = item;
    active_mask = mask;
    if (widgets.contains(previous))
        update_item(previous);
    update_item(active_key);
    announce_selection();
    emit clicked();
}

KeyItem* KeyboardWidget::first_key() const
{
    for (KeyItem* w : widgets) {
        if (!w->is_encoder())
            return w;
    }
    // Encoders are chosen only when nothing else is shown; an empty keyboard gives nullptr.
    return widgets.isEmpty() ? nullptr : widgets.first();
}

KeyItem* KeyboardWidget::nearest_toward(int arrow_key) const
{
    if (!active_key || !widgets.contains(active_key))
        return nullptr;
    const bool horizontal = arrow_key == Qt::Key_Left || arrow_key == Qt::Key_Right;
    const double sign = arrow_key == Qt::Key_Right || arrow_key == Qt::Key_Down ? 1 : -1;
    const QRectF from = active_key->bbox;
    // Along: how far ahead in the arrow's direction; across: how far to the side.
    auto along = [&](const QPointF& d) { return sign * (horizontal ? d.x() : d.y()); };
    auto across = [&](const QPointF& d) { return std::abs(horizontal ? d.y() : d.x()); };
    // Keys straight ahead (overlapping the selected key's row or column) come first, the
    // nearest of them; otherwise the nearest within 45 degrees of the arrow.
    auto in_line = [&](const QRectF& r) {
        const double overlap =
            horizontal ? std::min(r.bottom(), from.bottom()) - std::max(r.top(), from.top())
                       : std::min(r.right(), from.right()) - std::max(r.left(), from.left());
        // More than one pixel of overlap is needed, so keys that merely touch edges do not count
        // as in line.
        return overlap > 1;
    };
    KeyItem* best = nullptr;
    bool best_in_line = false;
    double best_score = 0;
    for (KeyItem* w : widgets) {
        if (w == active_key)
            continue;
        const QPointF d = w->bbox.center() - from.center();
        const double ahead = along(d), side = across(d);
        // Keys less than one pixel ahead, meaning beside or behind, are never candidates.
        if (ahead <= 1)
            continue;
        const bool line = in_line(w->bbox);
        if (!line && side > ahead)
            continue;
        const double score = line ? ahead + side / 4 : ahead + 2 * side;
        // An in-line key always beats an off-line one, whatever the scores. Example for Right from
        // centre (100,50): an in-line key at (160,52) scores 60.5, and an off-line key at (140,80)
        // would score 40+60=100 but loses regardless.
        if (!best || (line && !best_in_line) || (line == best_in_line && score < best_score)) {
            best = w;
            best_in_line = line;
            best_score = score;
        }
    }
    return best;
}

void KeyboardWidget::deselect()
{
    // With no selection there is nothing to clear and no signal.
    if (!active_key)
        return;
    KeyItem* previous = active_key;
    active_key = nullptr;
    active_mask = false;
    update_item(previous);
    emit deselected();
}
