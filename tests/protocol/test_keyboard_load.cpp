/*
 * Checks how a Keyboard loads from an emulated device. Each test builds an EmulatedKeyboardConfig
 * through basic_config, adjusts it, and wraps it in an EmulatorFixture. It then calls reload() on
 * the fixture's keyboard and checks two things: the fields the load filled in, and the raw request
 * bytes the emulator recorded. Requests are picked out by their leading bytes through
 * requests_with and compared whole against req(...) images. Failure tests check the exception type
 * and message prefix, and the state the keyboard is left in.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_connection.h"
#include "emulator/lzma_pack.h"
#include "tests/support/emulator_fixture.h"

using json = nlohmann::json;

// Each private slot is one test. A slot ending in _data supplies named rows to the slot of the
// same stem, which reads them with QFETCH and runs once per row.
class TestKeyboardLoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keymap_buffer_reads();
    void definition_containers_data();
    void definition_containers();
    void definition_blocks_data();
    void definition_blocks();
    void definition_block_number_little_endian();
    void unsupported_protocol_data();
    void unsupported_protocol();
    void bad_definitions_data();
    void bad_definitions();
    void layout_options_only_with_labels();
    void encoders_and_roles();
    void push_switch_marked_as_encoder();
    void via_stack_keyboard_reads_nothing_kelo();
    void groups_load_in_order();
    void transport_failure_ends_load();
    void open_wires_the_device();
};

void TestKeyboardLoad::initTestCase()
{
    // Runs once before the first test, so every fixture in this class shares the settings table
    // loaded here.
    QmkSettings::initialize(repo_resource("qmk_settings.json"));
}

void TestKeyboardLoad::keymap_buffer_reads()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(5, 15));
    cfg.keymap[{1, 2, 3}] = 0x1234;
    cfg.keymap[{0, 4, 14}] = 0x00E0;
    EmulatorFixture f(cfg);
    f.keyboard->reload();

    // 2 layers x 5 x 15 x 2 = 300 bytes: ten reads of 28 bytes and one of 20.
    QList<QByteArray> reads = f.requests_with(QByteArray(1, char(CMD_VIA_KEYMAP_GET_BUFFER)));
    // The 300 bytes need ten full reads of 28 bytes plus one final read.
    QCOMPARE(reads.size(), 11);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(reads[i], req({0x12, (i * 28) >> 8, (i * 28) & 0xFF, 28}));
    // The last read starts at 280 = 0x0118 and asks for the remaining 20 bytes, ending exactly at
    // 300.
    QCOMPARE(reads[10], req({0x12, 0x01, 0x18, 20}));

    Keyboard& kb = *f.keyboard;
    QCOMPARE(kb.layers, 2);
    QCOMPARE(kb.rows, 5);
    QCOMPARE(kb.cols, 15);
    // There is one entry per layer, row and column: 2 x 5 x 15 = 150. Entries not set in
    // cfg.keymap read back as 0, as the check for (0, 0, 0) shows.
    QCOMPARE(int(kb.layout.size()), 150);
    QCOMPARE(kb.layout.at({1, 2, 3}), 0x1234);
    QCOMPARE(kb.layout.at({0, 4, 14}), 0xE0);
    QCOMPARE(kb.layout.at({0, 0, 0}), 0);
    // The 5 x 15 matrix definition gives 75 keys, with rowcol running from the first position to
    // the last.
    QCOMPARE(kb.keys.size(), 75);
    QCOMPARE(kb.rowcol.first(), qMakePair(0, 0));
    QCOMPARE(kb.rowcol.last(), qMakePair(4, 14));
    QCOMPARE(kb.via_protocol, 9);
    QCOMPARE(kb.kelo_protocol, qint64(5));
    QCOMPARE(kb.keyboard_id.value_or(0), cfg.keyboard_id);
    // reload() was called without a definition, so the definition came from the device and
    // sideload stays false.
    QVERIFY(!kb.sideload);
    QCOMPARE(QString::fromStdString(kb.definition.at("name").get<std::string>()),
             QString("Test board"));
}

void TestKeyboardLoad::definition_containers_data()
{
    QTest::addColumn<int>("container");
    // One row per container format. Both must decode to the same JSON.
    QTest::newRow("xz") << int(DefinitionContainer::Xz);
    QTest::newRow("legacy lzma") << int(DefinitionContainer::LegacyLzma);
}

void TestKeyboardLoad::definition_containers()
{
    QFETCH(int, container);
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(2, 3));
    cfg.container = DefinitionContainer(container);
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    // After decoding, the definition must equal the source JSON whatever the container was.
    QCOMPARE(f.keyboard->definition, cfg.definition);
}

void TestKeyboardLoad::definition_blocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    // Blocks are 32 bytes, so the count is the size rounded up: 64 gives 2, 65 gives 3, and 1
    // still needs one block.
    QTest::newRow("64 bytes, two whole blocks") << 64 << 2;
    QTest::newRow("65 bytes, three blocks") << 65 << 3;
    QTest::newRow("1 byte") << 1 << 1;
}

void TestKeyboardLoad::definition_blocks()
{
    QFETCH(int, size);
    QFETCH(int, blocks);
    // A valid compressed definition followed by padding the decoder ignores, cut to
    // the size under test would not decode; so check the read pattern on an image that
    // is exactly `size` bytes of a valid stream's prefix and expect the decoder error.
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 1));
    // Compresses 4096 'x' bytes and keeps only the first `size` bytes of the stream.
    cfg.definition_blob = lzma_pack(QByteArray(4096, 'x'), DefinitionContainer::Xz).left(size);
    EmulatorFixture f(cfg);
    try {
        f.keyboard->reload();
        QFAIL("a truncated definition loaded");
    } catch (const ValueError& e) {
        QVERIFY2(e.message().startsWith("failed to decompress the keyboard definition"),
                 qPrintable(e.message()));
    }
    QList<QByteArray> reads = f.requests_with(QByteArray("\xFE\x02", 2));
    QCOMPARE(reads.size(), blocks);
    for (int i = 0; i < blocks; ++i)
        QCOMPARE(reads[i], req({0xFE, 0x02, i, 0, 0, 0}));
    // Nothing after the failed decoding.
    QCOMPARE(f.requests().last(), reads.last());
    // A failed decode leaves the definition null rather than half filled.
    QVERIFY(f.keyboard->definition.is_null());
}

void TestKeyboardLoad::definition_block_number_little_endian()
{
    // Incompressible padding makes the compressed image longer than 259 blocks.
    json def = matrix_definition(1, 2);
    std::string pad;
    // The fixed seed makes the padding the same on every run. Hex digits drawn this way compress
    // poorly, so the image stays large.
    quint32 seed = 12345;
    for (int i = 0; i < 24000; ++i) {
        seed = seed * 1103515245u + 12345u;
        pad += "0123456789abcdef"[(seed >> 16) & 0xF];
    }
    def["padding"] = pad;
    EmulatedKeyboardConfig cfg = basic_config(def);
    EmulatorFixture f(cfg);
    // Block 258 must exist for the byte-order check below.
    QVERIFY(f.emu->definition_blob().size() > 259 * 32);
    f.keyboard->reload();
    QList<QByteArray> reads = f.requests_with(QByteArray("\xFE\x02", 2));
    // One read per 32-byte block, rounding up, so a partial last block still costs a read.
    QCOMPARE(reads.size(), (f.emu->definition_blob().size() + 31) / 32);
    // Block 258 = 0x0102 is sent as 0x02, 0x01, 0x00, 0x00, low byte first.
    QCOMPARE(reads[258], req({0xFE, 0x02, 0x02, 0x01, 0x00, 0x00}));
    QCOMPARE(f.keyboard->definition, def);
}

void TestKeyboardLoad::unsupported_protocol_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("kelo");
    // Each row moves one version past what the loader accepts, keeping the other version at the
    // value the basic test loads with.
    QTest::newRow("kelo 6") << 9 << 6;
    QTest::newRow("via 12") << 12 << 5;
}

void TestKeyboardLoad::unsupported_protocol()
{
    QFETCH(int, via);
    QFETCH(int, kelo);
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(2, 2));
    cfg.via_protocol = via;
    cfg.kelo_protocol = kelo;
    EmulatorFixture f(cfg);
    // The version check throws ProtocolError rather than the ValueError that definition problems
    // raise.
    QVERIFY_EXCEPTION_THROWN(f.keyboard->reload(), ProtocolError);
    // The check follows the download: versions and id are known, the definition is not.
    QCOMPARE(f.keyboard->via_protocol, via);
    QCOMPARE(f.keyboard->kelo_protocol, qint64(kelo));
    QVERIFY(f.keyboard->keyboard_id.has_value());
    QVERIFY(f.keyboard->definition.is_null());
    QVERIFY(!f.requests_with(QByteArray("\xFE\x02", 2)).isEmpty());
    // The definition download is the last request, so nothing follows the rejected version check.
    QCOMPARE(f.requests().last().left(2), QByteArray("\xFE\x02", 2));
}

void TestKeyboardLoad::bad_definitions_data()
{
    QTest::addColumn<QByteArray>("blob");  // served as is when not empty
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("message");

    // An empty definition string means matrix_definition(1, 1) is used. An empty blob lets the
    // emulator pack the definition itself.
    QTest::newRow("not lzma")
        << QByteArray("not a compressed definition") << QString()
        << "failed to decompress the keyboard definition: not in .xz or .lzma format";
    QTest::newRow("not json") << lzma_pack("{\"matrix\": ", DefinitionContainer::Xz) << QString()
                              << "failed to parse the keyboard definition";
    // With cols = 14, valid columns are 0 to 13, so "3,14" lies outside the matrix.
    QTest::newRow("label outside matrix")
        << QByteArray()
        << R"({"matrix":{"rows":5,"cols":14},"layouts":{"keymap":[["0,0","3,14"]]}})"
        << "malformed kelo.json, key references 3,14 but matrix declares rows=5 cols=14";
    QTest::newRow("no matrix") << QByteArray() << R"({"layouts":{"keymap":[]}})"
                               << "malformed kelo.json, it has no \"matrix\" object";
    QTest::newRow("no cols") << QByteArray() << R"({"matrix":{"rows":1},"layouts":{"keymap":[]}})"
                             << "malformed kelo.json, \"matrix\" has no member \"cols\"";
    QTest::newRow("no keymap") << QByteArray() << R"({"matrix":{"rows":1,"cols":1},"layouts":{}})"
                               << "malformed kelo.json, \"layouts\" has no member \"keymap\"";
    QTest::newRow("bad matrix label")
        << QByteArray() << R"({"matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,x"]]}})"
        << "malformed kelo.json, matrix label \"0,x\" is not two comma-separated integers";
    // The "e" in the last newline-separated field marks an encoder, whose label "1" must hold two
    // comma-separated integers.
    QTest::newRow("bad encoder label")
        << QByteArray()
        << R"({"matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["1\n\n\n\n\n\n\n\n\ne"]]}})"
        << "malformed kelo.json, encoder label \"1\" is not two comma-separated integers";
    // A knob whose label names a matrix position is still checked against the matrix bounds, like
    // any key.
    QTest::newRow("push switch marked as encoder, outside matrix")
        << QByteArray()
        << R"({"matrix":{"rows":2,"cols":14},"layouts":{"keymap":[["1,14\n\n\n\n\n\n\n\n\ne"]]}})"
        << "malformed kelo.json, key references 1,14 but matrix declares rows=2 cols=14";
    // The object after the first key row is refused by the layout parser, whose message is passed
    // through as it is.
    QTest::newRow("kle error")
        << QByteArray()
        << R"({"matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,0"],{"a":1}]}})"
        << "Error: keyboard metadata must the be first element {\"a\":1}";
}

void TestKeyboardLoad::bad_definitions()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, definition);
    QFETCH(QString, message);
    EmulatedKeyboardConfig cfg = basic_config(
        definition.isEmpty() ? matrix_definition(1, 1) : json::parse(definition.toStdString()));
    cfg.definition_blob = blob;
    EmulatorFixture f(cfg);
    try {
        f.keyboard->reload();
        QFAIL("no error");
    } catch (const ValueError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    // Nothing is written to a keyboard during a failed load.
    for (const QByteArray& r : f.requests())
        QVERIFY(r[0] != char(CMD_VIA_SET_KEYCODE) && r[0] != char(CMD_VIA_SET_KEYBOARD_VALUE));
}

void TestKeyboardLoad::layout_options_only_with_labels()
{
    json def = matrix_definition(1, 2);
    EmulatedKeyboardConfig cfg = basic_config(def);
    // Without "labels", the value set here is never read. layout_options stays -1 and no 0x02 0x02
    // request is sent.
    cfg.layout_options = 0x01020304;
    {
        EmulatorFixture f(cfg);
        f.keyboard->reload();
        QCOMPARE(f.keyboard->layout_options, qint64(-1));
        QVERIFY(f.requests_with(req({0x02, 0x02})).isEmpty());
    }
    def["layouts"]["labels"] =
        json::array({"Split backspace", json::array({"Bottom row", "ANSI", "Tsangan"})});
    cfg.definition = def;
    cfg.layout_options = 0xFEDCBA98;
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    QCOMPARE(f.requests_with(req({0x02, 0x02})).size(), 1);
    // 0xFEDCBA98 = 4275878552 exceeds the signed 32-bit range, yet comes back unchanged as a
    // positive qint64.
    QCOMPARE(f.keyboard->layout_options, qint64(0xFEDCBA98));
    QCOMPARE(f.keyboard->layout_labels, def["layouts"]["labels"]);
}

void TestKeyboardLoad::push_switch_marked_as_encoder()
{
    // A knob drawn with "e" whose label names its matrix position, as some published
    // definitions do: it is that matrix key, and no encoder is read.
    json def = json::parse(R"({"matrix":{"rows":2,"cols":15},
        "layouts":{"keymap":[["0,0",{"x":1},"1,14\n\n\n\n\n\n\n\n\ne"]]}})");
    EmulatedKeyboardConfig cfg = basic_config(def);
    // Layer 0, row 1, column 14 is where the knob's keycode lives, since it is treated as a matrix
    // key.
    cfg.keymap[{0, 1, 14}] = 0x00A8;
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    // The {"x":1} object is a property of the next key, not a key, so only two positions are
    // collected.
    QCOMPARE(f.keyboard->rowcol, (QList<QPair<int, int>>{{0, 0}, {1, 14}}));
    QVERIFY(f.keyboard->encoders.isEmpty());
    QCOMPARE(f.keyboard->encoder_count, 0);
    // No 0xFE 0x03 request appears, because no encoder was recognised.
    QVERIFY(f.requests_with(QByteArray("\xFE\x03", 2)).isEmpty());
    QCOMPARE(f.keyboard->layout.at({0, 1, 14}), 0xA8);
}

void TestKeyboardLoad::encoders_and_roles()
{
    // Encoder 1 only; a decal without labels; a key for layout option 0, choice 1;
    // a key with no matrix label.
    json extra =
        json::array({json::array({"1,0\n\n\n\n\n\n\n\n\ne", "1,1\n\n\n\n\n\n\n\n\ne"}),
                     json::array({json::object({{"d", true}}), "", "0,1\n\n\n0,1", "plain"})});
    json def = matrix_definition(0, 0, extra);
    // matrix_definition(0, 0, extra) only supplies the extra rows. The matrix is then set to 1 x 2
    // so the labels in `extra` fit.
    def["matrix"] = {{"rows", 1}, {"cols", 2}};
    def["kelo"] = {
        {"kabu", true}, {"midi", "advanced"}, {"dial", true}, {"rgb_matrix_control", "advanced"}};
    def["customKeycodes"] = json::array({{{"name", "CK"}, {"title", "Custom"}}});
    EmulatedKeyboardConfig cfg = basic_config(def);
    // The device reports two encoders, but the layout places only encoder 1.
    cfg.encoder_count = 2;
    cfg.encoders[{1, 1, 0}] = 0x00E9;
    cfg.encoders[{1, 1, 1}] = 0x00EA;
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    Keyboard& kb = *f.keyboard;

    // Only encoder 1 appears in the layout, so encoderpos lists 1 alone.
    QCOMPARE(kb.encoderpos, QList<int>{1});
    QCOMPARE(kb.encoder_count, 2);
    QCOMPARE(kb.encoders.size(), 2);
    QCOMPARE(kb.encoders[1].encoder_idx.value_or(-1), 1);
    QCOMPARE(kb.encoders[1].encoder_dir.value_or(-1), 1);
    QList<QByteArray> enc = f.requests_with(QByteArray("\xFE\x03", 2));
    // Encoder 1 is read once for each of the two layers, and encoder 0 is never requested.
    QCOMPARE(enc, (QList<QByteArray>{req({0xFE, 0x03, 0, 1}), req({0xFE, 0x03, 1, 1})}));
    QCOMPARE(kb.encoder_layout.at({1, 1, 0}), 0xE9);
    QCOMPARE(kb.encoder_layout.at({1, 1, 1}), 0xEA);
    // Encoder 0 was never read, so encoder_layout holds no entry for it.
    QVERIFY(!kb.encoder_layout.count({0, 0, 0}));

    // The decal stands at (0, 0); "plain" has no role.
    QCOMPARE(kb.rowcol, (QList<QPair<int, int>>{{0, 0}, {0, 1}}));
    QCOMPARE(kb.keys.size(), 2);
    QVERIFY(kb.keys[0].decal);
    QCOMPARE(kb.keys[0].row.value_or(-1), 0);
    QCOMPARE(kb.keys[1].layout_index, 0);
    QCOMPARE(kb.keys[1].layout_option, 1);
    // layout_index is -1 on keys that belong to no layout option. Key 1 belongs to option 0,
    // choice 1.
    QCOMPARE(kb.keys[0].layout_index, -1);

    QVERIFY(kb.kabu);
    QCOMPARE(kb.midi, QString("advanced"));
    QVERIFY(kb.dial);
    QCOMPARE(kb.rgb_matrix_control, QString("advanced"));
    // rgb_indicators is absent from the "kelo" object, so it stays null.
    QVERIFY(kb.rgb_indicators.isNull());
    QCOMPARE(kb.custom_keycodes, def["customKeycodes"]);
    // keycode_info() collects the layer count, the midi mode and the custom keycodes from the
    // loaded keyboard.
    KeyboardKeycodeInfo info = kb.keycode_info();
    QCOMPARE(info.layers, 2);
    QCOMPARE(info.midi, QString("advanced"));
    QCOMPARE(info.custom_keycodes, def["customKeycodes"]);
}

void TestKeyboardLoad::via_stack_keyboard_reads_nothing_kelo()
{
    json def = matrix_definition(2, 2, json::array({encoder_row(1)}));
    def["layouts"]["labels"] = json::array({"Option"});
    EmulatedKeyboardConfig cfg = basic_config(def);
    // A kelo_protocol of -1 makes the emulator a keyboard that answers only the VIA requests.
    cfg.kelo_protocol = -1;
    cfg.macro_count = 4;
    cfg.macro_buffer_size = 64;
    EmulatorFixture f(cfg);
    // Passing the definition to reload() skips the download and sets sideload.
    f.keyboard->reload(def);
    Keyboard& kb = *f.keyboard;
    QVERIFY(kb.sideload);
    QCOMPARE(kb.kelo_protocol, qint64(-1));
    // No id is read when there is no Kelo protocol.
    QVERIFY(!kb.keyboard_id);
    QCOMPARE(kb.macro_count, 4);
    // The only Kelo requests are the encoder reads the layout declares.
    for (const QByteArray& r : f.requests())
        if (r[0] == char(0xFE))
            QCOMPARE(r[1], char(CMD_KELO_GET_ENCODER));
    // Exactly two encoder reads are made for the encoder row in the layout.
    QCOMPARE(f.requests_with(QByteArray("\xFE\x03", 2)).size(), 2);
    // No QMK settings are read or offered for this keyboard.
    QVERIFY(kb.settings.empty() && kb.supported_settings.empty());

    // Lock operations send nothing for it.
    f.clear();
    // The keyboard reports itself unlocked, with no unlock running and no unlock keys, all without
    // asking the device.
    QCOMPARE(kb.get_unlock_status(), 1);
    QCOMPARE(kb.get_unlock_in_progress(), 0);
    QVERIFY(kb.get_unlock_keys().isEmpty());
    kb.unlock_start();
    QVERIFY(kb.unlock_poll().isEmpty());
    kb.lock();
    // Every lock call above leaves the recorded request list empty.
    QVERIFY(f.requests().isEmpty());

    // A supplied definition that is not an object is refused, not replaced by a download.
    try {
        kb.reload(json::array({1}));
        QFAIL("no error");
    } catch (const ValueError& e) {
        QCOMPARE(e.message(), QString("malformed kelo.json, the definition is not an object"));
    }
    // After the refusal, no 0xFE 0x02 download request was sent.
    QVERIFY(f.requests_with(QByteArray("\xFE\x02", 2)).isEmpty());
}

void TestKeyboardLoad::groups_load_in_order()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 1));
    // A "lighting" entry together with the emulator's backlight support adds the lighting step to
    // the load.
    cfg.definition["lighting"] = "qmk_backlight";
    cfg.qmk_backlight = true;
    cfg.macro_count = 2;
    cfg.macro_buffer_size = 32;
    cfg.tap_dance_count = 1;
    cfg.combo_count = 1;
    cfg.key_override_count = 1;
    cfg.qmk_settings = {{7, 2, 200}};
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    // Position of the first request of each step.
    auto first = [&](const QByteArray& prefix) {
        QList<QByteArray> all = f.requests();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].startsWith(prefix))
                return i;
        return -1;
    };
    // The list holds the first request of each step in the order the load must issue them. The
    // 0x12 entry is the keymap buffer read.
    QList<int> order{first(QByteArray(1, 0x01)),           first(QByteArray("\xFE\x00", 2)),
                     first(QByteArray(1, 0x11)),           first(QByteArray(1, 0x12)),
                     first(QByteArray(1, 0x0C)),           first(QByteArray(1, 0x08)),
                     first(QByteArray("\xFE\x09", 2)),     first(QByteArray("\xFE\x0D\x00", 3)),
                     first(QByteArray("\xFE\x0D\x01", 3)), first(QByteArray("\xFE\x0D\x03", 3)),
                     first(QByteArray("\xFE\x0D\x05", 3))};
    // Every step must appear, and must begin after the step before it. A missing step returns -1
    // and fails on its own row.
    for (int i = 0; i < order.size(); ++i)
        QVERIFY2(order[i] >= 0 && (i == 0 || order[i] > order[i - 1]),
                 qPrintable(QString("step %1").arg(i)));
    // Setting 7, configured above, reads back as 200.
    QCOMPARE(f.keyboard->settings.at(7), qint64(200));
    QCOMPARE(f.keyboard->tap_dance_count, 1);
    QVERIFY(f.keyboard->lighting_qmk_backlight);
}

void TestKeyboardLoad::transport_failure_ends_load()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(2, 2));
    EmulatorFixture f(cfg);
    // The emulator stops answering after three requests, partway through the load.
    f.emu->disconnect_after(3);
    try {
        f.keyboard->reload();
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        // A vanished device ends the load with a RuntimeError that carries DEVICE_GONE_MESSAGE.
        QCOMPARE(e.message(), QString(DEVICE_GONE_MESSAGE));
    }
    // The load stopped before the layer count was stored, so layers is still 0.
    QCOMPARE(f.keyboard->layers, 0);
}

void TestKeyboardLoad::open_wires_the_device()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 2));
    EmulatorFixture f(cfg);
    // The fixture's emulated device must be the only one found.
    KeloDeviceList devices = find_kelo_devices(json::object(), true);
    QCOMPARE(devices.size(), 1);
    // The found device must be a KeloKeyboard, or the cast yields null and the check below fails.
    auto kk = std::dynamic_pointer_cast<KeloKeyboard>(devices.first());
    QVERIFY(kk);
    // open() creates the Keyboard and loads it, as its two keys and the configured id show.
    kk->open();
    QVERIFY(kk->keyboard);
    QCOMPARE(kk->keyboard->rowcol.size(), 2);
    QCOMPARE(kk->keyboard->keyboard_id.value_or(0), cfg.keyboard_id);
    // Rebooting into the bootloader closes the device's handle.
    RecordingUnlocker unlocker(f.emu);
    Unlocker::unlock(*kk->keyboard);
    // Unlocking first lets reset() go ahead. Afterwards both the device and its connection report
    // closed.
    kk->keyboard->reset();
    QVERIFY(!kk->is_open());
    QVERIFY(!kk->keyboard->connection->is_open());
}

// Runs every slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestKeyboardLoad)
#include "test_keyboard_load.moc"
