// Kelo keyboards and VIA keyboards up to protocol 11 must keep sending exactly the bytes
// they always sent. Each session below loads a keyboard, writes keys, encoders, options
// and macros, saves a layout file and restores it; the digest of every request and of
// the saved file was taken before keyboards with the newer keycode numbering were
// supported, and must never move.
#include <QCryptographicHash>
#include <QtTest>

#include "tests/support/emulator_fixture.h"

using json = nlohmann::json;

namespace {

// Everything the keyboard received, then the saved file.
QByteArray session_record(EmulatorFixture& f, const QByteArray& saved)
{
    QByteArray out;
    for (const QByteArray& r : f.requests())
        out += r;
    return out + saved;
}

QByteArray run_session(EmulatorFixture& f, const json& sideload)
{
    RecordingUnlocker unlocker(f.emu);
    Keyboard& kb = *f.keyboard;
    kb.reload(sideload);
    Keycode::recreate_keyboard_keycodes(kb.keycode_info());
    kb.set_key(0, 0, 1, 0x5101);  // MO(1)
    kb.set_key(0, 1, 0, 0x6104);  // LCTL_T(KC_A)
    kb.set_key(1, 0, 0, 0x5CC2);  // RGB_TOG
    kb.set_key(1, 0, 1, 0x00F0);  // mouse up
    kb.set_encoder(1, 1, 0, 0x00AA);
    kb.set_encoder(0, 1, 1, 0x5F12);  // macro 0
    QByteArray saved = kb.save_layout();
    kb.set_key(0, 0, 1, 0x0004);
    kb.set_encoder(1, 1, 0, 0x0005);
    json doc = json::parse(saved.toStdString());
    doc["macro"] = json::array(
        {json::array({json::array({"tap", "KC_A", "MO(1)"}), json::array({"text", "hi"})})});
    kb.restore_layout(QByteArray::fromStdString(doc.dump()));
    return session_record(f, saved);
}

EmulatedKeyboardConfig via_config(int via_protocol)
{
    json def = matrix_definition(2, 2, json::array({encoder_row(2)}));
    def["layouts"]["labels"] = json::array({"Split space"});
    def["lighting"] = "qmk_rgblight";
    EmulatedKeyboardConfig c = basic_config(def);
    c.via_protocol = via_protocol;
    c.kelo_protocol = -1;
    c.serial_number = "";
    c.layout_options = 1;
    c.macro_count = 2;
    c.macro_buffer_size = 64;
    c.macro_buffer = QByteArray("\x01\x04x\0", 4);
    c.keymap[{0, 0, 0}] = 0x29;
    c.keymap[{1, 1, 1}] = 0x5102;
    c.encoders[{0, 0, 1}] = 0x00E1;
    return c;
}

}  // namespace

class TestSessionBytes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QmkSettings::initialize(repo_resource("qmk_settings.json")); }
    void sessions_data();
    void sessions();
};

void TestSessionBytes::sessions_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("kelo");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("kelo 5")
        << 9 << 5 << QByteArray("7cc90de90c93b8eb077b2600a51b29445fb27c448dbf36cee79de22c97eda19e");
    QTest::newRow("via 11")
        << 11 << -1
        << QByteArray("228d127187479ee4b1603e525b5ec7ea18a4c36916d1a69fad819e137fc1d80f");
    QTest::newRow("via 9")
        << 9 << -1
        << QByteArray("373f312ee7edcc4ebcd0a361477977091c8cd1fbb8284c9e5a4eb84729a94c45");
}

void TestSessionBytes::sessions()
{
    QFETCH(int, via);
    QFETCH(int, kelo);
    QFETCH(QByteArray, digest);
    EmulatedKeyboardConfig cfg = EmulatorFixture::small_config();
    json sideload;
    if (kelo < 0) {
        cfg = via_config(via);
        sideload = cfg.definition;
    }
    cfg.via_protocol = via;
    cfg.kelo_protocol = kelo;
    EmulatorFixture f(cfg);
    const QByteArray record = run_session(f, sideload);
    const QByteArray actual = QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex();
    QCOMPARE(actual, digest);
}

QTEST_GUILESS_MAIN(TestSessionBytes)
#include "test_session_bytes.moc"
