#include "gui/widgets/lazy_page.h"

#include <QLayout>
#include <QTabWidget>

LazyPage::LazyPage(QWidget* parent) : QWidget(parent) {}

LazyPage::LazyPage(std::function<void()> build, QWidget* parent)
    : QWidget(parent), build_(std::move(build))
{}

void LazyPage::build()
{
    if (build_)
        build_();
}

void LazyPage::ensure_built()
{
    if (built_)
        return;
    built_ = true;
    build();
    if (!isVisible())
        return;
    // Made while the page is on screen: its new children are shown and laid out now,
    // not one event loop pass later, so the first paint already has them in place (a
    // layout taken over from another widget would otherwise not be laid out at all).
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() &&
            !(child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            child->show();
    if (QLayout* l = layout()) {
        l->invalidate();
        l->activate();
    }
    updateGeometry();
}

void LazyPage::showEvent(QShowEvent* event)
{
    ensure_built();
    QWidget::showEvent(event);
}

void remove_all_tabs(QTabWidget* tabs)
{
    const int current = tabs->currentIndex();
    for (int i = tabs->count() - 1; i >= 0; --i)
        if (i != current)
            tabs->removeTab(i);
    while (tabs->count() > 0)
        tabs->removeTab(0);
}
