/*
 * Wraps a layout in a frameless, transparent scroll area whose content widget resizes with the
 * area.
 */
#include "gui/widgets/scrollable.h"

#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

QScrollArea* make_scrollable(QLayout* layout)
{
    auto* content = new QWidget();
    content->setObjectName("w");
    content->setLayout(layout);
    // The "#w" selector makes only the content widget transparent and leaves its children's
    // backgrounds alone.
    content->setStyleSheet("#w { background-color:transparent; }");
    auto* area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet("QScrollArea { background-color:transparent; }");
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}
