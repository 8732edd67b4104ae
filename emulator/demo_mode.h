#pragma once

#include <QString>
#include <QStringList>

class EmulatorBackend;

// The environment variable that adds emulated keyboards to the real ones: "demo" for
// the built-in board, or paths of keyboard definitions separated by ':'. "via12" before
// a path makes that keyboard a plain VIA board of protocol 12 (found through the VIA
// definition stack, see emulated_via_definitions).
constexpr const char* KELO_EMULATOR_ENV = "KELO_EMULATOR";

// Adds to `backend` the keyboards that `value` names. A definition that cannot be
// used is left out; its message goes to `errors`. Returns the number added.
int add_emulators(EmulatorBackend& backend, const QString& value, QStringList* errors);

// Reads KELO_EMULATOR; when set, lists the emulated keyboards beside the system's
// devices (as the process-wide HID backend) and reports every unusable definition
// once on standard error and in the log. Without the variable nothing changes.
// Returns the emulator's backend, or null when nothing was installed.
EmulatorBackend* install_emulators_from_env();
