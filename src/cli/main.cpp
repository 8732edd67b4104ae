// kelo-zq-cli: the keyboard operations scripts need, without the window.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "cli/cli.h"

#ifdef KELO_CLI_EMULATOR
#include "emulator/demo_mode.h"
#endif

int main(int argc, char** argv)
{
    // The window's names, so both find the same cache folder (the VIA definition stack).
    QCoreApplication::setOrganizationName("Kelo");
    QCoreApplication::setApplicationName("Kelo");
    QCoreApplication app(argc, argv);
#ifdef KELO_CLI_EMULATOR
    install_emulators_from_env();
#endif
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run_cli(app.arguments().mid(1), out, err);
}
