/*
 * Turns the KELO_EMULATOR value into emulated keyboards and installs them next to the system's HID
 * devices. add_emulators() walks the ':'-separated items: it builds the demo board, or loads,
 * parses and checks each definition file before adding it to the given backend.
 * install_emulators_from_env() creates one process-wide EmulatorBackend and fills it once. It then
 * makes a CompositeHidBackend of the system backend followed by the emulator, and sets that
 * composite as the active backend.
 */
#include "emulator/demo_mode.h"

#include <QFile>

#include <memory>
#include <utility>

#include "core/app/logger.h"
#include "core/hid/hid_backend.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "emulator/via12_keyboard.h"

namespace {
// Empty when the definition can drive an emulated keyboard, else why not.
QString check_definition(const nlohmann::json& d)
{
    // Every check must pass before design_keyboard_config() or via12_keyboard_config() sees the
    // definition, and only the first failure is reported; for example, rows 0 gives "\"matrix\"
    // \"rows\" is 0, not 1 to 255".
    if (!d.is_object())
        return "the definition is not a JSON object";
    if (!d.contains("matrix") || !d["matrix"].is_object())
        return "\"matrix\" is missing";
    for (const char* name : {"rows", "cols"}) {
        if (!d["matrix"].contains(name) || !d["matrix"][name].is_number_integer())
            return QString("\"matrix\" has no integer \"%1\"").arg(name);
        int v = d["matrix"][name].get<int>();
        if (v < 1 || v > 255)
            return QString("\"matrix\" \"%1\" is %2, not 1 to 255").arg(name).arg(v);
    }
    if (!d.contains("layouts") || !d["layouts"].is_object() || !d["layouts"].contains("keymap") ||
        !d["layouts"]["keymap"].is_array())
        return "\"layouts\" \"keymap\" is missing or not an array";
    return QString();
}
}  // namespace

int add_emulators(EmulatorBackend& backend, const QString& value, QStringList* errors)
{
    int added = 0;
    bool via12 = false;  // "via12" makes the next definition a plain VIA protocol 12 board
    // Empty items, from doubled or trailing colons, are skipped.
    for (const QString& item : value.split(':', Qt::SkipEmptyParts)) {
        if (item == "demo") {
            backend.add_keyboard(demo_keyboard_config());
            ++added;
            continue;
        }
        if (item == "via12") {
            via12 = true;
            continue;
        }
        // The next path clears the flag whether or not it loads, while "demo" leaves it pending:
        // in "via12:demo:a.json", a.json still becomes the VIA 12 board.
        const bool plain_via12 = std::exchange(via12, false);
        QString problem;
        nlohmann::json definition;
        QFile file(item);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            try {
                // A parse error becomes the reason the file is left out, just as a failed check
                // does.
                definition = nlohmann::json::parse(file.readAll().toStdString());
                problem = check_definition(definition);
            } catch (const nlohmann::json::exception& e) {
                problem = QString::fromUtf8(e.what());
            }
        }
        if (!problem.isEmpty()) {
            if (errors)
                errors->append(QString("%1: keyboard definition %2 left out: %3")
                                   .arg(KELO_EMULATOR_ENV, item, problem));
            continue;
        }
        backend.add_keyboard(plain_via12 ? via12_keyboard_config(definition, item)
                                         : design_keyboard_config(definition, item));
        ++added;
    }
    return added;
}

EmulatorBackend* install_emulators_from_env()
{
    QByteArray value = qgetenv(KELO_EMULATOR_ENV);
    if (value.isEmpty())
        return nullptr;
    // Both live until the process ends, as the process-wide backend must.
    static std::unique_ptr<EmulatorBackend> emulator;
    static std::unique_ptr<CompositeHidBackend> composite;
    // Later calls return the first backend without adding the variable's items again.
    if (emulator)
        return emulator.get();
    emulator = std::make_unique<EmulatorBackend>();
    QStringList errors;
    add_emulators(*emulator, QString::fromLocal8Bit(value), &errors);
    for (const QString& e : errors)
        KLOG_WARNING(e);  // the logger writes to standard error and the log file
    // The backend in force so far: the system's HID library.
    HidBackend* system = &hid_backend();
    composite = std::make_unique<CompositeHidBackend>();
    composite->add(system);
    composite->add(emulator.get());
    set_hid_backend(composite.get());
    return emulator.get();
}
