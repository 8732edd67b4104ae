/*
 * Drives a Keyboard object against an emulated device and checks what each write sends. set_key,
 * set_encoder and set_layout_options send one request only when the value changes, and -1 is a
 * no-op; out-of-range arguments throw ValueError before anything is sent. The layout-file tests
 * save a keyboard to JSON and compare the exact text, then restore files onto the same keyboard, a
 * fresh one or a smaller one, and check the requests the fixture recorded. Each test reloads the
 * keyboard and then calls clear(), so only the requests made by the code under test are counted.
 * Malformed files must fail with a ValueError and leave both the device and the cached layout
 * untouched.
 */
#include <QtTest>

#include <limits>

#include "core/app/errors.h"
#include "core/protocol/layout_file.h"
#include "tests/support/emulator_fixture.h"

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Registers QList<QByteArray> with the meta-type system so data tables can hold the expected
// request lists that QFETCH reads back.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// 2 x 3 matrix, one encoder, layout options, the given layers.
EmulatedKeyboardConfig writes_config(int layers = 2)
{
    json def = matrix_definition(2, 3, json::array({encoder_row(1)}));
    // A labels entry gives the definition layout options; erasing it makes set_layout_options send
    // nothing and leaves layout_options at -1.
    def["layouts"]["labels"] = json::array({"Split space"});
    EmulatedKeyboardConfig cfg = basic_config(def);
    cfg.layers = layers;
    cfg.layout_options = 1;
    // Every key gets a distinct code from 4 + layer * 6 + row * 3 + col, so tests can predict
    // values: layer 1, row 1, col 2 holds 4 + 6 + 3 + 2 = 15, and layer 0, row 0, col 1 holds 5.
    for (int l = 0; l < layers; ++l)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                cfg.keymap[{l, r, c}] = quint16(4 + l * 6 + r * 3 + c);
    cfg.encoders[{0, 0, 0}] = 0x0051;
    cfg.encoders[{0, 0, 1}] = 0x0052;
    return cfg;
}

// A richer keyboard for round trips: macros, dynamic entries, settings.
EmulatedKeyboardConfig full_config(int layers = 4)
{
    // Builds on writes_config, so the keymap formula and the two encoder codes still hold here.
    EmulatedKeyboardConfig cfg = writes_config(layers);
    cfg.macro_count = 3;
    cfg.macro_buffer_size = 64;
    // "hé": text outside ASCII must come back unchanged from a save and restore.
    cfg.macro_buffer = QByteArray("h\xc3\xa9\0\x01\x04\x01\x05\0\0", 10);
    cfg.tap_dance_count = 2;
    cfg.combo_count = 2;
    cfg.key_override_count = 1;
    cfg.tap_dance = {{0x29, 0, 0x39, 0, 0, 0, 0, 0, 200, 0}};
    cfg.combos = {{0x04, 0, 0x05, 0, 0, 0, 0, 0, 0x29, 0}};
    // Id 40 is not in the loaded settings definition, so after reload the keyboard keeps only the
    // other three.
    cfg.qmk_settings = {{7, 2, 200}, {8, 1, 3}, {12, 2, 0x0102}, {40, 1, 1}};
    return cfg;
}

// Saves a keyboard made from cfg to a layout file, restores it onto the same keyboard
// with an empty macro buffer, and returns the buffer the keyboard then holds.
QByteArray macro_buffer_after_save_and_restore(EmulatedKeyboardConfig cfg)
{
    // The first fixture lives in its own scope, so it is destroyed before the fresh one is built
    // from the same config.
    QByteArray saved;
    {
        EmulatorFixture f(cfg);
        f.keyboard->reload();
        saved = f.keyboard->save_layout();
    }
    // With the buffer cleared, any macro bytes found afterwards can only have come from the saved
    // file.
    cfg.macro_buffer.clear();
    EmulatorFixture fresh(cfg);
    RecordingUnlocker unlocker(fresh.emu);
    fresh.keyboard->reload();
    fresh.keyboard->restore_layout(saved);
    // The whole emulator buffer is returned, so callers compare only its first buffer.size()
    // bytes.
    return fresh.emu->macro_buffer();
}
}  // namespace

// Each private slot is a test case; a slot whose name ends in _data fills the table for the slot
// of the same name without that suffix.
class TestKeyboardWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void set_key_data();
    void set_key();
    void reset_keycode_needs_unlock();
    void set_encoder();
    void set_layout_options();
    void writes_outside_the_keyboard();
    void save_format();
    void key_override_member_order();
    void escapes();
    void largest_uid_survives();
    void round_trip_sends_only_settings();
    void macro_bytes_survive_save_and_restore_data();
    void macro_bytes_survive_save_and_restore();
    void random_macro_buffers_survive_save_and_restore();
    void restore_onto_smaller_keyboard();
    void restore_entries_data();
    void restore_entries();
    void bad_files_data();
    void bad_files();
};

void TestKeyboardWrites::initTestCase()
{
    // Loads the settings definitions once before the first test; the settings count and the
    // settings sent in round_trip_sends_only_settings depend on which ids it knows.
    QmkSettings::initialize(repo_resource("qmk_settings.json"));
}

void TestKeyboardWrites::set_key_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<QByteArray>>("sent");
    // The request carries layer, row and column, then the code high byte first: 0x4104 goes out as
    // 0x41, 0x04.
    QTest::newRow("new code") << 0x4104 << QList<QByteArray>{req({0x05, 1, 1, 2, 0x41, 0x04})};
    // 4 + 6 + 3 + 2 = 15 is the code writes_config already put at layer 1, row 1, col 2, so
    // nothing is sent.
    QTest::newRow("unchanged") << (4 + 6 + 3 + 2) << QList<QByteArray>{};
    QTest::newRow("no keycode") << -1 << QList<QByteArray>{};
}

void TestKeyboardWrites::set_key()
{
    QFETCH(int, code);
    QFETCH(QList<QByteArray>, sent);
    EmulatorFixture f(writes_config());
    f.keyboard->reload();
    // Reload reads the whole keyboard, so the recorded requests are cleared to count only the
    // write.
    f.clear();
    int before = f.keyboard->layout.at({1, 1, 2});
    f.keyboard->set_key(1, 1, 2, code);
    QCOMPARE(f.requests(), sent);
    // For -1 both the cached layout and the device keep the earlier code; otherwise both hold the
    // new one.
    int expected = code < 0 ? before : code;
    QCOMPARE(f.keyboard->layout.at({1, 1, 2}), expected);
    QCOMPARE(int(f.emu->keycode(1, 1, 2)), expected);
}

void TestKeyboardWrites::reset_keycode_needs_unlock()
{
    EmulatorFixture f(writes_config());
    RecordingUnlocker unlocker(f.emu);
    f.keyboard->reload();
    // Each write of RESET_KEYCODE, to a key or to an encoder, calls the unlocker once.
    f.keyboard->set_key(0, 0, 0, RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 1);
    QCOMPARE(int(f.emu->keycode(0, 0, 0)), RESET_KEYCODE);
    f.keyboard->set_encoder(0, 0, 1, RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 2);
    QCOMPARE(int(f.emu->encoder_keycode(0, 0, 1)), RESET_KEYCODE);

    // Writing it again asks for nothing and sends nothing.
    f.emu->release_all();
    f.keyboard->lock();
    f.clear();
    // Both targets already hold RESET_KEYCODE, so neither the unlocker nor the device is asked.
    f.keyboard->set_key(0, 0, 0, RESET_KEYCODE);
    f.keyboard->set_encoder(0, 0, 1, RESET_KEYCODE);
    QCOMPARE(unlocker.calls, 2);
    QVERIFY(f.requests().isEmpty());

    // Without an unlock procedure a locked keyboard refuses the write before it is sent.
    Unlocker::set_implementation(nullptr);
    f.clear();
    // Key 0, 0, 1 holds 5, so this is a real change; only the single request in the expected list
    // goes out before the throw, and the cached layout stays at 5.
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_key(0, 0, 1, RESET_KEYCODE), RuntimeError);
    QCOMPARE(f.requests(), QList<QByteArray>{req({0xFE, 0x05})});
    QCOMPARE(f.keyboard->layout.at({0, 0, 1}), 5);
}

void TestKeyboardWrites::set_encoder()
{
    EmulatorFixture f(writes_config());
    f.keyboard->reload();
    f.clear();
    // Arguments are layer, encoder and direction; the request repeats them and then the code, high
    // byte first.
    f.keyboard->set_encoder(1, 0, 1, 0x1234);
    f.keyboard->set_encoder(0, 0, 0, 0x0051);  // unchanged
    f.keyboard->set_encoder(0, 0, 0, -1);
    // Only the first of the three calls sends: the second repeats the stored code and the third
    // passes -1.
    QCOMPARE(f.requests(), QList<QByteArray>{req({0xFE, 0x04, 1, 0, 1, 0x12, 0x34})});
    QCOMPARE(int(f.emu->encoder_keycode(1, 0, 1)), 0x1234);
    QCOMPARE(f.keyboard->encoder_layout.at({1, 0, 1}), 0x1234);
}

void TestKeyboardWrites::set_layout_options()
{
    EmulatorFixture f(writes_config());
    f.keyboard->reload();
    f.clear();
    // Layout options use the full 32 bits and go out high byte first; the repeated call and the -1
    // call send nothing.
    f.keyboard->set_layout_options(0xA1B2C3D4);
    f.keyboard->set_layout_options(0xA1B2C3D4);
    f.keyboard->set_layout_options(-1);
    QCOMPARE(f.requests(), QList<QByteArray>{req({0x03, 0x02, 0xA1, 0xB2, 0xC3, 0xD4})});
    QCOMPARE(f.emu->layout_options(), 0xA1B2C3D4u);
    QCOMPARE(f.keyboard->layout_options, qint64(0xA1B2C3D4));

    // A keyboard without layout options never gets the request.
    EmulatedKeyboardConfig cfg = writes_config();
    // Without layout labels the keyboard reports -1 for layout options and ignores
    // set_layout_options.
    cfg.definition["layouts"].erase("labels");
    EmulatorFixture g(cfg);
    g.keyboard->reload();
    g.clear();
    g.keyboard->set_layout_options(5);
    QVERIFY(g.requests().isEmpty());
    QCOMPARE(g.keyboard->layout_options, qint64(-1));
}

void TestKeyboardWrites::writes_outside_the_keyboard()
{
    EmulatorFixture f(writes_config());
    f.keyboard->reload();
    f.clear();
    // Each call is rejected before sending: layer 2 is past the two layers, 0x10000 needs 17 bits,
    // encoder 1 does not exist, and 0x100000000 needs 33 bits.
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_key(2, 0, 0, 4), ValueError);
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_key(0, 0, 0, 0x10000), ValueError);
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_encoder(0, 1, 0, 4), ValueError);
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_layout_options(0x100000000LL), ValueError);
    QVERIFY(f.requests().isEmpty());
}

void TestKeyboardWrites::save_format()
{
    // One key at 0,0 in the layout but a 1 x 2 matrix, so matrix position 0,1 exists on the device
    // without a layout key.
    json def = matrix_definition(0, 0, json::array({json::array({"0,0"}), encoder_row(1)}));
    def["matrix"] = {{"rows", 1}, {"cols", 2}};
    EmulatedKeyboardConfig cfg = basic_config(def);
    cfg.layers = 1;
    cfg.keyboard_id = 42;
    cfg.keymap[{0, 0, 0}] = 4;
    cfg.keymap[{0, 0, 1}] = 7;  // not in the layout: written as -1
    cfg.encoders[{0, 0, 0}] = 5;
    cfg.encoders[{0, 0, 1}] = 0x7E80;  // no name: a number
    // Settings are given as id 7 then id 1, yet the expected file lists id 1 first.
    cfg.qmk_settings = {{7, 2, 200}, {1, 1, 3}};
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    f.clear();
    QByteArray saved = f.keyboard->save_layout();
    // Saving reads only the cached state and sends nothing.
    QVERIFY(f.requests().isEmpty());
    // The whole text is compared, so member order, the space after each colon and comma, and -1
    // for layout options are all part of the format.
    QCOMPARE(
        QString::fromUtf8(saved),
        QString(
            R"({"version": 1, "uid": 42, "layout": [[["KC_A", -1]]], "encoder_layout": [[["KC_B", 32384]]], )"
            R"("layout_options": -1, "macro": [], "kelo_protocol": 5, "via_protocol": 9, "tap_dance": [], )"
            R"("combo": [], "key_override": [], "settings": {"1": 3, "7": 200}})"));
}

void TestKeyboardWrites::key_override_member_order()
{
    EmulatorFixture f(full_config());
    f.keyboard->reload();
    QByteArray saved = f.keyboard->save_layout();
    // Member names are searched from the start of the first key override object, and each must
    // come after the one before, which fixes the order of all seven.
    int at = saved.indexOf("\"key_override\": [{");
    QVERIFY(at > 0);
    int last = at;
    for (const char* name : {"trigger", "replacement", "layers", "trigger_mods",
                             "negative_mod_mask", "suppressed_mods", "options"}) {
        int pos = saved.indexOf(QByteArray("\"") + name + "\": ", at);
        QVERIFY2(pos > last, name);
        last = pos;
    }
}

void TestKeyboardWrites::escapes()
{
    // ordered_json keeps insertion order, so "z" is written before "a".
    ojson doc = ojson::object();
    doc["z"] = "\xc3\xa9\xf0\x9f\x98\x80\n\t\"\\\x01/~\x7f";
    doc["a"] = ojson::array({1, -2, true, nullptr, ojson::object()});
    QCOMPARE(
        write_layout_json(doc),
        QByteArray(
            R"({"z": "\u00e9\ud83d\ude00\n\t\"\\\u0001/~\u007f", "a": [1, -2, true, null, {}]})"));
}

void TestKeyboardWrites::largest_uid_survives()
{
    EmulatedKeyboardConfig cfg = writes_config();
    // The largest 64-bit id must be written as the full unsigned decimal and must parse back
    // unchanged.
    cfg.keyboard_id = std::numeric_limits<quint64>::max();
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    QByteArray saved = f.keyboard->save_layout();
    QVERIFY(saved.contains("\"uid\": 18446744073709551615,"));
    json doc = json::parse(saved.toStdString());
    QCOMPARE(doc.at("uid").get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    // Written back it is still accepted.
    f.keyboard->restore_layout(saved);
}

void TestKeyboardWrites::round_trip_sends_only_settings()
{
    EmulatorFixture f(full_config());
    f.keyboard->reload();
    QCOMPARE(int(f.keyboard->settings.size()), 3);  // id 40 is unknown to the definition
    QByteArray saved = f.keyboard->save_layout();
    QVERIFY(saved.contains("\"macro\": [[[\"text\", \"h\\u00e9\"]], [[\"delay\", 1020]], []]"));
    f.clear();
    // Everything in the file matches the keyboard, so no keycode, encoder, macro or table write is
    // made; the three known settings are still sent, in id order.
    f.keyboard->restore_layout(saved);
    QList<QByteArray> sent = f.requests();
    QCOMPARE(sent.size(), 3);
    // Each setting request carries the id and then the value, each low byte first: setting 12, two
    // bytes wide with value 0x0102, goes out as 12, 0, 0x02, 0x01.
    QCOMPARE(sent[0], req({0xFE, 0x0B, 7, 0, 200, 0}));
    QCOMPARE(sent[1], req({0xFE, 0x0B, 8, 0, 3}));
    QCOMPARE(sent[2], req({0xFE, 0x0B, 12, 0, 0x02, 0x01}));
    // A save after the restore must give byte-identical text.
    QCOMPARE(f.keyboard->save_layout(), saved);
}

void TestKeyboardWrites::macro_bytes_survive_save_and_restore_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain ASCII") << QByteArray("hello");
    // The rows mix valid UTF-8, a byte-order mark in several places and sequences that are not
    // valid UTF-8; each must come back byte for byte.
    QTest::newRow("leading byte-order mark") << QByteArray(
        "\xEF\xBB\xBF"
        "ab");
    QTest::newRow("byte-order mark inside") << QByteArray(
        "a\xEF\xBB\xBF"
        "b");
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("valid high bytes") << QByteArray("\xC3\xA9\xE2\x82\xAC!");
    QTest::newRow("invalid bytes") << QByteArray(
        "\xFF\xFE"
        "a\x80");
    QTest::newRow("truncated sequence") << QByteArray("a\xE4\xB8");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80z");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
}

void TestKeyboardWrites::macro_bytes_survive_save_and_restore()
{
    // Whatever bytes a keyboard holds in a macro's text come back exactly from its
    // layout file, onto a factory-fresh keyboard.
    QFETCH(QByteArray, text);
    EmulatedKeyboardConfig cfg = full_config();
    // The text forms the first macro, closed by its NUL, and the fixed bytes after it are the same
    // for every row; hex strings are compared so that a failure shows the bytes.
    const QByteArray buffer = text + QByteArray("\0\x01\x04\x01\x05\0\0", 7);
    cfg.macro_buffer = buffer;
    QCOMPARE(macro_buffer_after_save_and_restore(cfg).left(buffer.size()).toHex(), buffer.toHex());
}

void TestKeyboardWrites::random_macro_buffers_survive_save_and_restore()
{
    // Text bytes of every kind between key actions and delays, in every macro.
    const QList<QByteArray> pieces = {"\xEF\xBB\xBF",
                                      "\xC3\xA9",
                                      "\xF0\x9F\x98\x80",
                                      "\xEF",
                                      "\x80",
                                      "\x02",
                                      "a",
                                      QByteArray("\x01\x01\x04", 3),
                                      QByteArray("\x01\x05\x04\x01", 4),
                                      QByteArray("\x01\x04\x05\x02", 4)};
    // Seeds 1 to 20 fix the sequences, and the failure message prints the seed and the buffer so a
    // failing case can be rerun.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator rng(seed);
        EmulatedKeyboardConfig cfg = full_config(1);
        // At most 11 pieces of up to 4 bytes plus a NUL per macro gives 3 * 45 = 135 bytes, within
        // the 256 set here.
        cfg.macro_buffer_size = 256;
        QByteArray buffer;
        for (int m = 0; m < cfg.macro_count; ++m) {
            const int n = rng.bounded(0, 12);
            for (int i = 0; i < n; ++i)
                buffer += pieces[rng.bounded(pieces.size())];
            // Each macro ends with a NUL, which makes an empty macro when n is 0.
            buffer += '\0';
        }
        cfg.macro_buffer = buffer;
        QVERIFY2(
            macro_buffer_after_save_and_restore(cfg).left(buffer.size()) == buffer,
            qPrintable(QString("seed %1: %2").arg(seed).arg(QString::fromLatin1(buffer.toHex()))));
    }
}

void TestKeyboardWrites::restore_onto_smaller_keyboard()
{
    QByteArray saved;
    {
        // The source keyboard has four layers, puts 0x100 + layer at row 0, col 0 on every layer,
        // and adds an encoder code on layer 3.
        EmulatedKeyboardConfig big = full_config(4);
        for (int l = 0; l < 4; ++l)
            big.keymap[{l, 0, 0}] = quint16(0x100 + l);
        big.encoders[{3, 0, 0}] = 0x0042;
        EmulatorFixture f(big);
        f.keyboard->reload();
        saved = f.keyboard->save_layout();
    }
    // Two layers, one row of two keys, no encoder.
    EmulatedKeyboardConfig small = basic_config(matrix_definition(1, 2));
    small.keymap[{0, 0, 1}] = 5;  // already what the file holds
    EmulatorFixture f(small);
    f.keyboard->reload();
    f.clear();
    // Only the file entries that exist on the small keyboard are written; the file's layers 2 and
    // 3, its row 1 and its encoders produce no requests.
    f.keyboard->restore_layout(saved);
    QList<QByteArray> keymap_writes = f.requests_with(QByteArray(1, char(CMD_VIA_SET_KEYCODE)));
    // Layer 0 col 0 takes 0x0100 and layer 1 col 0 takes 0x0101; layer 1 col 1 takes 4 + 6 + 0 + 1
    // = 11, while layer 0 col 1 already holds 5 and is skipped.
    QCOMPARE(keymap_writes,
             (QList<QByteArray>{req({0x05, 0, 0, 0, 0x01, 0x00}), req({0x05, 1, 0, 0, 0x01, 0x01}),
                                req({0x05, 1, 0, 1, 0x00, 0x0B})}));
    // No encoder write and no layout-options write is sent to this keyboard.
    QVERIFY(f.requests_with(QByteArray("\xFE\x04", 2)).isEmpty());
    QVERIFY(f.requests_with(QByteArray(1, char(CMD_VIA_SET_KEYBOARD_VALUE))).isEmpty());
    QCOMPARE(int(f.emu->keycode(1, 0, 0)), 0x101);
}

void TestKeyboardWrites::restore_entries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<QByteArray>>("sent");
    // The file's single key maps to layer 0, row 0, col 0, which holds 4; each form of entry
    // becomes the code shown, high byte first, such as 513 = 0x0201 sent as 0x02, 0x01.
    QTest::newRow("-1 leaves the key") << "-1" << QList<QByteArray>{};
    QTest::newRow("name") << "\"KC_B\"" << QList<QByteArray>{req({0x05, 0, 0, 0, 0x00, 0x05})};
    QTest::newRow("expression") << "\"LT(1, KC_B)\""
                                << QList<QByteArray>{req({0x05, 0, 0, 0, 0x41, 0x05})};
    QTest::newRow("number") << "513" << QList<QByteArray>{req({0x05, 0, 0, 0, 0x02, 0x01})};
    QTest::newRow("unknown name writes 0")
        << "\"NOT_A_KEY\"" << QList<QByteArray>{req({0x05, 0, 0, 0, 0, 0})};
}

void TestKeyboardWrites::restore_entries()
{
    QFETCH(QString, entry);
    QFETCH(QList<QByteArray>, sent);
    EmulatedKeyboardConfig cfg = writes_config();
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    f.clear();
    QString file =
        QString(R"({"layout": [[[%1]]], "encoder_layout": [], "layout_options": -1})").arg(entry);
    f.keyboard->restore_layout(file.toUtf8());
    QCOMPARE(f.requests(), sent);
}

void TestKeyboardWrites::bad_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // tail supplies the other two required members, so each row lacks only the part it tests.
    const QString tail = R"("encoder_layout": [], "layout_options": 1)";
    QTest::newRow("not json") << "{\"layout\": ["
                              << "invalid layout file: not valid JSON";
    QTest::newRow("not an object") << "[1]"
                                   << "invalid layout file: the top level is not an object";
    QTest::newRow("no layout") << "{" + tail + "}"
                               << "invalid layout file: the member \"layout\" is missing";
    QTest::newRow("no encoder_layout")
        << R"({"layout": [], "layout_options": 1})"
        << "invalid layout file: the member \"encoder_layout\" is missing";
    QTest::newRow("no layout_options")
        << R"({"layout": [[["KC_B"]]], "encoder_layout": []})"
        << "invalid layout file: the member \"layout_options\" is missing";
    QTest::newRow("keycode too wide") << R"({"layout": [[["KC_B", 70000]]], )" + tail + "}"
                                      << "invalid layout file: keycode 70000 does not fit 16 bits";
    QTest::newRow("keycode object") << R"({"layout": [[["KC_B", {}]]], )" + tail + "}"
                                    << "invalid layout file: {} is not a keycode";
    QTest::newRow("bad encoder pair")
        << R"({"layout": [], "encoder_layout": [[[1]]], "layout_options": 1})"
        << "invalid layout file: encoder 0 of layer 0 is not a pair of keycodes";
    QTest::newRow("setting too wide")
        << R"({"layout": [[["KC_B"]]], )" + tail + R"(, "settings": {"8": 256}})"
        << "invalid layout file: value 256 of QMK setting 8 does not fit in 1 bytes";
    QTest::newRow("setting id") << R"({"layout": [], )" + tail + R"(, "settings": {"x": 1}})"
                                << "invalid layout file: setting id \"x\" is not an integer";
    // Members checked after the keymap: still nothing may be written before the error.
    QTest::newRow("last tap dance malformed")
        << R"({"layout": [[["KC_B"]]], )" + tail +
               R"(, "tap_dance": [["KC_A", "KC_B", "KC_NO", "KC_NO", 200], ["KC_A", 200]]})"
        << "saved tap dance [\"KC_A\",200] must hold four keycodes and a tapping term";
    QTest::newRow("macro not a list of actions")
        << R"({"layout": [[["KC_B"]]], )" + tail + R"(, "macro": [[["text", "x"]], 5]})"
        << "saved macro 5 is not a list of actions";
}

void TestKeyboardWrites::bad_files()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    EmulatorFixture f(full_config());
    f.keyboard->reload();
    f.clear();
    try {
        f.keyboard->restore_layout(file.toUtf8());
        QFAIL("no error");
    } catch (const ValueError& e) {
        // Only the start of the message is checked, so details after it are allowed.
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    // The whole file is checked before any write, so nothing is sent and key 0, 0, 0 keeps its
    // code 4.
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(f.keyboard->layout.at({0, 0, 0}), 4);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestKeyboardWrites)
#include "test_keyboard_writes.moc"
