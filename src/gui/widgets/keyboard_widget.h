#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/kle/kle_serial.h"
#include "gui/widgets/keycode_display.h"

// Which option of a layout-option group a keyboard picture shows. Without one, every
// group shows option 0.
using LayoutChoice = std::function<int(int group)>;

constexpr double KEY_SIZE_RATIO = 3.7;
constexpr double KEY_SPACING_RATIO = 0.2;
constexpr double KEY_ROUNDNESS = 0.08;
constexpr int KEYBOARD_WIDGET_PADDING = 5;
constexpr double KEYBOARD_WIDGET_MASK_HEIGHT = 0.65;
constexpr double KEYBOARD_WIDGET_NONMASK_PADDING = 0.02;
constexpr double SHADOW_SIDE_PADDING = 0.1;
constexpr double SHADOW_TOP_PADDING = 0.05;
constexpr double SHADOW_BOTTOM_PADDING = 0.15;

// Rounds to the nearest integer, halves to the even neighbour.
int round_half_even(double v);

class KeyboardWidget;

// One drawn key: geometry derived from its record, plus what the owner wants shown on
// it. Not a Qt widget; the keyboard widget paints and hit-tests it. The label policy
// fills it through the display-item interface.
class KeyItem : public KeycodeDisplayItem {
public:
    KeyItem(const Key& desc, double unit, double shift_x = 0, double shift_y = 0);
    ~KeyItem() override;
    KeyItem(const KeyItem&) = delete;
    KeyItem& operator=(const KeyItem&) = delete;

    // Recomputes the geometry for a unit (font height in pixels) and a shift; does
    // nothing when neither changed.
    void update_position(double unit, double shift_x = 0, double shift_y = 0);

    // What the label policy shows on the key; the state flags below are set directly.
    // A change repaints just this key in the widget that shows it.
    void set_masked(bool value) override { assign(masked, value); }
    void set_text(const QString& value) override { assign(text, value); }
    void set_mask_text(const QString& value) override { assign(mask_text, value); }
    void set_tooltip(const QString& value) override { tooltip = value; }
    void set_color(const std::optional<QColor>& value) override { assign(color, value); }
    void set_mask_color(const std::optional<QColor>& value) override { assign(mask_color, value); }

    bool is_encoder() const { return encoder_; }

    Key desc;
    bool active = false, on = false, pressed = false, masked = false;
    QString text, mask_text, tooltip;
    std::optional<QColor> color, mask_color;
    double rotation_angle = 0;
    bool has2 = false;

    // Geometry, valid after update_position.
    double unit = -1, pitch = 0, spacing = 0;
    double shift_x = 0, shift_y = 0;
    double rotation_x = 0, rotation_y = 0;  // centre of rotation in pixels
    double corner = 0;
    QRect rect, text_rect, rect2, nonmask_rect, mask_rect;
    // The shapes drawn, worked out at the first paint after a change of unit: a hidden
    // keyboard (another tab's) never needs them.
    const QPainterPath& background_draw_path() const;
    const QPainterPath& foreground_draw_path() const;
    const QPainterPath& extra_draw_path() const;
    // Shifted and rotated, in widget coordinates before zoom.
    QPolygonF polygon, mask_polygon;
    QRectF bbox;  // polygon's bounding rectangle

    // The keyboard widget that paints this item, told about changes; none for a loose item.
    KeyboardWidget* owner = nullptr;
    // Where the last paint of this item may have drawn, in widget pixels; empty when
    // it has to be worked out again.
    QRect paint_rect;

protected:
    enum class Kind { Key, Encoder };
    // Leaves the geometry to the derived class's constructor.
    KeyItem(const Key& desc, Kind kind);
    // Fills the three paths from the geometry; they are a cache of it, hence mutable.
    virtual void calculate_draw_paths() const;
    QPolygonF map_rect(const QRect& r) const;

    mutable QPainterPath background_path_, foreground_path_, extra_path_;

private:
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        repaint();
        field = value;
        paint_rect = QRect();
        repaint();
    }
    void repaint();
    void ensure_draw_paths() const;

    bool encoder_ = false;
    mutable bool paths_valid_ = false;
};

// One direction of an encoder: a circle with an arrowhead.
class EncoderItem : public KeyItem {
public:
    EncoderItem(const Key& desc, double unit, double shift_x = 0, double shift_y = 0);

protected:
    void calculate_draw_paths() const override;
};

// Draws a keyboard from its key records and lets the user pick a key (or the inner part
// of a masked key).
class KeyboardWidget : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardWidget(LayoutChoice layout_choice = {}, QWidget* parent = nullptr);
    ~KeyboardWidget() override;

    void set_keys(const QList<Key>& keys, const QList<Key>& encoders);
    void update_layout();
    void select_next();
    void deselect();
    // Selects item (its inner area when mask) and emits clicked.
    void select(KeyItem* item, bool mask = false);
    // The first key in reading order (top row, leftmost), before any encoder; an
    // encoder only when there is no key.
    KeyItem* first_key() const;
    // The shown item nearest to the selected one in the direction of an arrow key
    // (Qt::Key_Left/Right/Up/Down); none at the edge.
    KeyItem* nearest_toward(int arrow_key) const;
    // (item, inner area) under a widget position; (nullptr, false) for none.
    std::pair<KeyItem*, bool> hit_test(const QPointF& pos) const;

    void set_enabled(bool val) { enabled = val; }
    bool get_enabled() const { return enabled; }
    void set_scale(double s) { scale = s; }
    double get_scale() const { return scale; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // Repaints one item where it is drawn now (a change of its legend or state).
    void update_item(KeyItem* item);
    // The widget pixels an item's paint may touch: key cap, encoder arrow, legends.
    QRect item_rect(KeyItem* item) const;

    // Every item in construction order (keys, then encoders).
    const std::vector<std::unique_ptr<KeyItem>>& all_widgets() const { return items; }

    LayoutChoice layout_choice;
    int padding = KEYBOARD_WIDGET_PADDING;
    QList<KeyItem*> common_widgets, widgets_for_layout;
    // Shown items in selection, drawing and hit-test order.
    QList<KeyItem*> widgets;
    // Minimum size in pixels (named so as not to hide QWidget::width()/height()).
    int min_width = 0, min_height = 0;
    KeyItem* active_key = nullptr;
    bool active_mask = false;
    // Editing owners: a right click asks for a key's menu (key_menu_requested) and keeps
    // the selection, and dragging a key onto another asks to swap them.
    bool key_menus = false;
    // What assistive technology reads for a key; the legend when unset.
    std::function<QString(const KeyItem*)> describe_key;

signals:
    void clicked();
    void deselected();
    void anykey();
    void key_menu_requested(KeyItem* item, const QPoint& global_pos);
    void swap_requested(KeyItem* dragged, KeyItem* target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place_widgets();
    double font_unit() const;
    // Tells assistive technology which key is selected, while the keyboard has the focus.
    void announce_selection();

    std::vector<std::unique_ptr<KeyItem>> items;
    // What the last layout placed where, so that a layout that moved nothing repaints
    // nothing.
    struct Placement {
        const KeyItem* item;
        double unit, shift_x, shift_y;
        bool operator==(const Placement& o) const
        {
            return item == o.item && unit == o.unit && shift_x == o.shift_x && shift_y == o.shift_y;
        }
    };
    std::vector<Placement> placement;
    double placement_scale = 0;
    static constexpr int MAX_ITEM_UPDATES = 24;
    int item_updates_pending = 0;
    bool enabled = true;
    double scale = 1;
    // A left press on a key, and the key a drag from it is over.
    KeyItem* press_key_ = nullptr;
    QPoint press_pos_;
    bool dragging_ = false;
    KeyItem* drop_target_ = nullptr;
};
