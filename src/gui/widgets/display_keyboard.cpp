/*
 * Turns a KLE layout into a grid of keycode buttons, and works out the width of such a picture
 * without making any widgets. The constructor and keycode_picture_width place items the same way.
 * Keys whose first legend matches no catalogue keycode are skipped, and positions and spans are
 * counted in quarter key units. Each row and column gets a minimum size of a quarter of a button
 * side. Widths are cached per picture and side.
 */
#include "gui/widgets/display_keyboard.h"

#include <QGridLayout>
#include <QHash>
#include <QLayoutItem>
#include <QPair>

#include <cmath>

#include "core/keycodes/keycodes.h"
#include "core/kle/kle_serial.h"
#include "gui/widgets/keycode_buttons.h"
#include "gui/widgets/keycode_pictures.h"
#include "gui/widgets/square_button.h"

namespace {

int quarter(double units)
{
    // Key units become grid cells, rounded to the nearest cell: 1.25 units gives 5 cells, 0.5
    // gives 2.
    return static_cast<int>(std::lround(units * 4));
}

}  // namespace

DisplayKeyboard::DisplayKeyboard(const nlohmann::json& kle, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const KleKeyboard layout = Serial::deserialize(kle);
    for (const Key& key : layout.keys) {
        Keycode* entry = Keycode::find_by_qmk_id(key.label(0));
        // An unknown legend leaves an empty spot in the grid instead of a button.
        if (!entry)
            continue;
        SquareButton* btn = make_keycode_button(this, entry);
        btn->setContentsMargins(0, 0, 0, 0);
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const int code = entry->code();
        // The code is captured by value, so each button emits its own code when clicked.
        connect(btn, &QPushButton::clicked, this, [this, code] { emit keycode_changed(code); });
        // A 1-unit key at x = 1.5, y = 0 takes row 0, starting at column 6 and spanning 4 rows and
        // 4 columns.
        grid->addWidget(btn, quarter(key.y), quarter(key.x), quarter(key.height),
                        quarter(key.width));
        buttons_.append(btn);
    }
    // Cells that no key covers would collapse, and with them the gaps between blocks.
    if (!buttons_.isEmpty()) {
        // The cell is a quarter of the first button's hint width, using integer division: a 40 px
        // hint gives 10 px.
        const int cell = buttons_.first()->sizeHint().width() / 4;
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setColumnMinimumWidth(c, cell);
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->setRowMinimumHeight(r, cell);
    }
    // The Maximum policy keeps the picture from growing past its hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

namespace {

// Stands in for a picture button when only the picture's size is wanted: the same
// hints as an expanding square push button, without a widget.
class SquareItem : public QLayoutItem {
public:
    explicit SquareItem(int side) : size_(side, side) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSize() const override { return size_; }
    QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    void setGeometry(const QRect& r) override { geometry_ = r; }
    QRect geometry() const override { return geometry_; }
    bool isEmpty() const override { return false; }

private:
    QSize size_;
    QRect geometry_;
};

}  // namespace

int keycode_picture_width(const QString& picture, int side)
{
    // Filled on the first request for each pair; later calls return the stored width without
    // parsing the layout again.
    static QHash<QPair<QString, int>, int> cache;
    const auto key = qMakePair(picture, side);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();

    // The same grid as DisplayKeyboard builds, with placeholders for the buttons.
    QGridLayout grid;
    grid.setContentsMargins(0, 0, 0, 0);
    grid.setSpacing(0);
    bool any = false;
    // Same skip rule as the constructor, so both grids get the same cells.
    for (const Key& k : Serial::deserialize(keycode_picture(picture)).keys) {
        if (!Keycode::find_by_qmk_id(k.label(0)))
            continue;
        grid.addItem(new SquareItem(side), quarter(k.y), quarter(k.x), quarter(k.height),
                     quarter(k.width));
        any = true;
    }
    if (any) {
        // side / 4 stands in for the constructor's cell width, taken from a real button there.
        for (int c = 0; c < grid.columnCount(); ++c)
            grid.setColumnMinimumWidth(c, side / 4);
        for (int r = 0; r < grid.rowCount(); ++r)
            grid.setRowMinimumHeight(r, side / 4);
    }
    // A picture with no recognised key gets width 0, and that result is cached too.
    const int width = any ? grid.sizeHint().width() : 0;
    cache.insert(key, width);
    return width;
}
