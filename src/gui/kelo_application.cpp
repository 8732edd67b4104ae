#include "gui/kelo_application.h"

#include "gui/uncaught_hook.h"

KeloApplication::KeloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KeloApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        UncaughtHook::report(e);
    } catch (...) {
        UncaughtHook::report_text("unknown error");
    }
    return false;
}
