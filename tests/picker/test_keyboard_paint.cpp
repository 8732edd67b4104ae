// The keyboard view repaints what changed and draws what is exposed: a legend change
// asks for that key's rectangle only, and a paint of part of the widget gives the same
// pixels there as a full paint, legends running over a neighbour included.
#include <QImage>
#include <QPaintEvent>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "core/kle/kle_serial.h"
#include "gui/widgets/keyboard_widget.h"

namespace {

// A row of five keys and a 2 x 2 one below, one encoder direction beside them.
QList<Key> row_of_keys()
{
    const nlohmann::json kle = nlohmann::json::parse(
        R"([["0,0", "0,1", "0,2", "0,3", "0,4"], [{"w": 2, "h": 2}, "1,0"]])");
    QList<Key> keys = Serial::deserialize(kle).keys;
    return keys;
}

QList<Key> one_encoder()
{
    const nlohmann::json kle = nlohmann::json::parse(R"([[{"x": 6}, "0,0\n\n\n\n\n\n\n\n\ne"]])");
    QList<Key> encoders = Serial::deserialize(kle).keys;
    encoders[0].encoder_idx = 0;
    encoders[0].encoder_dir = 0;
    return encoders;
}

// Records the regions of the paints a widget receives.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QList<QRegion> regions;
};

QImage render(KeyboardWidget& w, const QRegion& region = QRegion())
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    // render() puts the region's top-left corner at the offset given.
    w.render(&img, region.isEmpty() ? QPoint() : region.boundingRect().topLeft(), region);
    return img;
}

}  // namespace

class TestKeyboardPaint : public QObject {
    Q_OBJECT

private slots:
    void legend_change_repaints_that_key_only();
    void partial_paint_matches_full_paint_data();
    void partial_paint_matches_full_paint();
};

void TestKeyboardPaint::legend_change_repaints_that_key_only()
{
    KeyboardWidget w;
    w.set_keys(row_of_keys(), one_encoder());
    w.resize(w.minimumSizeHint());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);
    PaintSpy spy(&w);

    KeyItem* key = w.widgets[2];
    key->set_text("B");
    QTRY_COMPARE(spy.regions.size(), 1);
    const QRect painted = spy.regions.first().boundingRect();
    QVERIFY(painted.contains(w.item_rect(key)));
    QVERIFY(!painted.intersects(w.item_rect(w.widgets[0])));
    QVERIFY(painted.width() < w.width() / 3);

    // Setting the same legend again, or relaying out what did not move, paints nothing.
    spy.regions.clear();
    key->set_text("B");
    w.update_layout();
    QTest::qWait(30);
    QCOMPARE(spy.regions.size(), 0);

    // Moving the selection repaints the two keys it leaves and reaches.
    w.active_key = w.widgets[0];
    w.select_next();
    QTRY_VERIFY(!spy.regions.isEmpty());
    const QRegion sel = spy.regions.last();
    QVERIFY(sel.contains(w.item_rect(w.widgets[0]).center()));
    QVERIFY(sel.contains(w.item_rect(w.widgets[1]).center()));
    QVERIFY(!sel.contains(w.item_rect(w.widgets[3]).center()));

    // A zoom change moves every key: everything is repainted.
    spy.regions.clear();
    w.set_scale(1.5);
    w.update_layout();
    QTRY_VERIFY(!spy.regions.isEmpty());
    QVERIFY(spy.regions.last().boundingRect().contains(QRect(QPoint(0, 0), w.size())));
}

void TestKeyboardPaint::partial_paint_matches_full_paint_data()
{
    QTest::addColumn<int>("exposed");
    QTest::newRow("key beside the long legend") << 1;
    QTest::newRow("key with the long legend") << 0;
    QTest::newRow("masked key") << 3;
    QTest::newRow("big key") << 5;
    QTest::newRow("encoder") << 6;
}

void TestKeyboardPaint::partial_paint_matches_full_paint()
{
    QFETCH(int, exposed);
    KeyboardWidget w;
    w.set_keys(row_of_keys(), one_encoder());
    w.set_scale(1.3);
    w.update_layout();
    w.resize(w.minimumSizeHint());
    // A legend far wider than its key runs over its right neighbour.
    w.widgets[0]->set_text("WWWWWWWWWWWWWWWW");
    w.widgets[3]->set_masked(true);
    w.widgets[3]->set_text("LT 1");
    w.widgets[3]->set_mask_text("A");
    w.active_key = w.widgets[3];
    w.active_mask = true;

    const QImage full = render(w);
    KeyItem* item = w.widgets[exposed];
    // Only the key's cap, not its legend's extent.
    const QRect cap =
        QRectF(item->bbox.topLeft() * w.get_scale(), item->bbox.bottomRight() * w.get_scale())
            .toAlignedRect();
    const QImage part = render(w, QRegion(cap));
    for (int y = cap.top(); y <= cap.bottom(); ++y)
        for (int x = cap.left(); x <= cap.right(); ++x)
            if (full.rect().contains(x, y) && full.pixel(x, y) != part.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
}

QTEST_MAIN(TestKeyboardPaint)
#include "test_keyboard_paint.moc"
