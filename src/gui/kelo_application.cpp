#include "gui/kelo_application.h"

#include <QWidget>

#include "gui/uncaught_hook.h"

KeloApplication::KeloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KeloApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::UpdateLater)
            ++settling_events_;
        else if (event->type() == QEvent::UpdateRequest && receiver->isWidgetType() &&
                 static_cast<QWidget*>(receiver)->isWindow())
            settle_layouts();
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        UncaughtHook::report(e);
    } catch (...) {
        UncaughtHook::report_text("unknown error");
    }
    return false;
}

void KeloApplication::settle_layouts()
{
    // A layout whose widgets change their size hints while it places them asks its
    // parent again through the event queue, one level per turn of the event loop, and a
    // widget put into a shown layout asks for its first paint through the queue too:
    // the window was painted at every turn (four times after a keyboard switch). What
    // waits goes first, and what that brings about, so that the window paints once.
    for (int round = 0; round < 16; ++round) {
        const quint64 before = settling_events_;
        sendPostedEvents(nullptr, QEvent::LayoutRequest);
        sendPostedEvents(nullptr, QEvent::UpdateLater);
        if (settling_events_ == before)
            break;
    }
}
