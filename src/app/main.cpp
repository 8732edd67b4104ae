#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include "core/app/logger.h"
#include "emulator/demo_mode.h"
#include "gui/app_context.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "kelo_version.h"

#if !defined(_WIN32)
#include "core/recorder/linux_keystroke_recorder.h"
#endif

namespace {

// Printed as it stands and turned into the manual page by help2man at build time, so
// its headings and two-column lists follow that tool's layout.
const char* const HELP_TEXT =
    "Usage: kelo-zq [OPTION]\n"
    "\n"
    "Configures USB keyboards that run QMK firmware with the Kelo protocol, live on the\n"
    "keyboard: the keymap of every layer and encoder, layout options, macros, tap dance,\n"
    "combos, key overrides, QMK settings and lighting. It also tests the switch matrix,\n"
    "unlocks the keyboard by holding keys, flashes firmware through the Kabu bootloader,\n"
    "and saves and restores everything as a layout file (.kel). The window is in\n"
    "Chinese. kelo-zq-cli backs up, restores and flashes keyboards from scripts.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Prints this text and exits.\n"
    "      --version     Prints the version and exits.\n"
    "\n"
    "Any other argument starts the window; Qt's own options (-platform, -style) apply.\n"
    "\n"
    "Environment:\n"
    "  KELO_EMULATOR     \"demo\" adds the built-in demo keyboard to the device list; a\n"
    "                    list of keyboard definition files separated by ':' adds\n"
    "                    emulated keyboards built from them.\n"
    "\n"
    "Files:\n"
    "  ~/.config/Kelo/Kelo.conf\n"
    "                    Window size and position, keyboard language and theme.\n"
    "  ~/.local/share/Kelo/Kelo/kelo.log\n"
    "                    The log, rotated at 5 MiB with five old files kept. Attach it\n"
    "                    when you report a problem.\n"
    "  ~/.local/share/Kelo/Kelo/layout-backup-*.kel\n"
    "                    The layout of a keyboard, saved before its firmware is flashed.\n"
    "  ~/.cache/Kelo/Kelo/via_keyboards.json\n"
    "                    Cached VIA keyboard definitions.\n"
    "  /usr/lib/udev/rules.d/70-kelo-zq.rules\n"
    "                    Gives the user at the desktop access to Kelo keyboards.\n";

// --help and --version are answered before any window object exists, so they work
// without a display. Returns the exit status, or -1 when the window is to start.
int answer_on_terminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HELP_TEXT, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf(
                "kelo-zq %s\n"
                "License GPL-3.0-or-later <https://gnu.org/licenses/gpl.html>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                KELO_VERSION);
            return 0;
        }
    }
    return -1;
}

int run_recorder()
{
#if !defined(_WIN32)
    return run_linux_recorder();
#else
    std::fprintf(stderr, "keystroke recording is not available in this build\n");
    return 1;
#endif
}

}  // namespace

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
    const int answered = answer_on_terminal(argc, argv);
    if (answered >= 0)
        return answered;

    AppContext context(argc, argv);
    init_logger();
    install_emulators_from_env();
    UncaughtHook hook;

    MainWindow window(&context);
    window.show();
    return context.app()->exec();
}
