#include "gui/widgets/lazy_page.h"

#include <QLayout>
#include <QSet>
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

namespace {

bool takes_tab_focus(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

}  // namespace

void LazyPage::place_in_focus_chain(const QList<QWidget*>& made)
{
    // Qt appends widgets made late to the end of the window's Tab order; they belong
    // where the page is. The anchor is the last widget taking Tab focus before them:
    // one of the page's older widgets, else the nearest one before the page.
    const QSet<QWidget*> is_new(made.begin(), made.end());
    QWidget* anchor = nullptr;
    for (QWidget* w = nextInFocusChain(); w != this && isAncestorOf(w) && !is_new.contains(w);
         w = w->nextInFocusChain()) {
        if (takes_tab_focus(w))
            anchor = w;
    }
    for (QWidget* w = previousInFocusChain(); !anchor && w != this && w != window();
         w = w->previousInFocusChain()) {
        if (takes_tab_focus(w) && !isAncestorOf(w))
            anchor = w;
    }
    if (!anchor)
        return;
    for (QWidget* w : made) {
        if (!takes_tab_focus(w))
            continue;
        // The inner parts of a compound control (a spin box's text field) move with it.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != this && !inner; p = p->parentWidget())
            inner = is_new.contains(p) && takes_tab_focus(p);
        if (inner)
            continue;
        QWidget::setTabOrder(anchor, w);
        anchor = w;
    }
}

void LazyPage::ensure_built()
{
    if (built_)
        return;
    built_ = true;
    const QList<QWidget*> old = findChildren<QWidget*>();
    const QSet<QWidget*> before(old.begin(), old.end());
    build();
    QList<QWidget*> made;
    for (QWidget* w : findChildren<QWidget*>())
        if (!before.contains(w))
            made.append(w);
    place_in_focus_chain(made);
    if (!isVisible())
        return;
    // Made while the page is on screen: its new children are shown and laid out now,
    // not one event loop pass later, so the first paint already has them in place (a
    // layout taken over from another widget would otherwise not be laid out at all).
    show_added_children(this);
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

void show_added_children(QWidget* holder)
{
    if (!holder || !holder->isVisible())
        return;
    for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() &&
            !(child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            child->show();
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
