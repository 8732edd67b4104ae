// Times the keyboard widget on a full-size 104-key board: one full paint (into an
// image, as the window system would ask for it), a paint of the region of one key,
// a key change in the shown widget (relabel, repaint and flush, as after a keymap
// write) with the share of the widget it repainted, and one relayout with relabelling
// of every key as the keymap editor does after every write. The full paint is the
// floor the others are compared with.
//
//   bench_paint [repetitions]     (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// Prints the median and the mean of each measurement in milliseconds.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/keycodes/keycodes.h"
#include "core/kle/kle_serial.h"
#include "gui/widgets/keyboard_widget.h"
#include "gui/widgets/keycode_display.h"

namespace {

struct Cap {
    double gap = 0;  // empty space before the key, in units
    double w = 1;
    double h = 1;
};

// A full-size ANSI board, 104 keys, each legend "row,col".
nlohmann::json full_size_kle()
{
    std::vector<std::vector<Cap>> rows = {
        {{0, 1},
         {1, 1},
         {0, 1},
         {0, 1},
         {0, 1},
         {0.5, 1},
         {0, 1},
         {0, 1},
         {0, 1},
         {0.5, 1},
         {0, 1},
         {0, 1},
         {0, 1},
         {0.25, 1},
         {0, 1},
         {0, 1}},
        {},
        {{0, 1.5}},
        {{0, 1.75}},
        {{0, 2.25}},
        {{0, 1.25},
         {0, 1.25},
         {0, 1.25},
         {0, 6.25},
         {0, 1.25},
         {0, 1.25},
         {0, 1.25},
         {0, 1.25},
         {0.25, 1},
         {0, 1},
         {0, 1},
         {0.25, 2},
         {0, 1}},
    };
    for (int i = 0; i < 13; ++i)
        rows[1].push_back({0, 1});
    rows[1].push_back({0, 2});
    for (double g : {0.25, 0.0, 0.0, 0.25, 0.0, 0.0, 0.0})
        rows[1].push_back({g, 1});
    for (int i = 0; i < 12; ++i)
        rows[2].push_back({0, 1});
    rows[2].push_back({0, 1.5});
    for (double g : {0.25, 0.0, 0.0, 0.25, 0.0, 0.0})
        rows[2].push_back({g, 1});
    rows[2].push_back({0, 1, 2});
    for (int i = 0; i < 11; ++i)
        rows[3].push_back({0, 1});
    rows[3].push_back({0, 2.25});
    for (double g : {3.5, 0.0, 0.0})
        rows[3].push_back({g, 1});
    for (int i = 0; i < 10; ++i)
        rows[4].push_back({0, 1});
    rows[4].push_back({0, 2.75});
    rows[4].push_back({1.25, 1});
    for (double g : {1.25, 0.0, 0.0})
        rows[4].push_back({g, 1});
    rows[4].push_back({0, 1, 2});

    nlohmann::json kle = nlohmann::json::array();
    for (size_t r = 0; r < rows.size(); ++r) {
        nlohmann::json row = nlohmann::json::array();
        if (r == 1)
            row.push_back({{"y", 0.25}});
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Cap& cap = rows[r][c];
            nlohmann::json props = nlohmann::json::object();
            if (cap.gap)
                props["x"] = cap.gap;
            if (cap.w != 1)
                props["w"] = cap.w;
            if (cap.h != 1)
                props["h"] = cap.h;
            if (!props.empty())
                row.push_back(props);
            row.push_back(std::to_string(r) + "," + std::to_string(c));
        }
        kle.push_back(row);
    }
    return kle;
}

// Adds up the area of the paints a widget receives.
class PaintArea : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                area += double(r.width()) * r.height();
            ++paints;
        }
        return false;
    }
    double area = 0;
    int paints = 0;
};

struct Stats {
    double median, mean;
};

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
    return {ms[ms.size() / 2], mean};
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QList<Key> keys = Serial::deserialize(full_size_kle()).keys;
    for (Key& k : keys) {
        QStringList rc = k.label(0).split(',');
        k.row = rc.value(0).toInt();
        k.col = rc.value(1).toInt();
    }

    KeyboardWidget widget;
    widget.set_keys(keys, {});
    std::printf("keys shown: %d, size %dx%d\n", int(widget.widgets.size()), widget.min_width,
                widget.min_height);

    // Every key gets a legend; every fifth one is a layer-tap key with an inner part.
    auto relabel = [&] {
        int i = 0;
        for (KeyItem* w : widget.widgets) {
            int basic = 0x04 + (i % 100);
            KeycodeDisplay::display_keycode(*w, i % 5 == 0 ? 0x4100 | basic : basic);
            ++i;
        }
    };
    relabel();
    widget.resize(widget.minimumSizeHint());

    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paint_ms, layout_ms;
    QElapsedTimer t;
    for (int i = 0; i < reps; ++i) {
        image.fill(Qt::transparent);
        t.start();
        widget.render(&image);
        paint_ms.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        widget.update_layout();
        relabel();
        layout_ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // One key's region, as a window system asks for after an overlap goes away.
    KeyItem* middle = widget.widgets[widget.widgets.size() / 2];
    const QRegion one_key(widget.item_rect(middle));
    std::vector<double> region_ms;
    for (int i = 0; i < reps; ++i) {
        t.start();
        widget.render(&image, QPoint(), one_key);
        region_ms.push_back(t.nsecsElapsed() / 1e6);
    }

    // A key change in the shown widget: new legend, repaint and flush.
    widget.show();
    for (int i = 0; i < 5; ++i)
        app.processEvents();
    PaintArea area;
    widget.installEventFilter(&area);
    std::vector<double> change_ms;
    for (int i = 0; i < reps; ++i) {
        t.start();
        KeycodeDisplay::display_keycode(*middle, i % 2 ? 0x04 : 0x05);
        QCoreApplication::sendPostedEvents();
        app.processEvents();
        change_ms.push_back(t.nsecsElapsed() / 1e6);
    }
    const double widget_area = double(widget.width()) * widget.height();

    Stats p = stats(paint_ms), l = stats(layout_ms), g = stats(region_ms), c = stats(change_ms);
    std::printf("full paint of %d keys (floor):  median %.3f ms, mean %.3f ms (%d runs)\n",
                int(widget.widgets.size()), p.median, p.mean, reps);
    std::printf(
        "paint of one key's region:      median %.3f ms, mean %.3f ms (%.2fx the full "
        "paint)\n",
        g.median, g.mean, g.median / p.median);
    std::printf(
        "one key changed, shown widget:  median %.3f ms, mean %.3f ms (%.2fx the full "
        "paint; goal <= 0.5 ms); %d paints covering %.1f%% of the widget each\n",
        c.median, c.mean, c.median / p.median, area.paints,
        area.paints ? 100.0 * area.area / area.paints / widget_area : 0.0);
    std::printf("relayout + relabel of all keys: median %.3f ms, mean %.3f ms\n", l.median, l.mean);
    return 0;
}
