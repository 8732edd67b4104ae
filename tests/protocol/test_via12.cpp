// A plain VIA keyboard of protocol 12: it numbers keycodes the newer way, which the
// keyboard object translates where keycodes cross the wire and nowhere else.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/keycodes/keycode_numbering.h"
#include "emulator/demo_mode.h"
#include "emulator/via12_keyboard.h"
#include "tests/support/emulator_fixture.h"

using json = nlohmann::json;

namespace {

// 2 x 3 matrix, two encoders, one layout option, two layers, two macros.
EmulatedKeyboardConfig plain_via(int via_protocol)
{
    // Two rows of three keys and one row of two encoders; the single label gives the layout one
    // option.
    json def = matrix_definition(2, 3, json::array({encoder_row(2)}));
    def["layouts"]["labels"] = json::array({"Split space"});
    EmulatedKeyboardConfig c = basic_config(def);
    c.via_protocol = via_protocol;
    // A Kelo protocol of -1 makes this a plain VIA keyboard, the only kind that opens at protocol
    // 12.
    c.kelo_protocol = -1;
    c.serial_number = "";
    c.macro_count = 2;
    c.macro_buffer_size = 64;
    return c;
}

EmulatedKeyboardConfig via12_config()
{
    EmulatedKeyboardConfig c = plain_via(12);
    c.keymap[{0, 0, 0}] = 0x0029;    // KC_ESCAPE
    c.keymap[{0, 0, 1}] = 0x5221;    // MO(1)
    c.keymap[{0, 0, 2}] = 0x2229;    // LSFT_T(KC_ESCAPE)
    c.keymap[{0, 1, 0}] = 0x7C79;    // repeat key: none in the program's numbering
    c.keymap[{0, 1, 1}] = 0x00CD;    // mouse up
    c.keymap[{1, 1, 2}] = 0x7C00;    // bootloader
    c.encoders[{0, 1, 0}] = 0x00A9;  // volume up, clockwise
    c.encoders[{0, 1, 1}] = 0x7C02;  // debug toggle: none in the program's numbering
    // Tap mouse up, then "ok".
    c.macro_buffer = QByteArray(
        "\x01\xCD"
        "ok\0",
        5);
    return c;
}

// Passes the config's definition to reload, as every plain VIA load in these tests does, so each
// test starts with a keyboard already read.
struct Via12Fixture : EmulatorFixture {
    explicit Via12Fixture(const EmulatedKeyboardConfig& c = via12_config()) : EmulatorFixture(c)
    {
        keyboard->reload(c.definition);
    }
};

// The program's keycodes at every key, in order.
QList<int> keymap_of(const Keyboard& kb)
{
    QList<int> out;
    for (const auto& [addr, code] : kb.layout)
        out << code;
    for (const auto& [addr, code] : kb.encoder_layout)
        out << code;
    return out;
}

// The keyboard's own keycodes, as it holds them.
QList<int> wire_keymap_of(const EmulatedKeyboard& emu)
{
    // Twelve keys (two layers, two rows, three columns) and then eight encoder entries (two
    // layers, two encoders, two directions). Index 3 is layer 0, row 1, column 0.
    QList<int> out;
    for (int l = 0; l < 2; ++l)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                out << emu.keycode(l, r, c);
    for (int l = 0; l < 2; ++l)
        for (int e = 0; e < 2; ++e)
            for (int d = 0; d < 2; ++d)
                out << emu.encoder_keycode(l, e, d);
    return out;
}

}  // namespace

class TestVia12 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QmkSettings::initialize(repo_resource("qmk_settings.json")); }
    void only_plain_via_keyboards_open_data();
    void only_plain_via_keyboards_open();
    void open_reads_translated_keymap();
    void writes_translate_data();
    void writes_translate();
    void keycodes_without_equivalent_are_refused();
    void macro_key_actions_translate();
    void save_and_restore_keep_every_key();
    void restore_of_an_older_board_file();
    void restore_onto_an_older_board();
    void random_keycodes_survive_the_boundary();
    void emulated_board_is_found_through_the_via_stack();
};

void TestVia12::only_plain_via_keyboards_open_data()
{
    QTest::addColumn<int>("kelo");
    QTest::addColumn<bool>("opens");
    QTest::newRow("plain VIA") << -1 << true;
    // With a Kelo protocol set, a VIA 12 keyboard fails to load with a ProtocolError.
    QTest::newRow("Kelo 5") << 5 << false;
    QTest::newRow("Kelo 0") << 0 << false;
}

void TestVia12::only_plain_via_keyboards_open()
{
    QFETCH(int, kelo);
    QFETCH(bool, opens);
    EmulatedKeyboardConfig cfg = via12_config();
    cfg.kelo_protocol = kelo;
    EmulatorFixture f(cfg);
    if (opens) {
        f.keyboard->reload(cfg.definition);
        QCOMPARE(f.keyboard->via_protocol, 12);
    } else {
        QVERIFY_EXCEPTION_THROWN(f.keyboard->reload(), ProtocolError);
    }
}

void TestVia12::open_reads_translated_keymap()
{
    Via12Fixture f;
    Keyboard& kb = *f.keyboard;
    // A VIA 12 keyboard uses the newer numbering and reaches its lighting through menus instead of
    // the lighting commands checked below.
    QVERIFY(kb.newer_keycodes() && kb.lighting_through_menus());
    QCOMPARE(kb.layout.at({0, 0, 0}), 0x0029);
    // Reads translate into the program's numbering: 0x5221 becomes 0x5101, 0x2229 becomes 0x6229,
    // 0x00CD becomes 0x00F0 and 0x7C00 becomes RESET_KEYCODE. Codes with no equivalent are held as
    // foreign_keycode of their wire value and labelled in hex.
    QCOMPARE(kb.layout.at({0, 0, 1}), 0x5101);
    QCOMPARE(kb.layout.at({0, 0, 2}), 0x6229);
    QCOMPARE(kb.layout.at({0, 1, 0}), foreign_keycode(0x7C79));
    QCOMPARE(kb.layout.at({0, 1, 1}), 0x00F0);
    QCOMPARE(kb.layout.at({1, 1, 2}), RESET_KEYCODE);
    QCOMPARE(kb.encoder_layout.at({0, 1, 0}), 0x00A9);
    QCOMPARE(kb.encoder_layout.at({0, 1, 1}), foreign_keycode(0x7C02));
    QCOMPARE(Keycode::label(kb.layout.at({0, 1, 0})), QString("0x7C79"));

    // Encoders through VIA's own command, clockwise flag last; no Kelo command and no
    // lighting request reaches the keyboard.
    QCOMPARE(f.requests_with(QByteArray(1, char(CMD_VIA_ENCODER_GET_KEYCODE))).size(), 8);
    QVERIFY(f.requests().contains(req({CMD_VIA_ENCODER_GET_KEYCODE, 0, 1, 0})));
    for (const QByteArray& r : f.requests()) {
        const quint8 cmd = quint8(r[0]);
        QVERIFY2(cmd != CMD_VIA_KELO_PREFIX && cmd != CMD_VIA_LIGHTING_GET_VALUE &&
                     cmd != CMD_VIA_LIGHTING_SET_VALUE && cmd != CMD_VIA_LIGHTING_SAVE,
                 r.toHex().constData());
    }
    QCOMPARE(kb.layout_options, qint64(0));
}

void TestVia12::writes_translate_data()
{
    QTest::addColumn<bool>("encoder");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("sent");
    // The request is 0x05, then layer, row and column (0, 0, 2), then the translated code high
    // byte first: MO(2) 0x5102 goes out as 52 22.
    QTest::newRow("MO(2)") << false << 0x5102 << req({0x05, 0, 0, 2, 0x52, 0x22});
    QTest::newRow("KC_BTN1") << false << 0x00F4 << req({0x05, 0, 0, 2, 0x00, 0xD1});
    QTest::newRow("RGB_TOG") << false << 0x5CC2 << req({0x05, 0, 0, 2, 0x78, 0x20});
    // A kept keycode goes back out as the raw value it wraps.
    QTest::newRow("kept keycode") << false << foreign_keycode(0x7C7B)
                                  << req({0x05, 0, 0, 2, 0x7C, 0x7B});
    // set_encoder's direction 1 goes out as flag 0 in the last address byte, and 0x5F12 is sent as
    // 77 00.
    QTest::newRow("encoder, counter-clockwise")
        << true << 0x5F12 << req({CMD_VIA_ENCODER_SET_KEYCODE, 0, 1, 0, 0x77, 0x00});
}

void TestVia12::writes_translate()
{
    QFETCH(bool, encoder);
    QFETCH(int, code);
    QFETCH(QByteArray, sent);
    Via12Fixture f;
    f.clear();
    if (encoder)
        f.keyboard->set_encoder(0, 1, 1, code);
    else
        f.keyboard->set_key(0, 0, 2, code);
    QCOMPARE(f.requests(), QList<QByteArray>{sent});
    // The wire keycode is rebuilt high byte first from request bytes 4 and 5, then checked against
    // what the emulator now holds.
    const quint16 wire = quint16(quint8(sent[4]) << 8 | quint8(sent[5]));
    QCOMPARE(encoder ? f.emu->encoder_keycode(0, 1, 1) : f.emu->keycode(0, 0, 2), wire);
    // The copy holds what a fresh load reads.
    const int held =
        encoder ? f.keyboard->encoder_layout.at({0, 1, 1}) : f.keyboard->layout.at({0, 0, 2});
    // A fresh load reads back exactly the value the write held, so the write's translation and the
    // read's agree.
    f.keyboard->reload(f.emu->config().definition);
    QCOMPARE(encoder ? f.keyboard->encoder_layout.at({0, 1, 1}) : f.keyboard->layout.at({0, 0, 2}),
             held);
}

void TestVia12::keycodes_without_equivalent_are_refused()
{
    Via12Fixture f;
    f.clear();
    // The vendor's own keys exist only on Kelo keyboards.
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_key(0, 0, 0, 0x7AAC), ValueError);
    QVERIFY_EXCEPTION_THROWN(f.keyboard->set_encoder(0, 0, 0, 0x7ABB), ValueError);
    QVERIFY(f.requests().isEmpty());
    QCOMPARE(f.keyboard->layout.at({0, 0, 0}), 0x0029);
    // A kept keycode whose number the program knows is held as that keycode.
    f.keyboard->set_key(0, 0, 0, foreign_keycode(0x5221));
    QCOMPARE(f.keyboard->layout.at({0, 0, 0}), 0x5101);
    QCOMPARE(f.emu->keycode(0, 0, 0), quint16(0x5221));
}

void TestVia12::macro_key_actions_translate()
{
    Via12Fixture f;
    Keyboard& kb = *f.keyboard;
    // The buffer's tap of 0xCD is read as the program's 0x00F0.
    MacroList macros = kb.macros_deserialize(kb.macro);
    QCOMPARE(macros.size(), size_t(2));
    QCOMPARE(macros[0].size(), size_t(2));
    auto* tap = dynamic_cast<ActionTap*>(macros[0][0].get());
    QVERIFY(tap);
    QCOMPARE(tap->sequence, QVector<int>{0x00F0});

    // Written back with the keyboard's numbers; the editor's actions stay as they were.
    auto down = std::make_shared<ActionDown>(QVector<int>{0x00F9, 0x00E1});
    macros[1] = {down};
    kb.set_macro(kb.macros_serialize(macros));
    QCOMPARE(down->sequence, (QVector<int>{0x00F9, 0x00E1}));
    QCOMPARE(f.emu->macro_buffer().left(12), QByteArray("\x01\xCD"
                                                        "ok\0\x02\xD9\x02\xE1\0",
                                                        10) +
                                                 QByteArray(2, '\0'));
    // After a reload, save_macro names the keys in the program's numbering.
    kb.reload(f.emu->config().definition);
    const json saved = kb.save_macro();
    const json expected = json::parse(
        R"([[["tap", "KC_MS_U"], ["text", "ok"]], [["down", "KC_WH_U", "KC_LSHIFT"]]])");
    QCOMPARE(saved, expected);

    // A key without an equivalent cannot reach the keyboard's buffer.
    macros[1] = {std::make_shared<ActionTap>(QVector<int>{0x7AAC})};
    // The whole serialization throws, so nothing is written.
    QVERIFY_EXCEPTION_THROWN(kb.macros_serialize(macros), ValueError);
}

void TestVia12::save_and_restore_keep_every_key()
{
    Via12Fixture f;
    Keyboard& kb = *f.keyboard;
    // Refreshes the keycode tables from this keyboard, as every save in these tests does first.
    Keycode::recreate_keyboard_keycodes(kb.keycode_info());
    const QList<int> wire_before = wire_keymap_of(*f.emu);
    const QByteArray saved = kb.save_layout();
    const json doc = json::parse(saved.toStdString());
    // The program's names; keys without an equivalent are no key for other readers...
    const json first_row = json::array({"KC_ESCAPE", "MO(1)", "LSFT_T(KC_ESCAPE)"});
    QCOMPARE(doc["layout"][0][0], first_row);
    // The key holding 0x7C79 is written as -1 in the plain layout.
    QCOMPARE(doc["layout"][0][1][0], json(-1));
    const json encoder_1 = json::array({"KC_VOLU", -1});
    QCOMPARE(doc["encoder_layout"][0][1], encoder_1);
    // ... and kept in the keyboard's own numbering beside them.
    const json& kept = doc["keyboard_keycodes"];
    QCOMPARE(kept["via_protocol"], json(12));
    // Entries are layer, row, column and wire value: 31865 is 0x7C79 and 31746 is 0x7C02.
    const json kept_key = json::parse("[[0, 1, 0, 31865]]");
    const json kept_encoder = json::parse("[[0, 1, 1, 31746]]");
    QCOMPARE(kept["layout"], kept_key);
    QCOMPARE(kept["encoder_layout"], kept_encoder);
    QVERIFY(kept["about"].is_string());

    // Overwrites row 1 and the second encoder entry so that the restore has something to put back.
    for (int c = 0; c < 3; ++c)
        kb.set_key(0, 1, c, 0x0004);
    kb.set_encoder(0, 1, 1, 0x0004);
    kb.restore_layout(saved);
    QCOMPARE(wire_keymap_of(*f.emu), wire_before);
    kb.reload(f.emu->config().definition);
    // After a reload, a new save matches the first one byte for byte.
    QCOMPARE(kb.save_layout(), saved);
}

void TestVia12::restore_of_an_older_board_file()
{
    // Saved from a VIA 11 keyboard: the program's numbering, one vendor key.
    EmulatedKeyboardConfig old_cfg = plain_via(11);
    old_cfg.keymap[{0, 0, 0}] = 0x5101;  // MO(1)
    old_cfg.keymap[{0, 0, 1}] = 0x00F0;  // KC_MS_U
    old_cfg.keymap[{0, 0, 2}] = 0x7AAC;  // vendor UG_RGB_TOG
    old_cfg.keymap[{1, 0, 0}] = 0x5CC2;  // RGB_TOG
    EmulatorFixture old_board(old_cfg);
    old_board.keyboard->reload(old_cfg.definition);
    Keycode::recreate_keyboard_keycodes(old_board.keyboard->keycode_info());
    const QByteArray saved = old_board.keyboard->save_layout();
    // A file from a VIA 11 keyboard has no keyboard_keycodes section, so only its program-numbered
    // names are available.
    QVERIFY(!json::parse(saved.toStdString()).contains("keyboard_keycodes"));

    Via12Fixture f;
    f.keyboard->restore_layout(saved);
    // Translated to the newer numbering: 0x5101 becomes 0x5221, 0x00F0 becomes 0x00CD and 0x5CC2
    // becomes 0x7820.
    QCOMPARE(f.emu->keycode(0, 0, 0), quint16(0x5221));
    QCOMPARE(f.emu->keycode(0, 0, 1), quint16(0x00CD));
    QCOMPARE(f.emu->keycode(0, 0, 2), quint16(0x2229));  // left as it was
    QCOMPARE(f.emu->keycode(1, 0, 0), quint16(0x7820));
    QCOMPARE(f.emu->keycode(0, 1, 0), quint16(0x0000));  // the file's KC_NO
    QCOMPARE(f.keyboard->layout.at({0, 0, 0}), 0x5101);
}

void TestVia12::restore_onto_an_older_board()
{
    Via12Fixture f;
    Keycode::recreate_keyboard_keycodes(f.keyboard->keycode_info());
    const QByteArray saved = f.keyboard->save_layout();

    // The keymap only: encoders of a VIA keyboard before protocol 12 are not reachable.
    EmulatedKeyboardConfig old_cfg = plain_via(11);
    old_cfg.keymap[{0, 1, 0}] = 0x0005;
    EmulatorFixture old_board(old_cfg);
    old_board.keyboard->reload(old_cfg.definition);
    json doc = json::parse(saved.toStdString());
    // Emptied so the restore touches only the keymap.
    doc["encoder_layout"] = json::array();
    old_board.keyboard->restore_layout(QByteArray::fromStdString(doc.dump()));
    // Written in the program's numbering, which an older board uses on the wire as well.
    QCOMPARE(old_board.emu->keycode(0, 0, 1), quint16(0x5101));
    QCOMPARE(old_board.emu->keycode(0, 1, 1), quint16(0x00F0));
    QCOMPARE(old_board.emu->keycode(1, 1, 2), quint16(RESET_KEYCODE));
    // A key without an equivalent stays as it was on the older keyboard.
    QCOMPARE(old_board.emu->keycode(0, 1, 0), quint16(0x0005));

    // And back: everything but that key returns to what the newer keyboard had.
    Keycode::recreate_keyboard_keycodes(old_board.keyboard->keycode_info());
    // In this file the older board's 0x0005 at layer 0, row 1, column 0 replaces the -1, so only
    // that key differs once restored.
    json from_old = json::parse(old_board.keyboard->save_layout().toStdString());
    from_old["encoder_layout"] = json::array();
    Via12Fixture back;
    QList<int> before = wire_keymap_of(*back.emu);
    back.keyboard->restore_layout(QByteArray::fromStdString(from_old.dump()));
    QList<int> after = wire_keymap_of(*back.emu);
    QCOMPARE(after[3], 0x0005);  // layer 0, row 1, col 0
    before[3] = 0x0005;
    QCOMPARE(after, before);
}

void TestVia12::random_keycodes_survive_the_boundary()
{
    // Every 16-bit value the keyboard may hold: read, saved, overwritten, restored.
    QRandomGenerator rng(12);
    for (int round = 0; round < 20; ++round) {
        EmulatedKeyboardConfig cfg = plain_via(12);
        for (int l = 0; l < 2; ++l)
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c)
                    cfg.keymap[{l, r, c}] = quint16(rng.bounded(0x10000));
        for (int l = 0; l < 2; ++l)
            for (int e = 0; e < 2; ++e)
                for (int d = 0; d < 2; ++d)
                    cfg.encoders[{l, e, d}] = quint16(rng.bounded(0x10000));
        Via12Fixture f(cfg);
        const QList<int> wire = wire_keymap_of(*f.emu);
        for (const auto& [addr, code] : f.keyboard->layout) {
            const int sent =
                f.emu->keycode(std::get<0>(addr), std::get<1>(addr), std::get<2>(addr));
            // Translating each held code back gives exactly the wire value it was read from.
            QCOMPARE(f.keyboard->keycode_to_wire(code), std::optional<int>(sent));
        }
        const QList<int> held = keymap_of(*f.keyboard);
        const QByteArray saved = f.keyboard->save_layout();
        // The loop runs over a copy because set_key changes layout while it runs.
        for (const auto& entry : std::map<KeymapAddress, int>(f.keyboard->layout))
            f.keyboard->set_key(std::get<0>(entry.first), std::get<1>(entry.first),
                                std::get<2>(entry.first), 0x0004);
        for (const auto& entry : std::map<KeymapAddress, int>(f.keyboard->encoder_layout))
            f.keyboard->set_encoder(std::get<0>(entry.first), std::get<1>(entry.first),
                                    std::get<2>(entry.first), 0x0004);
        // The restore must bring back both the wire values and the held codes.
        f.keyboard->restore_layout(saved);
        QCOMPARE(wire_keymap_of(*f.emu), wire);
        QCOMPARE(keymap_of(*f.keyboard), held);
    }
}

void TestVia12::emulated_board_is_found_through_the_via_stack()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("pad.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Vendor id 0x1234 and product id 0x5678.
    file.write(R"({"name": "Pad", "vendorId": "0x1234", "productId": "0x5678",
                   "matrix": {"rows": 1, "cols": 2}, "layouts": {"keymap": [["0,0", "0,1"]]}})");
    file.close();
    EmulatorBackend backend;
    // The "via12:" prefix and the file path yield exactly one emulator.
    QCOMPARE(add_emulators(backend, "via12:" + file.fileName(), nullptr), 1);
    const json definitions = emulated_via_definitions(backend);
    QCOMPARE(definitions.size(), size_t(1));
    // The key is the decimal of 0x12345678, the vendor id in the high 16 bits and the product id
    // in the low 16.
    QVERIFY(definitions.contains("305419896"));

    // Device discovery goes through the emulator backend until it is reset to null at the end.
    set_hid_backend(&backend);
    const KeloDeviceList found = find_kelo_devices({{"definitions", definitions}}, true);
    QCOMPARE(found.size(), 1);
    auto kb = std::dynamic_pointer_cast<KeloKeyboard>(found[0]);
    // The board is found as a KeloKeyboard that talks through the VIA stack.
    QVERIFY(kb && kb->via_stack);
    kb->open(definitions["305419896"]);
    QCOMPARE(kb->keyboard->via_protocol, 12);
    QCOMPARE(kb->keyboard->layout.at({0, 0, 1}), 0x0005);
    kb->close();
    set_hid_backend(nullptr);
}

QTEST_GUILESS_MAIN(TestVia12)
#include "test_via12.moc"
