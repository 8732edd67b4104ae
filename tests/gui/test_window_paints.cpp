#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "gui/kelo_application.h"

namespace {

// Asks for more height the narrower it gets, the way a keyboard picture or a flowing
// list of buttons does: its parent learns of it only once it has been placed.
class Reflowing : public QWidget {
public:
    int items = 10;
    QSize sizeHint() const override
    {
        const int per_row = std::max(1, width() / 40);
        return QSize(40 * items, 40 * ((items + per_row - 1) / per_row));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        updateGeometry();
    }
};

// The paint passes of one window: paints delivered without a return to the event loop
// in between are one pass.
class PassCounter : public QObject {
public:
    explicit PassCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PassCounter() override { qApp->removeEventFilter(this); }

    int passes = 0;
    QSet<QWidget*> painted;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->window() != window_)
            return false;
        painted.insert(w);
        if (!open_) {
            open_ = true;
            ++passes;
            QTimer::singleShot(0, this, [this] { open_ = false; });
        }
        return false;
    }

private:
    QWidget* window_;
    bool open_ = false;
};

}  // namespace

// A window paints once after a change, with its layouts settled, however deep the
// relayout goes and whatever the change puts into shown layouts.
class TestWindowPaints : public QObject {
    Q_OBJECT

private slots:
    void one_pass_per_change_data();
    void one_pass_per_change();
};

void TestWindowPaints::one_pass_per_change_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("new_buttons");
    QTest::newRow("nested relayout") << 4 << 0;
    QTest::newRow("buttons into a shown row") << 1 << 12;
    QTest::newRow("both, as a keyboard switch") << 4 << 16;
}

void TestWindowPaints::one_pass_per_change()
{
    QFETCH(int, depth);
    QFETCH(int, new_buttons);

    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel("row"));
    outer->addLayout(row);
    // Containers within containers, the reflowing widget at the bottom.
    QVBoxLayout* layout = outer;
    for (int i = 0; i < depth; ++i) {
        auto* box = new QWidget();
        layout->addWidget(box);
        layout = new QVBoxLayout(box);
    }
    auto* reflowing = new Reflowing();
    layout->addWidget(reflowing);
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    PassCounter counter(&window);
    reflowing->items = 40;
    reflowing->updateGeometry();
    QList<QPushButton*> buttons;
    for (int i = 0; i < new_buttons; ++i) {
        buttons << new QPushButton(QString::number(i));
        row->addWidget(buttons.last());
    }
    reflowing->update();
    QTest::qWait(150);

    QCOMPARE(counter.passes, 1);
    for (QPushButton* b : buttons)
        QVERIFY(counter.painted.contains(b));
    QVERIFY(counter.painted.contains(reflowing));
}

int main(int argc, char** argv)
{
    KeloApplication app(argc, argv);
    TestWindowPaints test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_paints.moc"
