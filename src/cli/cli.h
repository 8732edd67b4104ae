#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

constexpr const char* CLI_NAME = "kelo-zq-cli";

// Exit statuses: done, a command failed, the command line itself is wrong.
constexpr int CLI_OK = 0;
constexpr int CLI_FAILED = 1;
constexpr int CLI_USAGE = 2;
// Exit statuses of 'diff', as for diff(1): the file matches the keyboard, it differs,
// or the comparison could not be made (a wrong command line included).
constexpr int CLI_DIFF_SAME = 0;
constexpr int CLI_DIFF_DIFFERS = 1;
constexpr int CLI_DIFF_ERROR = 2;

// How long the user has to hold the unlock keys, and how often the keyboard is asked.
constexpr int CLI_UNLOCK_TIMEOUT_S = 120;
constexpr int CLI_UNLOCK_POLL_MS = 200;
// How long a flash waits for the rebooted keyboard (or its bootloader) to come up, and
// how often it looks.
constexpr int CLI_SEARCH_BOUND_S = 30;
constexpr int CLI_SEARCH_INTERVAL_MS = 1000;

// Runs one command line (without the program name) against the devices of the current
// HID backend. Results go to out; progress, notes and errors to err. Returns the exit
// status; never throws.
int run_cli(const QStringList& args, QTextStream& out, QTextStream& err);

// The --help text.
QString cli_help();
