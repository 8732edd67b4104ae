#include "cli/cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/app/errors.h"
#include "core/app/shipped_files.h"
#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/firmware/flash_procedure.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_diff.h"
#include "core/protocol/unlocker.h"
#include "core/settings/qmk_settings.h"
#include "kelo_version.h"

namespace {

// A wrong command line: reported with a pointer to --help and status CLI_USAGE.
class UsageError : public Error {
public:
    using Error::Error;
};

QString hex_of(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString path_of(const KeloDevice& device)
{
    return QString::fromUtf8(device.desc.path);
}

// The VIA definition stack the window keeps in its cache folder, so keyboards it
// recognises by that stack are found here too. Absent or unreadable: none.
nlohmann::json load_via_stack()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QFile file(QDir(dir).filePath("via_keyboards.json"));
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nlohmann::json();
    QByteArray data = file.readAll();
    nlohmann::json stack =
        nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    return stack.is_discarded() ? nlohmann::json() : stack;
}

// Keyboard loads read, and restores write, only the QMK settings this definition names:
// the window loads the same file at start.
void load_settings_definition(QTextStream& err)
{
    if (!QmkSettings::qsid_fields().empty())
        return;
    QString path = shipped_files::find("qmk_settings.json");
    try {
        if (path.isEmpty())
            throw RuntimeError("qmk_settings.json is not installed");
        QmkSettings::initialize(path);
    } catch (const std::exception& e) {
        err << CLI_NAME << ": warning: QMK settings are left out: " << e.what() << Qt::endl;
    }
}

// The unlock procedure on a terminal: names the keys to hold and shows the keyboard's
// count as a progress bar, for at most CLI_UNLOCK_TIMEOUT_S seconds.
void text_unlock(BaseProtocol& base, QTextStream& err)
{
    if (base.get_unlock_status() == 1)
        return;
    QStringList names;
    auto* keyboard = dynamic_cast<Keyboard*>(&base);
    for (const auto& [row, col] : base.get_unlock_keys()) {
        QString name = QString("row %1 col %2").arg(row).arg(col);
        if (keyboard) {
            auto it = keyboard->layout.find({0, row, col});
            if (it != keyboard->layout.end())
                name = QString("%1 (%2)").arg(Keycode::serialize(it->second), name);
        }
        names << name;
    }
    err << "The keyboard must be unlocked first. Hold these keys until the bar is full"
        << " (only on a computer you trust; replug the keyboard to lock it again):" << Qt::endl
        << "  " << names.join(", ") << Qt::endl;
    base.unlock_start();
    QElapsedTimer waited;
    waited.start();
    int most = 1;
    while (true) {
        QByteArray state = base.unlock_poll();
        if (state.size() < 3)
            throw RuntimeError("the keyboard sent no unlock state");
        if (quint8(state[0]) == 1) {
            err << "\r[" << QString(30, '#') << "] 100%" << Qt::endl;
            return;
        }
        int counter = quint8(state[2]);
        most = std::max(most, counter);
        int percent = (most - counter) * 100 / most;
        err << "\r[" << QString(percent * 30 / 100, '#') << QString(30 - percent * 30 / 100, '.')
            << "] " << percent << "%" << Qt::flush;
        if (waited.elapsed() > CLI_UNLOCK_TIMEOUT_S * 1000) {
            err << Qt::endl;
            throw RuntimeError(
                QString("the keyboard was not unlocked within %1 s").arg(CLI_UNLOCK_TIMEOUT_S));
        }
        QThread::msleep(CLI_UNLOCK_POLL_MS);
    }
}

// Installs the text unlock for the life of a command.
class TextUnlockGate {
public:
    explicit TextUnlockGate(QTextStream& err)
    {
        previous_ =
            Unlocker::set_implementation([&err](BaseProtocol& kb) { text_unlock(kb, err); });
    }
    ~TextUnlockGate() { Unlocker::set_implementation(previous_); }

private:
    Unlocker::Implementation previous_;
};

struct Options {
    QString command;
    QStringList arguments;
    QString device;
    bool force = false;
    bool no_restore = false;
};

QString device_lines(const KeloDeviceList& devices)
{
    QStringList lines;
    for (const auto& d : devices)
        lines << QString("  %1  %2").arg(path_of(*d), d->title());
    return lines.join('\n');
}

// The device a command works on: the one at --device, or the only one present. Running
// keyboards always qualify, keyboards in their bootloader only when `bootloaders`.
std::shared_ptr<KeloDevice> choose_device(const Options& options, const nlohmann::json& via_stack,
                                          bool bootloaders)
{
    KeloDeviceList devices = find_kelo_devices(via_stack, true);
    auto is_keyboard = [](const std::shared_ptr<KeloDevice>& d) {
        return dynamic_cast<KeloKeyboard*>(d.get()) != nullptr;
    };
    if (!options.device.isEmpty()) {
        for (const auto& d : devices) {
            if (path_of(*d) != options.device)
                continue;
            if (is_keyboard(d) || bootloaders)
                return d;
            throw RuntimeError(QString("%1 is a keyboard in its bootloader, not a running keyboard")
                                   .arg(options.device));
        }
        throw RuntimeError(QString("no Kelo %1 at %2 (see '%3 list')")
                               .arg(bootloaders ? "device" : "keyboard", options.device, CLI_NAME));
    }
    KeloDeviceList usable;
    int others = 0;
    for (const auto& d : devices) {
        if (is_keyboard(d) || bootloaders)
            usable << d;
        else
            ++others;
    }
    if (usable.isEmpty())
        throw RuntimeError(others ? QString("no running Kelo keyboard found (%1 in its "
                                            "bootloader)")
                                        .arg(others)
                                  : QString("no Kelo keyboard found"));
    if (usable.size() > 1)
        throw RuntimeError(QString("%1 Kelo %2 found; choose one with --device PATH:\n%3")
                               .arg(usable.size())
                               .arg(bootloaders ? "devices" : "keyboards", device_lines(usable)));
    return usable.first();
}

std::shared_ptr<KeloKeyboard> choose_keyboard(const Options& options,
                                              const nlohmann::json& via_stack)
{
    return std::static_pointer_cast<KeloKeyboard>(choose_device(options, via_stack, false));
}

// Opens the keyboard with the full load the window does.
Keyboard& open_keyboard(KeloKeyboard& kb, const nlohmann::json& via_stack)
{
    nlohmann::json override_json;
    if (kb.via_stack && via_stack.contains("definitions") && via_stack["definitions"].is_object()) {
        auto it = via_stack["definitions"].find(kb.via_id.toStdString());
        if (it != via_stack["definitions"].end())
            override_json = *it;
    }
    try {
        kb.open(override_json);
    } catch (const ProtocolError&) {
        throw RuntimeError(
            QString("%1 speaks a protocol version this program does not support").arg(path_of(kb)));
    }
    if (!kb.keyboard)
        throw RuntimeError(QString("%1 could not be loaded").arg(path_of(kb)));
    // The keyboard's own keycode names (its layers, macros, tap dances, custom keys), as
    // the window knows them: a layout file names its keys by them.
    Keycode::recreate_keyboard_keycodes(kb.keyboard->keycode_info());
    return *kb.keyboard;
}

// Closes the device whatever happens to the command.
struct CloseOnExit {
    std::shared_ptr<KeloDevice> device;
    ~CloseOnExit()
    {
        if (device)
            device->close();
    }
};

int command_list(QTextStream& out, QTextStream& err)
{
    KeloDeviceList devices = find_kelo_devices(load_via_stack(), true);
    for (const auto& d : devices) {
        bool keyboard = dynamic_cast<KeloKeyboard*>(d.get()) != nullptr;
        QByteArray uid = d->get_uid();
        out << path_of(*d) << '\t' << (uid.size() == 8 ? hex_of(uid) : QString("-")) << '\t'
            << (keyboard ? "keyboard" : "bootloader") << '\t' << d->title() << Qt::endl;
    }
    if (devices.isEmpty())
        err << CLI_NAME << ": no Kelo keyboard or bootloader found" << Qt::endl;
    return CLI_OK;
}

int command_backup(const Options& options, QTextStream& out, QTextStream& err)
{
    const QString name = options.arguments.value(0);
    load_settings_definition(err);
    nlohmann::json via_stack = load_via_stack();
    std::shared_ptr<KeloKeyboard> kb = choose_keyboard(options, via_stack);
    CloseOnExit closer{kb};
    Keyboard& keyboard = open_keyboard(*kb, via_stack);
    QByteArray data = keyboard.save_layout();
    // Written aside and renamed at the end: a failed write keeps the old file intact.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw RuntimeError(QString("cannot write %1: %2").arg(name, file.errorString()));
    out << "saved the layout of " << kb->title() << " (" << path_of(*kb) << ") to " << name
        << Qt::endl;
    return CLI_OK;
}

QByteArray read_layout_file(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(QString("cannot read %1: %2").arg(name, file.errorString()));
    return file.readAll();
}

int command_restore(const Options& options, QTextStream& out, QTextStream& err)
{
    const QString name = options.arguments.value(0);
    const QByteArray data = read_layout_file(name);

    load_settings_definition(err);
    nlohmann::json via_stack = load_via_stack();
    std::shared_ptr<KeloKeyboard> kb = choose_keyboard(options, via_stack);
    CloseOnExit closer{kb};
    Keyboard& keyboard = open_keyboard(*kb, via_stack);

    // The window asks before writing another keyboard's layout; a script has to say so.
    // A file that does not parse is left to the keyboard object, which names the fault.
    nlohmann::json doc =
        nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (!doc.is_discarded()) {
        bool same = doc.is_object() && doc.contains("uid") && doc["uid"] == keyboard.uid_json();
        if (!same && !options.force) {
            QString saved_from = doc.is_object() && doc.contains("uid")
                                     ? QString::fromStdString(doc["uid"].dump())
                                     : QString("an unknown keyboard");
            throw RuntimeError(
                QString("%1 was saved from another keyboard (uid %2, this one is %3); "
                        "nothing was written. Use --force to restore it anyway")
                    .arg(name, saved_from, QString::fromStdString(keyboard.uid_json().dump())));
        }
    }
    TextUnlockGate gate(err);
    keyboard.restore_layout(data);
    out << "restored " << name << " onto " << kb->title() << " (" << path_of(*kb) << ")"
        << Qt::endl;
    return CLI_OK;
}

// Compares without writing anything, so no unlock and no --force are involved.
int command_diff(const Options& options, QTextStream& out, QTextStream& err)
{
    const QString name = options.arguments.value(0);
    const QByteArray data = read_layout_file(name);

    load_settings_definition(err);
    nlohmann::json via_stack = load_via_stack();
    std::shared_ptr<KeloKeyboard> kb = choose_keyboard(options, via_stack);
    CloseOnExit closer{kb};
    Keyboard& keyboard = open_keyboard(*kb, via_stack);
    const LayoutDiff diff = diff_layout(keyboard, data);

    nlohmann::json doc =
        nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (doc.is_object() && doc.contains("uid") && doc["uid"] != keyboard.uid_json())
        err << CLI_NAME << ": note: " << name << " was saved from another keyboard (uid "
            << QString::fromStdString(doc["uid"].dump()) << ")" << Qt::endl;
    out << name << (diff.same() ? " matches " : " differs from ") << kb->title() << " ("
        << path_of(*kb) << ")" << Qt::endl
        << layout_diff_report(diff) << Qt::flush;
    return diff.same() ? CLI_DIFF_SAME : CLI_DIFF_DIFFERS;
}

QString progress_bar(double fraction)
{
    int percent = std::clamp(int(fraction * 100), 0, 100);
    int filled = percent * 30 / 100;
    return QString("\r[%1%2] %3%")
        .arg(QString(filled, '#'), QString(30 - filled, '.'))
        .arg(percent);
}

int command_flash(const Options& options, QTextStream& out, QTextStream& err)
{
    const QString name = options.arguments.value(0);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(QString("cannot read %1: %2").arg(name, file.errorString()));
    // A bad file is named before any keyboard is looked for.
    QByteArray data;
    QString problem = read_firmware(file, &data);
    if (!problem.isEmpty())
        throw RuntimeError(problem);

    load_settings_definition(err);
    nlohmann::json via_stack = load_via_stack();
    std::shared_ptr<KeloDevice> device = choose_device(options, via_stack, true);
    CloseOnExit closer{device};
    if (auto kb = std::dynamic_pointer_cast<KeloKeyboard>(device)) {
        Keyboard& keyboard = open_keyboard(*kb, via_stack);
        // The window offers its firmware tab only for these: another keyboard would
        // restart into a bootloader nobody here can talk to.
        if (!keyboard.kabu)
            throw RuntimeError(
                QString("%1 has no Kabu bootloader; it cannot be flashed").arg(path_of(*kb)));
    }

    QString bar;
    // The bar is redrawn in place; a log line first ends it.
    auto end_bar = [&err, &bar] {
        if (!bar.isEmpty())
            err << Qt::endl;
        bar.clear();
    };
    FlashHooks hooks;
    hooks.log = [&](const QString& text) {
        end_bar();
        err << text << Qt::endl;
    };
    hooks.progress = [&](double fraction) {
        QString now = progress_bar(fraction);
        if (now != bar)
            err << now << Qt::flush;
        bar = now;
    };
    FlashTiming timing;
    timing.search_bound_ms = CLI_SEARCH_BOUND_S * 1000;
    timing.search_interval_ms = CLI_SEARCH_INTERVAL_MS;
    FlashProcedure::Options flash_options;
    flash_options.restore_layout = !options.no_restore;

    TextUnlockGate gate(err);
    FlashOutcome outcome = FlashProcedure(hooks, timing, flash_options).run(device, data);
    end_bar();
    if (!outcome.ok) {
        QString text =
            outcome.stage == FlashStage::Restore
                ? QString("flashed, but the keymap was not restored: %1").arg(outcome.message)
                : outcome.message;
        if (!outcome.backup_path.isEmpty())
            text = QString("%1\nthe keymap is kept in %2 (restore it with '%3 restore')")
                       .arg(text, outcome.backup_path, CLI_NAME);
        throw RuntimeError(text);
    }
    out << "flashed " << name << " onto " << uid_hex(firmware_uid(data)) << Qt::endl;
    return CLI_OK;
}

Options parse_options(const QStringList& args, bool* help, bool* version)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QCommandLineOption help_option({"h", "help"}, "help");
    QCommandLineOption version_option("version", "version");
    QCommandLineOption device_option("device", "device", "PATH");
    QCommandLineOption force_option("force", "force");
    QCommandLineOption no_restore_option("no-restore", "no-restore");
    parser.addOptions(
        {help_option, version_option, device_option, force_option, no_restore_option});
    if (!parser.parse(QStringList{CLI_NAME} + args))
        throw UsageError(parser.errorText());
    *help = parser.isSet(help_option);
    *version = parser.isSet(version_option);
    if (parser.values(device_option).size() > 1)
        throw UsageError("--device given more than once");

    Options options;
    options.device = parser.value(device_option);
    if (parser.isSet(device_option) && options.device.isEmpty())
        throw UsageError("--device needs a device path");
    options.force = parser.isSet(force_option);
    options.no_restore = parser.isSet(no_restore_option);
    QStringList positional = parser.positionalArguments();
    if (*help || *version)
        return options;
    if (positional.isEmpty())
        throw UsageError("no command given");
    options.command = positional.takeFirst();
    options.arguments = positional;

    const QString& c = options.command;
    if (options.no_restore && c != "flash")
        throw UsageError("--no-restore belongs to flash");
    if (c == "list") {
        if (!positional.isEmpty())
            throw UsageError("list takes no arguments");
        if (!options.device.isEmpty() || options.force)
            throw UsageError("list takes neither --device nor --force");
    } else if (c == "diff") {
        if (positional.size() != 1 || positional[0].isEmpty())
            throw UsageError("diff needs exactly one FILE");
        if (options.force)
            throw UsageError("--force belongs to restore");
    } else if (c == "backup" || c == "restore") {
        if (positional.size() != 1 || positional[0].isEmpty())
            throw UsageError(QString("%1 needs exactly one FILE").arg(c));
        if (c == "backup" && options.force)
            throw UsageError("--force belongs to restore");
    } else if (c == "flash") {
        if (positional.size() != 1 || positional[0].isEmpty())
            throw UsageError("flash needs exactly one FILE.kfw");
        if (options.force)
            throw UsageError("--force belongs to restore");
    } else {
        throw UsageError(QString("unknown command '%1'").arg(c));
    }
    return options;
}

}  // namespace

QString cli_help()
{
    return QString(
               "Usage: %1 [--device PATH] COMMAND [ARGUMENTS]\n"
               "\n"
               "Reaches Kelo keyboards from scripts, without the window.\n"
               "\n"
               "Commands:\n"
               "  list              Every Kelo keyboard and bootloader present, one per line:\n"
               "                    PATH, UID, kind (keyboard or bootloader) and name, separated\n"
               "                    by tabs. The UID is the 8-byte identifier in hexadecimal, as\n"
               "                    the device sends it (\"-\" when it does not answer).\n"
               "  backup FILE       Saves the keyboard's layout file (.kel): keymap, encoders,\n"
               "                    layout options, macros, tap dance, combos, key overrides and\n"
               "                    QMK settings, the same file the window's File menu saves.\n"
               "  restore FILE      Writes a layout file back onto the keyboard, with the checks\n"
               "                    of the window's File menu. A file saved from another keyboard\n"
               "                    is refused unless --force is given. When the file changes\n"
               "                    the macros or sets a bootloader key, the keyboard has to be\n"
               "                    unlocked: hold the keys named on screen (for at most %2 s).\n"
               "  diff FILE         Compares a layout file with the keyboard and writes nothing:\n"
               "                    per section (keymap, encoders, layout options, macros, tap\n"
               "                    dance, combos, key overrides, QMK settings) how many entries\n"
               "                    a restore would change, and each changed key, encoder and\n"
               "                    setting as 'old -> new'. Exit status 0: the file matches the\n"
               "                    keyboard (a restore would change nothing); 1: it differs;\n"
               "                    2: the comparison failed (unreadable or malformed file, no\n"
               "                    keyboard, a wrong command line).\n"
               "  flash FILE.kfw    Writes a firmware file into the keyboard through its Kabu\n"
               "                    bootloader, with the checks of the window's firmware tab: the\n"
               "                    file's size, signature, digest and UID first. A running\n"
               "                    keyboard is backed up (keymap and all, also to a file named\n"
               "                    on screen), unlocked, restarted into its bootloader, flashed,\n"
               "                    and its layout written back; a keyboard already in its\n"
               "                    bootloader is flashed as it is. Each wait for the device to\n"
               "                    come up lasts at most %3 s, each bootloader reply %4 s.\n"
               "\n"
               "Options:\n"
               "  --device PATH     The keyboard to use, by the PATH that 'list' prints; needed\n"
               "                    when more than one keyboard is present.\n"
               "  --force           restore: write a file saved from another keyboard.\n"
               "  --no-restore      flash: do not back up and write back the layout.\n"
               "  --version         Prints the version.\n"
               "  -h, --help        Prints this text.\n"
               "\n"
               "Environment:\n"
               "  KELO_EMULATOR     \"demo\" adds the built-in demo keyboard, a list of keyboard\n"
               "                    definition files separated by ':' adds emulated keyboards\n"
               "                    built from them (as for the window).\n"
               "\n"
               "Exit status: 0 done, 1 the command failed (the message says why), 2 the command\n"
               "line is wrong; 'diff' has its own (0 same, 1 differs, 2 error; see above).\n")
        .arg(CLI_NAME)
        .arg(CLI_UNLOCK_TIMEOUT_S)
        .arg(CLI_SEARCH_BOUND_S)
        .arg(KABU_REPLY_TIMEOUT_MS / 1000);
}

int run_cli(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Options options;
    try {
        bool help = false, version = false;
        options = parse_options(args, &help, &version);
        if (help) {
            out << cli_help() << Qt::flush;
            return CLI_OK;
        }
        if (version) {
            out << CLI_NAME << ' ' << KELO_VERSION << Qt::endl;
            return CLI_OK;
        }
    } catch (const UsageError& e) {
        err << CLI_NAME << ": " << e.message() << Qt::endl
            << "Try '" << CLI_NAME << " --help' for more information." << Qt::endl;
        return CLI_USAGE;
    }

    if (options.command == "diff") {
        try {
            return command_diff(options, out, err);
        } catch (const Error& e) {
            err << CLI_NAME << ": diff failed: " << e.message() << Qt::endl;
        } catch (const std::exception& e) {
            err << CLI_NAME << ": diff failed: " << e.what() << Qt::endl;
        }
        return CLI_DIFF_ERROR;
    }

    try {
        if (options.command == "list")
            return command_list(out, err);
        if (options.command == "backup")
            return command_backup(options, out, err);
        if (options.command == "flash")
            return command_flash(options, out, err);
        return command_restore(options, out, err);
    } catch (const Error& e) {
        err << CLI_NAME << ": " << options.command << " failed: " << e.message() << Qt::endl;
    } catch (const std::exception& e) {
        err << CLI_NAME << ": " << options.command << " failed: " << e.what() << Qt::endl;
    }
    return CLI_FAILED;
}
