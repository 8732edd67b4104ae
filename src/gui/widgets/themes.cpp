/*
 * Turns each built-in theme's list of colour strings into a QPalette and installs it together with
 * a Fusion-based proxy style whose focus frame is a solid highlight-coloured line. `themes()`
 * holds the raw lists in menu order. `palettes()` builds the palettes from them once, through
 * `build_palette` and the role table. `set_theme` records the name even when it is not a known
 * theme, so `get_theme` and `mask_light_factor` report what was asked for. It changes the
 * application's palette and style only for a name found in `palettes()`.
 */
#include "gui/widgets/themes.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

QString Theme::theme_;

namespace {
// One palette entry: a colour for one role, either in every colour group or in the single group
// named.
struct RoleSlot {
    QPalette::ColorRole role;
    // Decides whether `group` is used at all. Entries marked for all groups carry `QPalette::All`
    // only as a filler.
    bool all_groups;
    QPalette::ColorGroup group;
};

// The order matters: the group-specific entries come last and win.
const RoleSlot ROLE_SLOTS[18] = {
    {QPalette::Window, true, QPalette::All},
    {QPalette::WindowText, true, QPalette::All},
    {QPalette::Base, true, QPalette::All},
    {QPalette::AlternateBase, true, QPalette::All},
    {QPalette::ToolTipBase, true, QPalette::All},
    {QPalette::ToolTipText, true, QPalette::All},
    {QPalette::Text, true, QPalette::All},
    {QPalette::Button, true, QPalette::All},
    {QPalette::ButtonText, true, QPalette::All},
    {QPalette::BrightText, true, QPalette::All},
    {QPalette::Link, true, QPalette::All},
    {QPalette::Highlight, true, QPalette::All},
    {QPalette::HighlightedText, true, QPalette::All},
    {QPalette::Button, false, QPalette::Active},
    {QPalette::ButtonText, false, QPalette::Disabled},
    {QPalette::WindowText, false, QPalette::Disabled},
    {QPalette::Text, false, QPalette::Disabled},
    {QPalette::Light, false, QPalette::Disabled},
};

// Index i of colors fills `ROLE_SLOTS[i]`. A list shorter than 18 leaves the remaining roles at
// the default palette's colours, and any colours past 18 are ignored.
QPalette build_palette(const QStringList& colors)
{
    QPalette palette;
    for (int i = 0; i < 18 && i < colors.size(); ++i) {
        const RoleSlot& slot = ROLE_SLOTS[i];
        QColor color(colors[i]);
        // A role set for all groups first and then for one group keeps the later colour there. For
        // example, entry 7 sets `Button` everywhere, and entry 13 then overrides it in the
        // `Active` group alone.
        if (slot.all_groups)
            palette.setColor(slot.role, color);
        else
            palette.setColor(slot.group, slot.role, color);
    }
    return palette;
}

// Fusion with a focus frame that can be seen on every theme. Fusion draws its frame in
// the highlight colour at a third of its strength, which vanishes on the dark themes,
// and draws none at all around a focused scroll area (a picker page). Here the frame is
// a solid line in the highlight colour, still drawn only after the keyboard moved the
// focus, as Fusion does.
class FocusFrameStyle : public QProxyStyle {
public:
    // `QProxyStyle` takes ownership of the Fusion style it wraps.
    FocusFrameStyle() : QProxyStyle(QStyleFactory::create("Fusion"))
    {
        // The proxy reports the base style's object name, so code that checks the style by name
        // still sees Fusion's.
        setObjectName(baseStyle()->objectName());
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Every other primitive is left to Fusion unchanged.
        if (element != PE_FrameFocusRect) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Fusion's own focus rectangle is never drawn. A frame is drawn only when the focus
        // arrived by keyboard.
        if (option->state & State_KeyboardFocusChange)
            draw_frame(option->rect, option->palette, painter);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (element == CE_TabBarTabLabel && tab && (tab->state & State_HasFocus)) {
            // Fusion draws a tab's focus frame itself, past this style: the label is drawn
            // without it and the frame goes where Fusion puts it.
            QStyleOptionTab label(*tab);
            // With the focus flag cleared, Fusion draws the label and skips its own frame.
            label.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &label, painter, widget);
            if (tab->state & State_KeyboardFocusChange) {
                // For a frame width of 2, the inset is 3. A tab at (0, 0) sized 100×30 then gets
                // its frame at (4, 3), sized 92×24.
                const int inset = 1 + pixelMetric(PM_DefaultFrameWidth, option, widget);
                const QRect r = tab->rect;
                draw_frame(QRect(r.left() + 1 + inset, r.top() + inset, r.width() - 2 - 2 * inset,
                                 r.height() - 2 * inset),
                           tab->palette, painter);
            }
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        // Both flags are required, so a scroll area focused by the mouse gets no frame.
        const State focused = State_HasFocus | State_KeyboardFocusChange;
        // A list in a popup (a combo box's) has the focus whenever it is open: no frame.
        if (element == CE_ShapedFrame && (option->state & focused) == focused &&
            qobject_cast<const QAbstractScrollArea*>(widget) &&
            widget->window()->windowType() != Qt::Popup)
            draw_frame(option->rect, option->palette, painter);
    }

private:
    static void draw_frame(const QRect& rect, const QPalette& palette, QPainter* painter)
    {
        painter->save();
        // With antialiasing off, the 1-pixel pen stays a sharp single line rather than blending
        // into neighbouring pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(palette.color(QPalette::Highlight));
        painter->setBrush(Qt::NoBrush);
        // An outlined rectangle covers one pixel more than its size in each direction. Shrinking
        // it by one keeps the frame inside `rect`.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        // Restoring the painter state means the caller's pen, brush and hints are unchanged
        // afterwards.
        painter->restore();
    }
};
}  // namespace

const QList<QPair<QString, QStringList>>& Theme::themes()
{
    // Each list gives 18 colours in `ROLE_SLOTS` order. Both `#aarrggbb` and `#rrggbb` forms are
    // accepted by `QColor`.
    static const QList<QPair<QString, QStringList>> list = {
        {"Light",
         {"#ffefebe7", "#ff000000", "#ffffffff", "#fff7f5f3", "#ffffffdc", "#ff000000", "#ff000000",
          "#ffefebe7", "#ff000000", "#ffffffff", "#ff0000ff", "#ff308cc6", "#ffffffff", "#ffefebe7",
          "#ffbebebe", "#ffbebebe", "#ffbebebe", "#ffffffff"}},
        {"Dark",
         {"#353535", "#ffffff", "#232323", "#353535", "#191919", "#ffffff", "#ffffff", "#353535",
          "#ffffff", "#ff0000", "#f7a948", "#bababa", "#232323", "#353535", "#808080", "#808080",
          "#808080", "#353535"}},
        {"Arc",
         {"#353945", "#d3dae3", "#353945", "#404552", "#4B5162", "#d3dae3", "#d3dae3", "#353945",
          "#d3dae3", "#5294e2", "#89b1e0", "#5294e2", "#d3dae3", "#353945", "#d3dae3", "#d3dae3",
          "#d3dae3", "#404552"}},
        {"Nord",
         {"#2e3440", "#eceff4", "#2e3440", "#434c5e", "#4c566a", "#eceff4", "#eceff4", "#2e3440",
          "#eceff4", "#88c0d0", "#88c0d0", "#88c0d0", "#eceff4", "#2e3440", "#eceff4", "#eceff4",
          "#eceff4", "#88c0d0"}},
        {"Olivia",
         {"#181818", "#d9d9d9", "#181818", "#2c2c2c", "#363636", "#d9d9d9", "#d9d9d9", "#181818",
          "#d9d9d9", "#fabcad", "#fabcad", "#fabcad", "#2c2c2c", "#181818", "#d9d9d9", "#d9d9d9",
          "#d9d9d9", "#fabcad"}},
        {"Dracula",
         {"#282a36", "#f8f8f2", "#282a36", "#44475a", "#6272a4", "#f8f8f2", "#f8f8f2", "#282a36",
          "#f8f8f2", "#8be9fd", "#8be9fd", "#8be9fd", "#f8f8f2", "#282a36", "#f8f8f2", "#f8f8f2",
          "#f8f8f2", "#8be9fd"}},
        {"Bliss",
         {"#343434", "#cbc8c9", "#343434", "#3b3b3b", "#424242", "#cbc8c9", "#cbc8c9", "#343434",
          "#cbc8c9", "#f5d1c8", "#f5d1c8", "#f5d1c8", "#424242", "#343434", "#cbc8c9", "#cbc8c9",
          "#cbc8c9", "#f5d1c8"}},
    };
    return list;
}

const QMap<QString, QPalette>& Theme::palettes()
{
    // Built on the first call from `themes()` and kept for the life of the process. Function-local
    // static initialisation is thread-safe in C++11.
    static const QMap<QString, QPalette> map = [] {
        QMap<QString, QPalette> m;
        for (const auto& theme : themes())
            m.insert(theme.first, build_palette(theme.second));
        return m;
    }();
    return map;
}

void Theme::set_theme(const QString& name)
{
    // The name is stored before the lookup, so an unknown name is still what `get_theme` returns.
    theme_ = name;
    const auto& all = palettes();
    auto it = all.find(name);
    if (it == all.end())
        return;
    QApplication::setPalette(it.value());
    // `QApplication` takes ownership of the new style and deletes the previous one. A new proxy is
    // therefore made on every successful call.
    QApplication::setStyle(new FocusFrameStyle());
}

QString Theme::get_theme()
{
    return theme_;
}

int Theme::mask_light_factor()
{
    // Only the exact name "Light" gets the smaller factor. Every other stored name, known or not,
    // gets 150.
    return theme_ == "Light" ? 103 : 150;
}
