/*
 * Drives the command line through run_cli against emulated keyboards installed as the process-wide
 * HID backend, and runs the built program once as a separate process. Each test creates a Bus,
 * which swaps in an EmulatorBackend and a no-op retry sleep for as long as it lives, adds
 * keyboards built from EmulatorFixture configs, and calls cli() to capture the exit status, stdout
 * and stderr as strings. It then checks the emulated keyboards and the backend's request log.
 * Backups are JSON files read back with read_json, and firmware images are assembled by
 * firmware_for. A Bus created later replaces an earlier one as the backend until it is destroyed,
 * and it must outlive every EmulatedKeyboard pointer taken from it.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "core/device/kelo_device.h"
#include "tests/support/emulator_fixture.h"

namespace {

// Outcome of one in-process run: status stays -1 unless run_cli returned, and out and err collect
// whatever the command printed to each stream.
struct Result {
    int status = -1;
    QString out, err;
};

// Runs the command with both streams writing into the Result's strings, so assertions can look at
// exact text without touching the real console.
Result cli(const QStringList& args)
{
    Result r;
    QTextStream out(&r.out), err(&r.err);
    r.status = run_cli(args, out, err);
    // QTextStream buffers its output, so without these flushes the strings could still be missing
    // the last lines when the Result is returned.
    out.flush();
    err.flush();
    return r;
}

// An emulated bus as the process-wide HID backend, without waits between retries.
struct Bus {
    // The no-op sleep makes retries instant; the previous sleep is kept so the destructor can put
    // it back.
    Bus()
    {
        previous_sleep = set_hid_sleep([](int) {});
        set_hid_backend(&backend);
    }
    // Tears down in reverse order. When two Bus objects are nested, the inner one resets the
    // backend to null and restores the outer one's no-op sleep, and then the outer destructor
    // restores the original sleep.
    ~Bus()
    {
        set_hid_backend(nullptr);
        set_hid_sleep(previous_sleep);
    }
    // Returns the path of the index-th device of one kind in enumeration order, or an empty string
    // if there are too few. Any kind other than "keyboard" matches the non-keyboard devices.
    QString path_of(int index, const char* kind) const
    {
        int seen = 0;
        for (const auto& d : find_kelo_devices(nlohmann::json(), true)) {
            bool keyboard = dynamic_cast<KeloKeyboard*>(d.get()) != nullptr;
            // seen only advances for devices of the wanted kind, and the post-increment makes
            // index 0 pick the first such device.
            if (keyboard == (QByteArray(kind) == "keyboard") && seen++ == index)
                return QString::fromUtf8(d->desc.path);
        }
        return QString();
    }
    // Requests that change something on a keyboard: keycodes, keyboard values, macros,
    // encoders, QMK settings and dynamic entries.
    int writes() const
    {
        // Counts every logged request that matches the write pattern below, so a result of 0 after
        // a command shows that it changed nothing.
        int n = 0;
        for (const EmulatorLogEntry& e : backend.log()) {
            // Reads a byte of the report, giving 0 past its end, so short reports can be
            // classified without indexing out of range.
            auto at = [&](int i) { return i < e.bytes.size() ? quint8(e.bytes.at(i)) : 0; };
            // For example FE 0D 02 counts as a write, while FE 0D 01 and FE 0D 00 do not, because
            // subcommand 13 is only counted when its third byte is even and above zero.
            bool kelo_write = at(0) == 0xFE && (at(1) == 4 || at(1) == 11 || at(1) == 12 ||
                                                (at(1) == 13 && at(2) % 2 == 0 && at(2) > 0));
            n += (at(0) == 0x05 || at(0) == 0x03 || at(0) == 0x0F || kelo_write) ? 1 : 0;
        }
        return n;
    }

    // Sleep function that was active before this Bus, restored by the destructor.
    SleepFunction previous_sleep;
    EmulatorBackend backend;
};

// The small board after a user worked on it: other keys, encoders, macros, a tap
// dance, a combo and QMK setting values than a fresh one has.
EmulatedKeyboardConfig used_board()
{
    // Starts from the factory config so that every field not overridden here matches a fresh board
    // of the same keyboard.
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.keymap[{0, 0, 1}] = 0x0005;
    c.keymap[{1, 0, 9}] = 0x4104;
    c.keymap[{2, 1, 0}] = 0x00A9;
    c.keymap[{2, 1, 9}] = 0x0000;  // no key there: not saved
    c.encoders[{0, 0, 1}] = 0x0080;
    c.encoders[{2, 1, 0}] = 0x0081;
    // The explicit length is required because the literal contains NUL bytes, and a plain
    // char-pointer constructor would stop at the first one.
    c.macro_buffer = QByteArray("hello\0\x01\x02\x04world\0", 13);
    c.tap_dance = {{{0x04, 0, 0x05, 0, 0x06, 0, 0x07, 0, 150, 0}},
                   {{0x08, 0, 0, 0, 0, 0, 0, 0, 10, 1}}};
    c.combos = {{{0x04, 0, 0x05, 0, 0, 0, 0, 0, 0x06, 0}}};
    c.qmk_settings = {{2, 2, 300}, {7, 2, 1000}, {8, 1, 1}};
    return c;
}

// Formats an id the way list prints it: eight little-endian bytes in hex. For example
// 0x0102030405060708 becomes "0807060504030201".
QString uid_hex(quint64 id)
{
    QByteArray le(8, '\0');
    qToLittleEndian(id, le.data());
    return QString::fromLatin1(le.toHex());
}

// Returns a null json when the file cannot be opened. Because exceptions are turned off, malformed
// text gives nlohmann's discarded value instead of throwing.
nlohmann::json read_json(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nlohmann::json();
    QByteArray data = f.readAll();
    return nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
}

void write_file(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A failing QVERIFY only returns from this helper; the failure is still recorded and the
    // calling test carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A firmware file for the keyboard with this id.
QByteArray firmware_for(quint64 id, const QByteArray& payload)
{
    // The file is the 8-byte tag, the id as 8 little-endian bytes, 16 zero bytes, the 32-byte
    // SHA-256 of the payload and then the payload. A 100-byte payload therefore gives a 164-byte
    // file.
    QByteArray uid(8, '\0');
    qToLittleEndian(id, uid.data());
    return QByteArray("KELOFW00") + uid + QByteArray(16, '\0') +
           QCryptographicHash::hash(payload, QCryptographicHash::Sha256) + payload;
}

}  // namespace

// kelo-zq-cli against emulated keyboards: in-process through run_cli, and the real
// program once with KELO_EMULATOR.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    // Points QStandardPaths at test locations, so the backup files that flash leaves in
    // AppDataLocation never touch the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void backup_then_restore_on_a_fresh_board_reproduces_it();
    void file_of_another_keyboard_needs_force();
    void keys_named_by_the_keyboard_survive_a_restore();
    void list_and_choosing_a_device();
    void failures_name_the_fault_and_write_nothing();
    void diff_tells_same_from_differs_from_error();
    void flash_carries_the_keymap_across();
    void flash_a_keyboard_in_its_bootloader();
    void usage_errors_data();
    void usage_errors();
    void help_says_everything();
    void program_with_demo_keyboard();
};

// Saves a customised board and restores the file onto a second, factory-fresh board, then compares
// both boards field by field.
void TestCli::backup_then_restore_on_a_fresh_board_reproduces_it()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("board.kel");
    const EmulatedKeyboardConfig used = used_board();
    EmulatedKeyboard* a = nullptr;
    Bus bus_a;
    // The pointer remains valid after bus_b takes over the backend, because bus_a and its backend
    // live until the end of the function.
    a = bus_a.backend.add_keyboard(used);
    Result saved = cli({"backup", file});
    QCOMPARE(saved.status, CLI_OK);
    QVERIFY2(saved.err.isEmpty(), qPrintable(saved.err));
    QVERIFY(saved.out.contains(file));
    QCOMPARE(bus_a.writes(), 0);  // a backup only reads
    // The file records the id of the keyboard it came from, which restore later checks against the
    // target.
    QCOMPARE(read_json(file)["uid"].get<quint64>(), used.keyboard_id);

    // A fresh board of the same keyboard: its factory state differs everywhere.
    Bus bus_b;
    // From here on, cli() sees only this board, because bus_b has replaced bus_a as the
    // process-wide backend.
    EmulatedKeyboard* b = bus_b.backend.add_keyboard(EmulatorFixture::small_config());
    QVERIFY(b->keycode(0, 0, 1) != a->keycode(0, 0, 1));
    QVERIFY(b->macro_buffer() != a->macro_buffer());
    QVERIFY(b->qmk_setting(7) != a->qmk_setting(7));
    QVERIFY(!b->unlocked());
    // The new macros need the keyboard unlocked: the user holds the keys it names.
    b->hold_unlock_keys();
    Result restored = cli({"restore", file});
    QCOMPARE(restored.status, CLI_OK);
    QVERIFY2(restored.out.contains("restored " + file), qPrintable(restored.out));
    // Progress and notes are printed on stderr while the success line goes to stdout.
    QVERIFY2(restored.err.contains("row 1 col 9") && restored.err.contains("100%"),
             qPrintable(restored.err));

    // Every key of the layout; a matrix position without a key is in no layout file.
    const QList<QPair<int, int>> keys = {{0, 0}, {0, 1}, {0, 9}, {1, 0}};
    for (int layer = 0; layer < used.layers; ++layer) {
        for (const auto& [row, col] : keys)
            QCOMPARE(b->keycode(layer, row, col), a->keycode(layer, row, col));
        for (int index = 0; index < a->encoder_count(); ++index)
            for (int direction = 0; direction < 2; ++direction)
                QCOMPARE(b->encoder_keycode(layer, index, direction),
                         a->encoder_keycode(layer, index, direction));
    }
    // The fresh board keeps its own value at this position because the file has no entry for it,
    // so restore leaves it alone.
    QCOMPARE(b->keycode(2, 1, 9), quint16(0x5101));
    QCOMPARE(b->macro_buffer(), a->macro_buffer());
    for (int i = 0; i < used.tap_dance_count; ++i)
        QCOMPARE(b->tap_dance(i), a->tap_dance(i));
    QCOMPARE(b->combo(0), a->combo(0));
    QCOMPARE(b->key_override(0), a->key_override(0));
    for (quint16 id : {2, 7, 8})
        QCOMPARE(b->qmk_setting(id), a->qmk_setting(id));
}

// Checks that key names taken from the keyboard definition, rather than fixed keycode names,
// round-trip through backup, diff and restore.
void TestCli::keys_named_by_the_keyboard_survive_a_restore()
{
    // A macro key and a custom key of the definition: the window's layout file names
    // them ("宏1", "SNIP"), and the command line reads and writes the same names.
    EmulatedKeyboardConfig used = used_board();
    used.definition["customKeycodes"] =
        nlohmann::json::parse(R"([{"name": "截图", "title": "截图", "shortName": "SNIP"}])");
    used.keymap[{0, 0, 9}] = 0x5F80;
    used.keymap[{1, 1, 0}] = 0x5F13;
    QTemporaryDir dir;
    const QString file = dir.filePath("named.kel");
    {
        Bus bus;
        bus.backend.add_keyboard(used);
        QCOMPARE(cli({"backup", file}).status, CLI_OK);
    }
    const nlohmann::json doc = read_json(file);
    QCOMPARE(doc["layout"][0][0][9], nlohmann::json("SNIP"));
    QCOMPARE(doc["layout"][1][1][0], nlohmann::json("宏1"));

    EmulatedKeyboardConfig fresh = EmulatorFixture::small_config();
    fresh.definition = used.definition;
    // Starting unlocked lets restore write without anyone holding the unlock keys.
    fresh.start_unlocked = true;
    Bus bus;
    EmulatedKeyboard* b = bus.backend.add_keyboard(fresh);
    // Before the restore the fresh board holds different keys, so diff must report a difference;
    // after it, diff must report a match.
    QCOMPARE(cli({"diff", file}).status, CLI_DIFF_DIFFERS);
    Result restored = cli({"restore", file});
    QVERIFY2(restored.status == CLI_OK, qPrintable(restored.err));
    QCOMPARE(b->keycode(0, 0, 9), quint16(0x5F80));
    QCOMPARE(b->keycode(1, 1, 0), quint16(0x5F13));
    Result same = cli({"diff", file});
    QVERIFY2(same.status == CLI_DIFF_SAME, qPrintable(same.out));
}

// A backup carries its keyboard's uid; restoring it onto a board with another uid is refused
// unless --force is given.
void TestCli::file_of_another_keyboard_needs_force()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("other.kel");
    {
        Bus bus;
        bus.backend.add_keyboard(used_board());
        QCOMPARE(cli({"backup", file}).status, CLI_OK);
    }
    EmulatedKeyboardConfig other = EmulatorFixture::small_config();
    // The largest 64-bit value, which also checks that the message prints the uid unsigned and in
    // full.
    other.keyboard_id = 18446744073709551615ULL;
    other.start_unlocked = true;
    Bus bus;
    EmulatedKeyboard* c = bus.backend.add_keyboard(other);
    Result refused = cli({"restore", file});
    QCOMPARE(refused.status, CLI_FAILED);
    QVERIFY2(refused.err.contains("saved from another keyboard") &&
                 refused.err.contains("uid 5423825229586453809") &&
                 refused.err.contains("18446744073709551615") && refused.err.contains("--force"),
             qPrintable(refused.err));
    // The refusal happens before any request that would change the board.
    QCOMPARE(bus.writes(), 0);

    // The option is accepted before the file name as well as after the command.
    Result forced = cli({"restore", "--force", file});
    QCOMPARE(forced.status, CLI_OK);
    QCOMPARE(c->keycode(0, 0, 1), quint16(0x0005));
    QCOMPARE(c->keycode(1, 0, 9), quint16(0x4104));
}

// Covers listing with no device, with two keyboards and one bootloader, and how --device picks a
// target or reports one that does not exist.
void TestCli::list_and_choosing_a_device()
{
    QTemporaryDir dir;
    Bus bus;
    // Nothing plugged: an empty list is no failure, a command on a keyboard is.
    Result empty = cli({"list"});
    // Listing nothing counts as success and writes only a note to stderr, leaving stdout empty for
    // scripts, while a command that needs a keyboard fails.
    QCOMPARE(empty.status, CLI_OK);
    QVERIFY(empty.out.isEmpty());
    QVERIFY(empty.err.contains("no Kelo keyboard or bootloader found"));
    Result none = cli({"backup", dir.filePath("x.kel")});
    QCOMPARE(none.status, CLI_FAILED);
    QVERIFY2(none.err.contains("no Kelo keyboard found"), qPrintable(none.err));

    EmulatedKeyboardConfig first = EmulatorFixture::small_config();
    EmulatedKeyboardConfig second = first;
    second.keyboard_id = 0x0102030405060708ULL;
    second.product = "Second Board";
    EmulatedKeyboard* one = bus.backend.add_keyboard(first);
    bus.backend.add_keyboard(second);
    // Plugs the first keyboard's bootloader in next to both keyboards, so the bus now has three
    // devices.
    bus.backend.plug(one->bootloader());
    const QString path1 = bus.path_of(0, "keyboard"), path2 = bus.path_of(1, "keyboard");
    const QString boot = bus.path_of(0, "bootloader");
    QVERIFY(!path1.isEmpty() && !path2.isEmpty() && !boot.isEmpty());

    Result listed = cli({"list"});
    QCOMPARE(listed.status, CLI_OK);
    QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Each list line has four tab-separated fields: path, uid in hex, kind and title.
    QVERIFY(lines.contains(path1 + '\t' + uid_hex(first.keyboard_id) +
                           "\tkeyboard\tKelo Emulated Keyboard"));
    QVERIFY(lines.contains(path2 + '\t' + uid_hex(second.keyboard_id) +
                           "\tkeyboard\tKelo Second Board"));
    // Only the prefix is checked for the bootloader line, because its title is not pinned down
    // here.
    QVERIFY(lines.filter(boot + '\t' + uid_hex(first.keyboard_id) + "\tbootloader\t").size() == 1);

    // Two keyboards: the command asks which, naming both.
    Result which = cli({"backup", dir.filePath("x.kel")});
    QCOMPARE(which.status, CLI_FAILED);
    QVERIFY2(which.err.contains("2 Kelo keyboards found") && which.err.contains(path1) &&
                 which.err.contains(path2) && which.err.contains("--device PATH"),
             qPrintable(which.err));
    // A command that stops because the target is ambiguous does not create the output file.
    QVERIFY(!QFile::exists(dir.filePath("x.kel")));

    const QString file = dir.filePath("second.kel");
    QCOMPARE(cli({"--device", path2, "backup", file}).status, CLI_OK);
    QCOMPARE(read_json(file)["uid"].get<quint64>(), second.keyboard_id);

    // The --device=PATH form is accepted as well as a separate argument, and a bootloader path is
    // rejected for commands that need a running keyboard.
    Result at_boot = cli({"backup", "--device=" + boot, file});
    QCOMPARE(at_boot.status, CLI_FAILED);
    QVERIFY(at_boot.err.contains("is a keyboard in its bootloader"));
    Result nowhere = cli({"restore", "--device", "/dev/nothing", file});
    QCOMPARE(nowhere.status, CLI_FAILED);
    QVERIFY(nowhere.err.contains("no Kelo keyboard at /dev/nothing"));
}

// Every failing command reports its cause on stderr and sends no write requests to the keyboard.
void TestCli::failures_name_the_fault_and_write_nothing()
{
    QTemporaryDir dir;
    Bus bus;
    EmulatedKeyboardConfig config = EmulatorFixture::small_config();
    config.start_unlocked = true;
    bus.backend.add_keyboard(config);

    Result missing = cli({"restore", dir.filePath("absent.kel")});
    QCOMPARE(missing.status, CLI_FAILED);
    QVERIFY2(missing.err.contains("restore failed: cannot read " + dir.filePath("absent.kel")),
             qPrintable(missing.err));

    // Not JSON, and JSON without the keymap: the keyboard object's own messages.
    const QString broken = dir.filePath("broken.kel");
    // Three bad contents: truncated JSON, a JSON array, and an object that has a uid but no
    // keymap.
    for (const QByteArray& content :
         {QByteArray("{\"uid\": 5423825229586453809, \"layout\": ["), QByteArray("[1, 2]"),
          QByteArray("{\"uid\": 5423825229586453809}")}) {
        write_file(broken, content);
        Result r = cli({"restore", broken});
        QCOMPARE(r.status, CLI_FAILED);
        QVERIFY2(r.err.startsWith("kelo-zq-cli: restore failed: "), qPrintable(r.err));
        // Counting writes after each attempt shows that a file which fails to parse is rejected
        // before any request reaches the board.
        QCOMPARE(bus.writes(), 0);
    }

    // The missing folders are not created, so the backup fails to write.
    Result unwritable = cli({"backup", dir.filePath("no/such/folder/x.kel")});
    QCOMPARE(unwritable.status, CLI_FAILED);
    QVERIFY(unwritable.err.contains("cannot write " + dir.filePath("no/such/folder/x.kel")));

    // An existing backup is only replaced by a complete one.
    const QString kept = dir.filePath("kept.kel");
    // The placeholder content is not JSON, so finding a layout key afterwards shows that the
    // backup overwrote it.
    write_file(kept, "old");
    QCOMPARE(cli({"backup", kept}).status, CLI_OK);
    QVERIFY(read_json(kept).contains("layout"));
}

// diff returns three separate statuses for match, difference and failure, prints a per-section
// report to stdout, and never writes to the board.
void TestCli::diff_tells_same_from_differs_from_error()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("board.kel");
    Bus bus;
    bus.backend.add_keyboard(used_board());
    QCOMPARE(cli({"backup", file}).status, CLI_OK);
    // Clearing the log makes the later write counts cover only the diff commands.
    bus.backend.clear_log();

    Result same = cli({"diff", file});
    QCOMPARE(same.status, CLI_DIFF_SAME);
    QVERIFY2(same.out.startsWith(file + " matches ") && same.out.contains("Keymap: the same\n") &&
                 same.out.contains("QMK settings: the same\n"),
             qPrintable(same.out));

    // The file moves away from the keyboard in a key, a combo and a setting.
    nlohmann::json doc = read_json(file);
    // Changes one keymap entry, one element of the first combo and setting 7 in the file, while
    // the board keeps its values.
    doc["layout"][0][0][1] = "KC_C";
    doc["combo"][0][4] = "KC_Z";
    doc["settings"]["7"] = 500;
    write_file(file, QByteArray::fromStdString(doc.dump()));
    Result differs = cli({"diff", file});
    QCOMPARE(differs.status, CLI_DIFF_DIFFERS);
    QVERIFY2(
        differs.out.startsWith(file + " differs from ") &&
            differs.out.contains("Keymap: 1 differs\n  layer 0, row 0, col 1: KC_B -> KC_C\n") &&
            differs.out.contains("Combos: 1 differs (combo 1)\n") &&
            differs.out.contains("Tap dance: the same\n") &&
            differs.out.contains("  setting 7: 1000 -> 500\n"),
        qPrintable(differs.out));
    QVERIFY(differs.err.isEmpty());
    // A comparison writes nothing.
    QCOMPARE(bus.writes(), 0);

    write_file(file, "{\"layout\": [");
    // Both an unparsable file and a missing one give the error status, with nothing printed to
    // stdout.
    for (const QString& bad : {file, dir.filePath("absent.kel")}) {
        Result error = cli({"diff", bad});
        QCOMPARE(error.status, CLI_DIFF_ERROR);
        QVERIFY2(error.out.isEmpty() && error.err.startsWith("kelo-zq-cli: diff failed: "),
                 qPrintable(error.err));
    }
    QCOMPARE(bus.writes(), 0);
}

// Flashing a running keyboard saves its current keymap, restarts it into its bootloader, writes
// the image and then restores the saved keymap. Files for the wrong keyboard, damaged files and
// keyboards without the needed bootloader are refused without a restart.
void TestCli::flash_carries_the_keymap_across()
{
    QTemporaryDir dir;
    const QByteArray payload(100, 'x');
    const QString good = dir.filePath("good.kfw");
    EmulatedKeyboardConfig config = EmulatorFixture::small_config();
    write_file(good, firmware_for(config.keyboard_id, payload));
    {
        // A keyboard without the Kabu bootloader is never restarted.
        Bus bus;
        EmulatedKeyboard* plain = bus.backend.add_keyboard(config);
        // The boot count is taken before the command, so an unchanged count proves the keyboard
        // was never restarted.
        int boots = plain->boots();
        Result refused = cli({"flash", good});
        QCOMPARE(refused.status, CLI_FAILED);
        QVERIFY2(refused.err.contains("has no Kabu bootloader"), qPrintable(refused.err));
        QCOMPARE(plain->boots(), boots);
    }
    // Marks the definition as having the Kabu bootloader; the refusal above came from a definition
    // without this entry.
    config.definition["kelo"] = {{"kabu", true}};
    config.start_unlocked = true;
    Bus bus;
    EmulatedKeyboard* emu = bus.backend.add_keyboard(config);
    // The user changed a key since the image was built.
    {
        // Changes a key through the device API directly, so the changed value exists only on the
        // board and has to be read back before flashing to survive.
        auto kb =
            std::static_pointer_cast<KeloKeyboard>(find_kelo_devices(nlohmann::json(), true)[0]);
        kb->open();
        kb->keyboard->set_key(0, 0, 1, 0x0007);
        kb->close();
    }

    // A file for another keyboard: refused before anything happens to this one.
    const QString wrong = dir.filePath("wrong.kfw");
    // The uid 42 differs from the emulated keyboard's id, so the file is refused.
    write_file(wrong, firmware_for(42, payload));
    int boots = emu->boots();
    Result refused = cli({"flash", wrong});
    QCOMPARE(refused.status, CLI_FAILED);
    QVERIFY2(refused.err.contains("固件UID与键盘UID不匹配"), qPrintable(refused.err));
    QCOMPARE(emu->boots(), boots);
    QVERIFY(!emu->flashed());

    // A damaged file: its digest is checked first.
    const QString damaged = dir.filePath("damaged.kfw");
    QByteArray bad = firmware_for(config.keyboard_id, payload);
    // Changing the last payload byte keeps the header intact but breaks the SHA-256 digest in it.
    bad[bad.size() - 1] = 'y';
    write_file(damaged, bad);
    Result broken = cli({"flash", damaged});
    QCOMPARE(broken.status, CLI_FAILED);
    QCOMPARE(emu->boots(), boots);

    Result flashed = cli({"flash", good});
    QVERIFY2(flashed.status == CLI_OK, qPrintable(flashed.err));
    QVERIFY(emu->flashed());
    // The bootloader's image may be longer than the payload, so only its first 100 bytes are
    // compared.
    QCOMPARE(emu->bootloader()->image().left(100), payload);
    QVERIFY(emu->bootloader()->insecure());
    QVERIFY2(flashed.err.contains("100%") && flashed.err.contains("正在恢复保存的布局"),
             qPrintable(flashed.err));
    // The new image started with its own keymap; the saved one was written back and the
    // keyboard locked again.
    QCOMPARE(emu->keycode(0, 0, 1), quint16(0x0007));
    // A key the user never changed keeps the new image's default, which shows the image really
    // started fresh before the restore.
    QCOMPARE(emu->keycode(0, 0, 0), quint16(0x29));
    QVERIFY(!emu->unlocked());
    // The backup on disk has done its job.
    QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QVERIFY(data.entryList({"layout-backup-*.kel"}, QDir::Files).isEmpty());
}

// A board already sitting in its bootloader is flashed directly: there is no keyboard to read a
// keymap from, and no restore message appears.
void TestCli::flash_a_keyboard_in_its_bootloader()
{
    QTemporaryDir dir;
    Bus bus;
    EmulatedKeyboardConfig config = EmulatorFixture::small_config();
    EmulatedKeyboard* emu = bus.backend.add_keyboard(config);
    // Swaps the keyboard for its bootloader on the bus, so only the bootloader can be found.
    bus.backend.replace(emu, emu->bootloader());
    const QByteArray payload(130, 'z');
    const QString file = dir.filePath("fw.kfw");
    write_file(file, firmware_for(config.keyboard_id, payload));

    Result flashed = cli({"flash", file});
    QVERIFY2(flashed.status == CLI_OK, qPrintable(flashed.err));
    QCOMPARE(emu->bootloader()->image().left(130), payload);
    // This path leaves the bootloader's insecure flag unset, unlike flashing a running keyboard
    // above.
    QVERIFY(!emu->bootloader()->insecure());
    QVERIFY(emu->flashed());
    QVERIFY(!flashed.err.contains("正在恢复保存的布局"));
}

// Each row gives arguments that must be rejected before any device is used, and a piece of the
// expected message.
void TestCli::usage_errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"save", "x"} << "unknown command 'save'";
    // Only the option name is checked, leaving the rest of the wording to the option parser.
    QTest::newRow("unknown option") << QStringList{"--quick", "list"} << "quick";
    QTest::newRow("backup without file")
        << QStringList{"backup"} << "backup needs exactly one FILE";
    QTest::newRow("restore two files")
        << QStringList{"restore", "a", "b"} << "restore needs exactly one FILE";
    QTest::newRow("list with argument") << QStringList{"list", "x"} << "list takes no arguments";
    QTest::newRow("list with device")
        << QStringList{"--device", "p", "list"} << "list takes neither --device nor --force";
    // Here --device comes last with no value after it, so only the option name is checked.
    QTest::newRow("device without path") << QStringList{"backup", "x", "--device"} << "device";
    QTest::newRow("device twice") << QStringList{"--device", "a", "--device", "b", "backup", "x"}
                                  << "--device given more than once";
    QTest::newRow("force on backup")
        << QStringList{"--force", "backup", "x"} << "--force belongs to restore";
    QTest::newRow("flash without file")
        << QStringList{"flash"} << "flash needs exactly one FILE.kfw";
    QTest::newRow("diff without file") << QStringList{"diff"} << "diff needs exactly one FILE";
    QTest::newRow("force on diff")
        << QStringList{"--force", "diff", "x"} << "--force belongs to restore";
    QTest::newRow("no-restore on restore")
        << QStringList{"--no-restore", "restore", "x"} << "--no-restore belongs to flash";
}

// Each row runs with an empty bus. A usage error must return CLI_USAGE, print nothing to stdout,
// and start stderr with the program name and end with the hint to run --help.
void TestCli::usage_errors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Bus bus;
    Result r = cli(args);
    QCOMPARE(r.status, CLI_USAGE);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("kelo-zq-cli: ") && r.err.contains(message) &&
                 r.err.contains("Try 'kelo-zq-cli --help'"),
             qPrintable(r.err));
}

// The help text must mention every command, option and the environment variable, and explain what
// diff's exit statuses mean.
void TestCli::help_says_everything()
{
    Result r = cli({"--help"});
    QCOMPARE(r.status, CLI_OK);
    for (const char* part :
         {"list", "backup FILE", "restore FILE", "diff FILE", "flash FILE.kfw", "--no-restore",
          "--device PATH", "--force", "--help", "KELO_EMULATOR", "Exit status",
          "0: the file matches", "1: it differs", "2: the comparison failed"})
        QVERIFY2(r.out.contains(part), part);
    // The short option must print exactly the same text as --help.
    QCOMPARE(cli({"-h"}).out, r.out);
}

// Runs the built program with its demo emulator and checks list, backup, restore, every diff
// outcome and a missing device, reading only exit codes and output as a user would see them.
void TestCli::program_with_demo_keyboard()
{
    QTemporaryDir dir;
    auto run = [](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELO_EMULATOR", "demo");
        p.setProcessEnvironment(env);
        // KELO_CLI_PATH is provided when the test is built. The process is waited on for up to 120
        // seconds.
        p.start(KELO_CLI_PATH, args);
        p.waitForFinished(120000);
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    auto [status, out, err] = run({"list"});
    QCOMPARE(status, 0);
    QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QStringList fields = lines[0].split('\t');
    QCOMPARE(fields.size(), 4);
    // The uid field holds eight bytes in hex, so it is always 16 characters long.
    QCOMPARE(fields[1].size(), 16);
    QCOMPARE(fields[2], QString("keyboard"));

    const QString file = dir.filePath("demo.kel");
    std::tie(status, out, err) = run({"backup", file});
    QVERIFY2(status == 0, qPrintable(err));
    QVERIFY(read_json(file)["layout"].is_array());
    // Uses the path printed by list, which shows that list output can be passed straight back to
    // --device.
    std::tie(status, out, err) = run({"--device", fields[0], "restore", file});
    QVERIFY2(status == 0, qPrintable(err));

    // diff's three exit statuses, from the program itself.
    std::tie(status, out, err) = run({"diff", file});
    QVERIFY2(status == CLI_DIFF_SAME, qPrintable(err));
    QVERIFY(out.contains(" matches "));
    nlohmann::json doc = read_json(file);
    // Flips the first key between two values, so the file differs from the board by exactly one
    // key whatever the demo board holds.
    doc["layout"][0][0][0] = doc["layout"][0][0][0] == "KC_Q" ? "KC_W" : "KC_Q";
    write_file(file, QByteArray::fromStdString(doc.dump()));
    std::tie(status, out, err) = run({"diff", file});
    QVERIFY2(status == CLI_DIFF_DIFFERS, qPrintable(err));
    QVERIFY(out.contains("Keymap: 1 differs"));
    write_file(file, "not json");
    std::tie(status, out, err) = run({"diff", file});
    QCOMPARE(status, CLI_DIFF_ERROR);
    QVERIFY(err.contains("diff failed"));

    std::tie(status, out, err) = run({"--device", "nowhere", "backup", file});
    // A missing device gives exit code 1, the same status used for the other failures here.
    QCOMPARE(status, 1);
    QVERIFY(err.contains("no Kelo keyboard at nowhere"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
