#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include "core/app/logger.h"
#include "core/autorefresh/autorefresh.h"
#include "emulator/demo_mode.h"
#include "emulator/via12_keyboard.h"
#include "gui/app_context.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"

#if !defined(_WIN32)
#include "core/recorder/linux_keystroke_recorder.h"
#endif

static int run_recorder()
{
#if !defined(_WIN32)
    return run_linux_recorder();
#else
    std::fprintf(stderr, "keystroke recording is not available in this build\n");
    return 1;
#endif
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--linux-recorder") == 0)
        return run_recorder();
    // Where this copy of the program finds a shipped file (checks of an installation);
    // needs no display.
    if (argc == 3 && std::strcmp(argv[1], "--resource-path") == 0) {
        QCoreApplication core(argc, argv);
        QString path = AppContext::find_resource(QString::fromLocal8Bit(argv[2]));
        if (path.isEmpty())
            return 1;
        std::printf("%s\n", path.toLocal8Bit().constData());
        return 0;
    }

    AppContext context(argc, argv);
    init_logger();
    if (EmulatorBackend* emulator = install_emulators_from_env())
        AutorefreshThread::add_session_via_definitions(emulated_via_definitions(*emulator));
    UncaughtHook hook;

    MainWindow window(&context);
    window.show();
    return context.app()->exec();
}
