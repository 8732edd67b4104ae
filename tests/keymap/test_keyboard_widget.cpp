/*
 * Checks how KeyboardWidget turns Key descriptions in key units into KeyItem and EncoderItem
 * drawing items. It covers pixel geometry at a given unit size, outlines for rotated, unrotated
 * and two-rectangle keys, and hit testing that tells a masked key's inner part from its outer
 * part. It also covers swapping in the chosen layout option, leaving decals out, selection order,
 * and the clicked, deselected and anykey signals. The helpers build keys in key units and look up
 * items by their unit position. Tests that send mouse events first resize the widget to
 * minimumSizeHint so the clicked points fall inside it.
 */
#include <QtTest>

#include "core/kle/kle_serial.h"
#include "gui/editor/layout_editor.h"
#include "gui/widgets/keyboard_widget.h"

namespace {

// Gives the second size the same values as the first. Tests that need a distinct second rectangle
// override x2, width2 and height2 afterwards.
Key key_at(double x, double y, double w = 1, double h = 1)
{
    Key k;
    k.x = x;
    k.y = y;
    k.width = k.width2 = w;
    k.height = k.height2 = h;
    return k;
}

// group becomes layout_index and option becomes layout_option, the pair the widget matches against
// the layout choice.
Key option_key(double x, double y, int group, int option)
{
    Key k = key_at(x, y);
    k.layout_index = group;
    k.layout_option = option;
    return k;
}

// Searches all_widgets rather than widgets, so items of options that are not shown are also found.
// The option test relies on this. Positions are compared with exact double equality, which works
// because the tests pass the same literals.
KeyItem* item_at(KeyboardWidget& kw, double x, double y)
{
    for (const auto& w : kw.all_widgets())
        if (w->desc.x == x && w->desc.y == y)
            return w.get();
    return nullptr;
}

// A point of the drawing in widget coordinates (zoom applied).
QPoint on_screen(const KeyboardWidget& kw, const QPointF& p)
{
    return (p * kw.get_scale()).toPoint();
}

}  // namespace

class TestKeyboardWidget : public QObject {
    Q_OBJECT

private slots:
    void rounding_data();
    void rounding();
    void geometry_at_16_pixels();
    void second_rectangle_and_encoder_paths();
    void rotated_key_is_hit_on_its_rotated_outline();
    void unrotated_outline_matches_the_painter_transform();
    void masked_key_splits_into_inner_and_outer_part();
    void chosen_option_is_drawn_where_option_0_is();
    void decals_take_no_part();
    void selection_order_and_wrap();
    void double_click_asks_for_any_keycode();
};

// Ties go to the even neighbour. 58.5 goes down to 58, 19.5 goes up to 20, and -0.5 goes to 0.
void TestKeyboardWidget::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("below half") << 59.2 << 59;
    QTest::newRow("above half") << 62.6 << 63;
    QTest::newRow("half to even, down") << 58.5 << 58;
    QTest::newRow("half to even, up") << 19.5 << 20;
    QTest::newRow("negative half") << -0.5 << 0;
}

void TestKeyboardWidget::rounding()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(round_half_even(value), rounded);
}

// At unit 16 the pitch is 62.4, which is 3.9 × 16 and matches the pitch of 39 at unit 10 below.
// The inline comments list the unrounded values the expected rectangles come from.
void TestKeyboardWidget::geometry_at_16_pixels()
{
    KeyItem first(key_at(0, 0), 16);
    QCOMPARE(first.pitch, 62.4);
    QCOMPARE(first.rect, QRect(0, 0, 59, 59));
    QCOMPARE(first.text_rect, QRect(0, 3, 59, 47));     // 3.12, 46.72
    QCOMPARE(first.mask_rect, QRect(6, 21, 47, 29));    // 6.24, 20.72, 46.72, 29.12
    QCOMPARE(first.nonmask_rect, QRect(0, 1, 59, 21));  // 1.248, 20.72

    KeyItem next(key_at(1, 0), 16);
    // 1 × 62.4 = 62.4, which rounds to 62.
    QCOMPARE(next.rect.x(), 62);

    // At unit 10 the pitch is 39: a key at 1.5 units starts at 58.5, which goes to 58.
    KeyItem half(key_at(1.5, 0), 10);
    QCOMPARE(half.rect.x(), 58);

    // The outline's bottom-right corner is the last pixel inside the key.
    QCOMPARE(first.polygon.boundingRect(), QRectF(0, 0, 58, 58));
}

void TestKeyboardWidget::second_rectangle_and_encoder_paths()
{
    // ISO Enter: 1.25 x 2 with a 1.5 x 1 part sticking out to the left at the top.
    Key iso = key_at(0.25, 0, 1.25, 2);
    // x2 is relative to the key, so the second rectangle starts at 0.25 - 0.25 = 0 units.
    iso.x2 = -0.25;
    iso.width2 = 1.5;
    iso.height2 = 1;
    KeyItem enter(iso, 16);
    QVERIFY(enter.has2);
    QCOMPARE(enter.rect2, QRect(0, 0, 90, 59));  // 15.6 - 15.6, 93.6 - 3.2
    // x = 5 lies left of the main rectangle, which starts at 0.25 × 62.4 = 15.6. So the point is
    // inside only through the top part (y below 59). At y = 90 nothing covers it.
    QVERIFY(enter.polygon.containsPoint(QPointF(5, 30), Qt::OddEvenFill));
    QVERIFY(!enter.polygon.containsPoint(QPointF(5, 90), Qt::OddEvenFill));
    QVERIFY(enter.background_draw_path().contains(QPointF(5, 30)));

    Key e = key_at(0, 0);
    e.encoder_idx = 0;
    e.encoder_dir = 0;
    // The same key description gives both directions. Only encoder_dir differs.
    EncoderItem cw(e, 16);
    e.encoder_dir = 1;
    EncoderItem ccw(e, 16);
    QVERIFY(cw.is_encoder());
    // The arrowhead sits on the middle of the left edge, pointing down or up.
    QCOMPARE(cw.extra_draw_path().boundingRect(), QRectF(-6, 24, 12, 11));
    QCOMPARE(ccw.extra_draw_path().boundingRect(), QRectF(-6, 24, 12, 11));
    // Both arrows share the box from y 24 to 35. The point at y 25 lies in the counter-clockwise
    // arrow but not the clockwise one.
    QVERIFY(cw.extra_draw_path().contains(QPointF(0, 33)));
    QVERIFY(ccw.extra_draw_path().contains(QPointF(0, 25)));
    QVERIFY(!cw.extra_draw_path().contains(QPointF(0, 25)));
    // Corners of the square are outside the circle.
    QVERIFY(!cw.background_draw_path().contains(QPointF(1, 1)));
}

void TestKeyboardWidget::unrotated_outline_matches_the_painter_transform()
{
    // Keys without rotation take a short way to their outline; it must land on exactly
    // the points the painter's transform gives, or hit tests and paints part ways.
    QRandomGenerator rng(20261217);
    const auto pick = [&rng](double lo, double hi) {
        return lo + rng.generateDouble() * (hi - lo);
    };
    for (int i = 0; i < 500; ++i) {
        Key k = key_at(pick(0, 20), pick(0, 6), pick(0.25, 3), pick(0.25, 2));
        // A rotation centre without an angle, as definitions often leave it; some zero.
        k.rotation_x = rng.bounded(3) == 0 ? 0 : pick(-4, 20);
        k.rotation_y = rng.bounded(3) == 0 ? 0 : pick(-4, 6);
        const double shift_x = rng.bounded(3) == 0 ? 0 : pick(-40, 40);
        const double shift_y = rng.bounded(3) == 0 ? 0 : pick(-40, 40);
        // The last two arguments are the item's shift in pixels. They go into the transform below
        // first.
        KeyItem item(k, pick(8, 24), shift_x, shift_y);

        // Rebuilds the painter's transform with angle 0. Translating to the rotation centre and
        // back can change the last bits of a coordinate, so the expected points need not equal a
        // plain shift of rect.
        QTransform t;
        t.translate(shift_x, shift_y);
        t.translate(item.rotation_x, item.rotation_y);
        t.rotate(0);
        t.translate(-item.rotation_x, -item.rotation_y);
        const QRect r = item.rect;
        QPolygonF expected;
        expected << QPointF(r.topLeft()) << QPointF(r.bottomLeft()) << QPointF(r.bottomRight())
                 << QPointF(r.topRight());
        expected = t.map(expected);
        // Closes the polygon, so both sides hold five points.
        expected << expected.first();

        QCOMPARE(item.polygon.size(), expected.size());
        for (int p = 0; p < expected.size(); ++p) {
            // Compares with != instead of QCOMPARE's fuzzy double check, so a difference in the
            // last bit fails. The message prints 17 significant digits so the two doubles show in
            // full.
            if (item.polygon[p].x() != expected[p].x() || item.polygon[p].y() != expected[p].y())
                QFAIL(qPrintable(QString("round %1, point %2: (%3, %4) against (%5, %6)")
                                     .arg(i)
                                     .arg(p)
                                     .arg(item.polygon[p].x(), 0, 'g', 17)
                                     .arg(item.polygon[p].y(), 0, 'g', 17)
                                     .arg(expected[p].x(), 0, 'g', 17)
                                     .arg(expected[p].y(), 0, 'g', 17)));
        }
    }
}

void TestKeyboardWidget::rotated_key_is_hit_on_its_rotated_outline()
{
    KeyboardWidget kw;
    Key rotated = key_at(0, 0);
    rotated.rotation_angle = 90;  // about its own top-left corner
    kw.set_keys({rotated, key_at(2, 0)}, {});
    // Without this resize the widget may be too small to contain the clicked points.
    kw.resize(kw.minimumSizeHint());
    KeyItem* r = item_at(kw, 0, 0);
    QVERIFY(r);

    // Clockwise by 90 degrees: the key now lies to the left of its corner; the margin
    // shift brings that to the padding.
    QCOMPARE(r->bbox.left(), double(kw.padding));
    // The key as it would lie without rotation, in widget coordinates. Its centre must fall
    // outside the rotated bbox for the second hit test to mean anything.
    QRectF unrotated = QRectF(r->rect).translated(r->shift_x, r->shift_y);
    QVERIFY(!r->bbox.contains(unrotated.center()));

    // hit_test takes widget coordinates, so drawing points are multiplied by the zoom.
    // update_layout runs after each set_scale.
    for (double zoom : {1.0, 2.0}) {
        kw.set_scale(zoom);
        kw.update_layout();
        QCOMPARE(kw.hit_test(r->bbox.center() * zoom).first, r);
        QCOMPARE(kw.hit_test(unrotated.center() * zoom).first, nullptr);
    }

    QSignalSpy clicked(&kw, &KeyboardWidget::clicked);
    QTest::mouseClick(&kw, Qt::LeftButton, {}, on_screen(kw, r->bbox.center()));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(kw.active_key, r);
}

void TestKeyboardWidget::masked_key_splits_into_inner_and_outer_part()
{
    KeyboardWidget kw;
    kw.set_keys({key_at(0, 0), key_at(1, 0)}, {});
    kw.resize(kw.minimumSizeHint());
    KeyItem* k = item_at(kw, 0, 0);
    // Set directly on the laid-out item, so no other test data is needed.
    k->masked = true;
    QPointF shift(k->shift_x, k->shift_y);

    QSignalSpy clicked(&kw, &KeyboardWidget::clicked);
    QSignalSpy deselected(&kw, &KeyboardWidget::deselected);
    QTest::mouseClick(&kw, Qt::LeftButton, {},
                      on_screen(kw, QRectF(k->mask_rect).center() + shift));
    QCOMPARE(kw.active_key, k);
    QVERIFY(kw.active_mask);
    QTest::mouseClick(&kw, Qt::LeftButton, {},
                      on_screen(kw, QRectF(k->nonmask_rect).center() + shift));
    QCOMPARE(kw.active_key, k);
    QVERIFY(!kw.active_mask);
    QCOMPARE(clicked.count(), 2);

    // The same spot of an unmasked key is the whole key.
    KeyItem* plain = item_at(kw, 1, 0);
    // hit_test returns the item together with whether the point is in its inner part. An unmasked
    // key gives false even on its mask_rect.
    QCOMPARE(
        kw.hit_test(QRectF(plain->mask_rect).center() + QPointF(plain->shift_x, plain->shift_y)),
        std::make_pair(plain, false));

    // Outside every key: the selection is cleared.
    QTest::mouseClick(&kw, Qt::LeftButton, {}, QPoint(kw.min_width - 1, kw.min_height - 1));
    QCOMPARE(kw.active_key, nullptr);
    QCOMPARE(deselected.count(), 1);

    // A widget that is not interactive ignores presses.
    kw.set_enabled(false);
    QTest::mouseClick(&kw, Qt::LeftButton, {},
                      on_screen(kw, QRectF(k->mask_rect).center() + shift));
    QCOMPARE(kw.active_key, nullptr);
}

void TestKeyboardWidget::chosen_option_is_drawn_where_option_0_is()
{
    QWidget host;
    auto* editor = new LayoutEditor();
    host.setLayout(editor);
    // The first label is group 0, a two-way choice. The nested list is group 1, with options A, B
    // and C.
    editor->set_labels(nlohmann::json::parse(R"(["Split", ["Bottom", "A", "B", "C"]])"));

    // The widget reads the chosen options through this layout choice.
    KeyboardWidget kw(editor->layout_choice());
    // Group 0: option 0 is one key at (1, 0); option 1 is two keys 4 units below.
    // Group 1 option 2 sits to the right, with option 0 at (0, 1).
    kw.set_keys({key_at(0, 0), option_key(1, 0, 0, 0), option_key(1, 4, 0, 1),
                 option_key(2, 4, 0, 1), option_key(0, 1, 1, 0), option_key(5, 6, 1, 2)},
                {});
    // Three items: (0, 0) and option 0 of each group.
    QCOMPARE(kw.widgets.size(), 3);
    int height0 = kw.min_height;
    QRectF place0 = item_at(kw, 1, 0)->bbox;
    QRectF place1_0 = item_at(kw, 0, 1)->bbox;

    // With group 0 on option 1 and group 1 on option 2, there are (0, 0), the two keys of option
    // 1, and the one key of option 2.
    editor->get_choices()[0]->change(1);
    editor->get_choices()[1]->change(2);
    kw.update_layout();
    QCOMPARE(kw.widgets.size(), 4);
    QVERIFY(!kw.widgets.contains(item_at(kw, 1, 0)));
    // The chosen option is moved by the distance between its first key and option 0's place. Its
    // second key keeps its 1-unit offset to the right.
    QCOMPARE(item_at(kw, 1, 4)->bbox, place0);
    QCOMPARE(item_at(kw, 2, 4)->bbox,
             place0.translated(item_at(kw, 2, 4)->rect.x() - item_at(kw, 1, 4)->rect.x(), 0));
    QCOMPARE(item_at(kw, 5, 6)->bbox, place1_0);
    // The lower options are drawn in option 0's place, so the height does not grow.
    QCOMPARE(kw.min_height, height0);

    // No layout editor: option 0 of every group.
    KeyboardWidget plain;
    plain.set_keys({option_key(1, 0, 0, 0), option_key(1, 4, 0, 1)}, {});
    QCOMPARE(plain.widgets.size(), 1);
    QCOMPARE(plain.widgets[0]->desc.y, 0.0);
}

void TestKeyboardWidget::decals_take_no_part()
{
    // without passes a null layout choice explicitly.
    KeyboardWidget with, without(nullptr);
    Key far = key_at(10, 10), before = key_at(-3, -3);
    far.decal = before.decal = true;
    with.set_keys({before, key_at(0, 0), key_at(1, 0), far}, {});
    without.set_keys({key_at(0, 0), key_at(1, 0)}, {});
    QCOMPARE(with.widgets.size(), 2);
    // The decal at (-3, -3) would otherwise move every key, and the one at (10, 10) would enlarge
    // the size.
    QCOMPARE(with.minimumSizeHint(), without.minimumSizeHint());
    QCOMPARE(item_at(with, 0, 0)->bbox, item_at(without, 0, 0)->bbox);
    QCOMPARE(with.hit_test(QPointF(2, 2)).first, nullptr);
}

void TestKeyboardWidget::selection_order_and_wrap()
{
    KeyboardWidget kw;
    // Given out of order, so the check below shows that the widget sorts them.
    kw.set_keys({key_at(0, 1), key_at(1, 0), key_at(0, 0)}, {});
    // Top to bottom, then left to right.
    QCOMPARE(kw.widgets[0], item_at(kw, 0, 0));
    QCOMPARE(kw.widgets[1], item_at(kw, 1, 0));
    QCOMPARE(kw.widgets[2], item_at(kw, 0, 1));

    QSignalSpy clicked(&kw, &KeyboardWidget::clicked);
    kw.select_next();  // nothing selected: nothing happens
    QCOMPARE(clicked.count(), 0);

    kw.active_key = kw.widgets[1];
    kw.active_mask = true;
    // Moving on clears active_mask and emits clicked.
    kw.select_next();
    QCOMPARE(kw.active_key, kw.widgets[2]);
    QVERIFY(!kw.active_mask);
    // From the last item it wraps to the first.
    kw.select_next();
    QCOMPARE(kw.active_key, kw.widgets[0]);
    QCOMPARE(clicked.count(), 2);

    QSignalSpy deselected(&kw, &KeyboardWidget::deselected);
    kw.deselect();
    // A second deselect finds nothing selected and emits no signal.
    kw.deselect();
    QCOMPARE(deselected.count(), 1);
    QCOMPARE(kw.active_key, nullptr);
}

void TestKeyboardWidget::double_click_asks_for_any_keycode()
{
    KeyboardWidget kw;
    kw.set_keys({key_at(0, 0)}, {});
    kw.resize(kw.minimumSizeHint());
    QSignalSpy anykey(&kw, &KeyboardWidget::anykey);
    QPoint p = kw.widgets[0]->bbox.center().toPoint();
    // A double-click outside every key emits nothing.
    QTest::mouseDClick(&kw, Qt::LeftButton, {}, QPoint(kw.min_width - 1, kw.min_height - 1));
    QCOMPARE(anykey.count(), 0);
    // The key is selected by a click before it is double-clicked.
    QTest::mouseClick(&kw, Qt::LeftButton, {}, p);
    QTest::mouseDClick(&kw, Qt::LeftButton, {}, p);
    QCOMPARE(anykey.count(), 1);
}

QTEST_MAIN(TestKeyboardWidget)
#include "test_keyboard_widget.moc"
