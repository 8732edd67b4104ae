// The one-key chooser: codes from the tray and the typed-keycode dialog, its filters,
// the inner part of a masked code, and how it holds and lets go of the tray.
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "core/keycodes/keycodes.h"
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/key_widget.h"
#include "gui/widgets/tabbed_keycodes.h"

class TestKeyWidget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void codes_from_the_tray_data();
    void codes_from_the_tray();
    void typed_keycode_dialog();
    void tray_follows_presses();
    void deleted_chooser_leaves_the_tray();

private:
    static void select(KeyWidget& w, bool inner)
    {
        w.active_key = w.all_widgets().front().get();
        w.active_mask = inner;
    }
    static QPoint key_centre(KeyWidget& w)
    {
        return w.all_widgets().front()->bbox.center().toPoint();
    }
};

void TestKeyWidget::initTestCase()
{
    Keycode::recreate_keyboard_keycodes(KeyboardKeycodeInfo{});
}

void TestKeyWidget::codes_from_the_tray_data()
{
    QTest::addColumn<bool>("basic_only");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("inner");
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("changes");
    QTest::newRow("whole key") << false << 0x04 << false << 0x0105 << 0x0105 << 1;
    QTest::newRow("inner part takes the low byte")
        << false << 0x0104 << true << 0x05 << 0x0105 << 1;
    QTest::newRow("inner part ignores a wide code")
        << false << 0x0104 << true << 0x0200 << 0x0104 << 0;
    QTest::newRow("basic filter ignores a wide code")
        << true << 0x04 << false << 0x0105 << 0x04 << 0;
    QTest::newRow("basic filter takes a basic code") << true << 0x04 << false << 0x29 << 0x29 << 1;
    QTest::newRow("the same code again") << false << 0x04 << false << 0x04 << 0x04 << 0;
}

void TestKeyWidget::codes_from_the_tray()
{
    QFETCH(bool, basic_only);
    QFETCH(int, start);
    QFETCH(bool, inner);
    QFETCH(int, picked);
    QFETCH(int, expected);
    QFETCH(int, changes);
    KeyWidget w(basic_only ? keycode_filter_masked : nullptr);
    w.set_keycode(start);
    QSignalSpy changed(&w, &KeyWidget::changed);
    select(w, inner);
    w.on_keycode_changed(picked);
    QCOMPARE(w.keycode, expected);
    QCOMPARE(changed.size(), changes);
    // The selection stays for the next pick.
    QVERIFY(w.active_key);
}

void TestKeyWidget::typed_keycode_dialog()
{
    KeyWidget w;
    w.set_keycode(0x0104);  // LCTL(KC_A)
    // Nothing selected: no dialog.
    w.on_anykey();
    QVERIFY(!w.dialog());

    select(w, false);
    w.on_anykey();
    QVERIFY(w.dialog());
    QCOMPARE(w.dialog()->value, 0x0104);
    w.dialog()->reject();
    QCOMPARE(w.keycode, 0x0104);

    // On the inner part the dialog edits the low byte, and a wide code is ignored.
    select(w, true);
    w.on_anykey();
    QCOMPARE(w.dialog()->value, 0x04);
    w.dialog()->line_edit()->setText("KC_B");
    w.dialog()->accept();
    QCOMPARE(w.keycode, 0x0105);
    w.on_anykey();
    w.dialog()->line_edit()->setText("0x0200");
    w.dialog()->accept();
    QCOMPARE(w.keycode, 0x0105);
}

void TestKeyWidget::tray_follows_presses()
{
    TabbedKeycodes tray;
    tray.make_tray();
    tray.hide();
    KeyWidget a, b;
    for (KeyWidget* w : {&a, &b}) {
        w->resize(w->minimumSizeHint() + QSize(20, 20));
        w->show();
    }

    QTest::mousePress(&a, Qt::LeftButton, {}, key_centre(a));
    QCOMPARE(TabbedKeycodes::tray()->target(), static_cast<KeycodeTrayTarget*>(&a));
    QVERIFY(tray.isVisible());
    QVERIFY(a.active_key);

    // Another chooser takes the tray; the first lets go of its selection.
    QTest::mousePress(&b, Qt::LeftButton, {}, key_centre(b));
    QCOMPARE(TabbedKeycodes::tray()->target(), static_cast<KeycodeTrayTarget*>(&b));
    QVERIFY(!a.active_key);

    // A press beside the key cap closes the tray and deselects.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(b.width() - 1, b.height() - 1));
    QVERIFY(!tray.isVisible());
    QVERIFY(!b.active_key);
    QCOMPARE(TabbedKeycodes::tray()->target(), nullptr);
}

void TestKeyWidget::deleted_chooser_leaves_the_tray()
{
    TabbedKeycodes tray;
    tray.make_tray();
    auto* w = new KeyWidget();
    w->resize(w->minimumSizeHint() + QSize(20, 20));
    w->show();
    QTest::mousePress(w, Qt::LeftButton, {}, key_centre(*w));
    QCOMPARE(TabbedKeycodes::tray()->target(), static_cast<KeycodeTrayTarget*>(w));
    delete w;
    QCOMPARE(TabbedKeycodes::tray()->target(), nullptr);
    // A click in the tray now reaches nobody.
    emit tray.keycode_changed(0x05);
}

QTEST_MAIN(TestKeyWidget)
#include "test_key_widget.moc"
