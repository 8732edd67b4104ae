#include "tests/support/test_main.h"

#include <QStandardPaths>
#include <QtTest>

#include "core/protocol/unlocker.h"
#include "gui/kelo_application.h"
#include "gui/uncaught_hook.h"

namespace kelo_test {

int run_gui_test(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& make_test,
                 GuiTestOptions options)
{
    QStandardPaths::setTestModeEnabled(true);
    KeloApplication app(argc, argv);
    // The application name stays the test program's own, so tests run side by side
    // never share a settings file.
    QCoreApplication::setOrganizationName("Kelo");
    std::unique_ptr<UncaughtHook> hook;
    if (options.error_hook)
        hook = std::make_unique<UncaughtHook>();
    if (options.unlocked)
        Unlocker::set_implementation([](BaseProtocol&) {});
    std::unique_ptr<QObject> test = make_test();
    return QTest::qExec(test.get(), argc, argv);
}

}  // namespace kelo_test
