#include "gui/widgets/keycode_tab.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

Tab::Tab(const QString& title, const QList<AlternativeDisplay*>& alternatives, QWidget* parent)
    : QScrollArea(parent), title_(title), alternatives_(alternatives)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    for (AlternativeDisplay* alt : alternatives_) {
        layout->addWidget(alt);
        connect(alt, &AlternativeDisplay::keycode_changed, this, &Tab::keycode_changed);
        alt->hide();
    }
    layout->addStretch();
    setWidget(content);
    if (!alternatives_.isEmpty())
        alternatives_.last()->show();
}

AlternativeDisplay* Tab::current_alternative() const
{
    for (AlternativeDisplay* alt : alternatives_) {
        if (!alt->isHidden())
            return alt;
    }
    return nullptr;
}

void Tab::recreate_buttons(KeycodeFilter filter)
{
    for (AlternativeDisplay* alt : alternatives_)
        alt->recreate_buttons(filter);
}

void Tab::relabel_buttons()
{
    for (AlternativeDisplay* alt : alternatives_)
        alt->relabel_buttons();
}

bool Tab::has_buttons() const
{
    for (const AlternativeDisplay* alt : alternatives_) {
        if (alt->has_buttons())
            return true;
    }
    return false;
}

void Tab::select_alternative(int width)
{
    // The scroll bar is always shown; its hint is right even before the first layout.
    const int available = width - verticalScrollBar()->sizeHint().width();
    // A page narrower than one button is one whose layout is still to come (a page made
    // while on screen shows its children before it lays them out): building the list
    // that fits there would be wasted.
    const int side = static_cast<int>(std::lround(fontMetrics().height() * KEYCODE_BTN_RATIO));
    AlternativeDisplay* chosen = nullptr;
    for (AlternativeDisplay* alt : alternatives_) {
        if (available >= side && available > alt->required_width()) {
            chosen = alt;
            break;
        }
    }
    for (AlternativeDisplay* alt : alternatives_) {
        if (alt != chosen)
            alt->hide();
    }
    if (chosen)
        chosen->show();
}

void Tab::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    // A shown page wider than its window is in the middle of the window's first layout
    // (it is given its own size hint before the window's): the list that would fit there
    // is not the one that will be seen. The choice waits for the layout to settle.
    if (isVisible() && width > window()->width()) {
        for (AlternativeDisplay* alt : alternatives_)
            alt->hide();
        if (!choice_pending_) {
            choice_pending_ = true;
            QTimer::singleShot(0, this, [this] {
                choice_pending_ = false;
                if (!current_alternative())
                    select_alternative(this->width());
            });
        }
    } else {
        select_alternative(width);
    }
    QScrollArea::resizeEvent(event);
}

SimpleTab::SimpleTab(const QString& title, const KeycodeGroup& group, QWidget* parent)
    : Tab(title, {new AlternativeDisplay(QString(), {&group}, {})}, parent)
{}
