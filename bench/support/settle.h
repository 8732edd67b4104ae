#pragma once

// What a running event loop does between two user actions, for benchmarks that drive
// widgets without one: posted events, the deletes deferred with deleteLater() (which
// are otherwise never delivered outside a loop, so dropped widgets would pile up), then
// layout and paint.

#include <QCoreApplication>
#include <QEvent>

inline void settle(int turns = 1)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
