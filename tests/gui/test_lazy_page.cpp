#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/widgets/lazy_page.h"

// A page made when first shown: its widgets join the Tab order where the page stands,
// not after everything the window made at start-up.
class TestLazyPage : public QObject {
    Q_OBJECT

private slots:
    void made_widgets_take_the_page_place_in_tab_order();
};

void TestLazyPage::made_widgets_take_the_page_place_in_tab_order()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    QPushButton* first = nullptr;
    QSpinBox* spin = nullptr;
    QPushButton* last = nullptr;
    LazyPage* page = nullptr;
    page = new LazyPage(
        [&] {
            auto* page_layout = new QVBoxLayout(page);
            first = new QPushButton("first", page);
            spin = new QSpinBox(page);
            last = new QPushButton("last", page);
            page_layout->addWidget(first);
            page_layout->addWidget(spin);
            page_layout->addWidget(last);
        },
        &window);
    auto* after = new QPushButton("after", &window);
    layout->addWidget(before);
    layout->addWidget(page);
    layout->addWidget(after);
    page->hide();
    window.show();

    page->show();
    QVERIFY(page->built());
    // The order Tab walks from the field before the page.
    const QList<QWidget*> wanted{first, spin, last, after};
    QList<QWidget*> order;
    for (QWidget* w = before->nextInFocusChain(); w != before; w = w->nextInFocusChain())
        if (wanted.contains(w))
            order << w;
    QCOMPARE(order, wanted);
}

QTEST_MAIN(TestLazyPage)
#include "test_lazy_page.moc"
