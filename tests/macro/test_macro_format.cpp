/*
 * Checks the byte form of keyboard macros and their saved JSON form. Single actions are serialized
 * per protocol version, byte strings are parsed back into actions, and whole macro buffers are
 * split into and joined from zero-terminated macros; results are compared through describe, which
 * flattens actions into text such as tap(4,260). Text bytes, valid UTF-8 or not, must come back
 * unchanged through decoding, encoding and a JSON round trip. The last tests cover action equality
 * and the optimizer that turns recorded key presses into taps, holds and strings, checked through
 * describe_keys; keycode lookups need the tables that initTestCase loads.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "core/commands/constants.h"
#include "core/keycodes/keycodes.h"
#include "core/macro/macro_buffer.h"
#include "core/macro/macro_key.h"
#include "tests/support/error_of.h"

using nlohmann::json;

namespace {

// A compact picture of a macro: "tap(4,260) delay(300) text(ab)".
QString describe(const MacroActions& actions)
{
    QStringList parts;
    for (const ActionPtr& a : actions) {
        if (auto* t = dynamic_cast<ActionText*>(a.get())) {
            QString shown;
            // Characters outside printable ASCII are written as \x with at least two hex digits,
            // e.g. byte 2 as \x02 and U+4E2D as \x4e2d.
            for (QChar c : t->text)
                shown += c.unicode() < 0x20 || c.unicode() > 0x7E
                             ? QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'))
                             : QString(c);
            parts << QString("text(%1)").arg(shown);
        } else if (auto* s = dynamic_cast<ActionSequence*>(a.get())) {
            QStringList codes;
            for (int kc : s->sequence)
                codes << QString::number(kc);
            // tap, down and up share this branch through tag(); actions of any other kind add
            // nothing.
            parts << QString("%1(%2)").arg(s->tag(), codes.join(','));
        } else if (auto* d = dynamic_cast<ActionDelay*>(a.get())) {
            parts << QString("delay(%1)").arg(d->delay);
        }
    }
    return parts.join(' ');
}

// Any kind other than tap or down builds an up action.
ActionPtr make(const QString& kind, const QVector<int>& codes)
{
    if (kind == "tap")
        return std::make_shared<ActionTap>(codes);
    if (kind == "down")
        return std::make_shared<ActionDown>(codes);
    return std::make_shared<ActionUp>(codes);
}

QString describe_keys(const KeySequence& keys)
{
    QStringList parts;
    // Non-string keys are read as basic keycodes; a key with no keycode shows as ?, and a key
    // neither down nor up shows as a tap.
    for (const KeyPtr& k : keys) {
        if (auto* s = dynamic_cast<KeyString*>(k.get())) {
            parts << "string " + s->string;
            continue;
        }
        auto* kc = dynamic_cast<BasicKeycode*>(k.get());
        const QString name = kc->keycode ? kc->keycode->qmk_id() : "?";
        if (dynamic_cast<KeyDown*>(k.get()))
            parts << "down " + name;
        else if (dynamic_cast<KeyUp*>(k.get()))
            parts << "up " + name;
        else
            parts << "tap " + name;
    }
    return parts.join(", ");
}

}  // namespace

class TestMacroFormat : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests; qmk_id and find_by_qmk_id use the keycode tables it loads.
    void initTestCase() { Keycode::initialize(); }

    void sequence_bytes_data();
    void sequence_bytes();
    void delay_and_text_bytes();
    void unstorable_values_raise();
    void parse_data();
    void parse();
    void round_trip_v2();
    void text_bytes_survive_data();
    void text_bytes_survive();
    void random_text_bytes_survive();
    void buffer_split_and_join();
    void saved_forms();
    void equality();
    void optimizer_data();
    void optimizer();
};

// Rows set codes against protocols 1, 2 and 5 to show where the byte forms differ; an empty tap
// produces no bytes at all.
void TestMacroFormat::sequence_bytes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("hex");

    QTest::newRow("v1 tap") << "tap" << QVector<int>{4} << 1 << "0104";
    QTest::newRow("v2 tap") << "tap" << QVector<int>{4} << 2 << "010104";
    QTest::newRow("v2 down two") << "down" << QVector<int>{4, 5} << 2 << "010204010205";
    QTest::newRow("v2 up") << "up" << QVector<int>{0xE1} << 5 << "0103e1";
    QTest::newRow("v2 two-byte") << "tap" << QVector<int>{0x0104} << 2 << "01050401";
    // A code whose low byte is zero comes out with ff in that place, keeping zero bytes out of the
    // macro; parse reads the same bytes back as 1024.
    QTest::newRow("v2 low byte zero") << "tap" << QVector<int>{0x0400} << 2 << "010504ff";
    QTest::newRow("v2 ext down/up") << "down" << QVector<int>{0x5F12} << 5 << "0106125f";
    QTest::newRow("v1 two-byte") << "up" << QVector<int>{0x0104} << 1 << "070401";
    QTest::newRow("empty tap") << "tap" << QVector<int>{} << 2 << "";
}

void TestMacroFormat::sequence_bytes()
{
    QFETCH(QString, kind);
    QFETCH(QVector<int>, codes);
    QFETCH(int, protocol);
    QFETCH(QString, hex);
    // toHex yields lowercase digits, matching the rows.
    QCOMPARE(QString(make(kind, codes)->serialize(protocol).toHex()), hex);
}

void TestMacroFormat::delay_and_text_bytes()
{
    // None of the expected delay bytes is zero, not even for a delay of 0.
    QCOMPARE(ActionDelay(0).serialize(2).toHex(), QByteArray("01040101"));
    QCOMPARE(ActionDelay(300).serialize(2).toHex(), QByteArray("01042e02"));
    QCOMPARE(ActionDelay(64000).serialize(2).toHex(), QByteArray("0104fbfb"));
    QCOMPARE(ActionDelay(MACRO_DELAY_MAX).serialize(2).toHex(), QByteArray("0104ffff"));
    // Text is stored as its UTF-8 bytes with no prefix, and unlike a delay it is accepted under
    // protocol 1.
    QCOMPARE(ActionText(QString::fromUtf8("aé")).serialize(1).toHex(), QByteArray("61c3a9"));
    QCOMPARE(ActionText("").serialize(2), QByteArray());
}

void TestMacroFormat::unstorable_values_raise()
{
    QCOMPARE(error_of([] { ActionDelay(5).serialize(1); }),
             QString("ActionDelay can only be used with kelo_protocol>=2"));
    // Each of these would put a zero byte inside the macro or lose bits.
    QVERIFY(!error_of([] { ActionDelay(MACRO_DELAY_MAX + 1).serialize(2); }).isEmpty());
    QVERIFY(!error_of([] { ActionDelay(-1).serialize(2); }).isEmpty());
    QVERIFY(!error_of([] { ActionTap({4, 0}).serialize(2); }).isEmpty());
    QVERIFY(!error_of([] { ActionTap({0x10000}).serialize(2); }).isEmpty());
    QVERIFY(!error_of([] { ActionText(QString("a") + QChar(0)).serialize(2); }).isEmpty());
}

// Rows pin how parsing groups items: adjacent key items of one kind merge into one action, delays
// stay separate, unknown items are skipped, and an item cut short at the end is dropped; under
// protocol 1 a key merges only with one of the same kind, and bytes that do not form a key item
// read as text.
void TestMacroFormat::parse_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("actions");

    QTest::newRow("v2 one and two-byte taps merge") << 2 << "01010401050401"
                                                    << "tap(4,260)";
    QTest::newRow("v2 delay splits taps") << 2 << "0101040104fb01010105"
                                          << "tap(4) delay(250) tap(5)";
    QTest::newRow("v2 delays never merge") << 2 << "0104010101040201"
                                           << "delay(0) delay(1)";
    QTest::newRow("v2 text around keys") << 2 << "6162010204630103046465"
                                         << "text(ab) down(4) text(c) up(4) text(de)";
    QTest::newRow("v2 escaped low byte zero") << 2 << "010504ff"
                                              << "tap(1024)";
    QTest::newRow("v2 FF00 is not escaped") << 2 << "010500ff"
                                            << "tap(65280)";
    QTest::newRow("v2 bytes 2 and 3 are text") << 2 << "0203"
                                               << "text(\\x02\\x03)";
    QTest::newRow("v2 UTF-8 text reads back whole") << 2 << "61c3a9e4b8ad"
                                                    << "text(a\\xe9\\x4e2d)";
    QTest::newRow("v2 UTF-8 around keys") << 2 << "c3a9010104c3a9"
                                          << "text(\\xe9) tap(4) text(\\xe9)";
    // Each byte that is not valid UTF-8 reads as its own character, c3 as U+F7C3 and ff as U+F7FF,
    // so it can be written back unchanged; the valid a between them stays plain.
    QTest::newRow("v2 invalid UTF-8 bytes kept apart") << 2 << "c361ff"
                                                       << "text(\\xf7c3a\\xf7ff)";
    QTest::newRow("v2 unknown item skipped") << 2 << "61010962"
                                             << "text(ab)";
    QTest::newRow("v2 prefix last") << 2 << "6101"
                                    << "text(a)";
    QTest::newRow("v2 short key item") << 2 << "610101"
                                       << "text(a)";
    QTest::newRow("v2 short ext item") << 2 << "010104010504"
                                       << "tap(4)";
    QTest::newRow("v2 delay at the end") << 2 << "01040101"
                                         << "delay(0)";
    QTest::newRow("v2 short delay cut") << 2 << "010401"
                                        << "";
    QTest::newRow("v1 same code merges") << 1 << "01040105"
                                         << "tap(4,5)";
    QTest::newRow("v1 other code splits") << 1 << "01040204030405"
                                          << "tap(4) down(4) up(4) text(\\x05)";
    QTest::newRow("v1 text between keys") << 1 << "0104610105"
                                          << "tap(4) text(a) tap(5)";
    QTest::newRow("v1 ext form reads as text") << 1 << "050401"
                                               << "text(\\x05\\x04)";
    QTest::newRow("v1 short item") << 1 << "6102"
                                   << "text(a)";
    QTest::newRow("empty") << 2 << ""
                           << "";
}

void TestMacroFormat::parse()
{
    QFETCH(int, protocol);
    QFETCH(QString, hex);
    QFETCH(QString, actions);
    // The hex text is turned into bytes before parsing, so rows can list bytes as readable hex.
    QCOMPARE(describe(macro_deserialize(QByteArray::fromHex(hex.toLatin1()), protocol)), actions);
}

void TestMacroFormat::round_trip_v2()
{
    const MacroActions macro = {std::make_shared<ActionText>("Hello"),
                                std::make_shared<ActionTap>(QVector<int>{4, 0x0400, 0x0104}),
                                std::make_shared<ActionDelay>(65000),
                                std::make_shared<ActionDown>(QVector<int>{0xE1}),
                                std::make_shared<ActionText>("x"),
                                std::make_shared<ActionUp>(QVector<int>{0xE1, 0x5F12})};
    const QByteArray bytes = macro_serialize(macro, 2);
    // No byte of the version-2 form is zero, so it can sit in a zero-terminated buffer.
    QVERIFY(!bytes.contains('\0'));
    QVERIFY(macro_actions_equal(macro_deserialize(bytes, 2), macro));
    // Version 1 keeps keys below 256 and text.
    // Text outside ASCII survives any number of round trips.
    const MacroActions accented = {std::make_shared<ActionText>(QString::fromUtf8("café 中文"))};
    QByteArray once = macro_serialize(accented, 2);
    QVERIFY(macro_actions_equal(macro_deserialize(once, 2), accented));
    // Serializing the parsed text again gives the same bytes, so repeated round trips change
    // nothing.
    QCOMPARE(macro_serialize(macro_deserialize(once, 2), 2), once);
    const MacroActions v1 = {std::make_shared<ActionText>("ab"),
                             std::make_shared<ActionTap>(QVector<int>{4, 5})};
    QVERIFY(macro_actions_equal(macro_deserialize(macro_serialize(v1, 1), 1), v1));
}

// Bytes read from a keyboard come back unchanged through the text action and through
// its saved JSON form (a layout file or the macro text window).
QByteArray through_json(const QByteArray& bytes)
{
    // Decodes the keyboard bytes to text, saves and re-parses the JSON, restores a fresh action
    // from it, and serializes at the advanced-macro protocol.
    ActionText read(decode_macro_text(bytes));
    ActionText restored;
    restored.restore(json::parse(read.save().dump()));
    return restored.serialize(KELO_PROTOCOL_ADVANCED_MACROS);
}

void TestMacroFormat::text_bytes_survive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");  // characters the text shows
    // The length counts QString units: a byte-order mark counts as one, a four-byte sequence as
    // two, so with "!" it gives 3, and each byte of a broken sequence as one, giving 3 for a mark
    // followed by ef bb.
    QTest::newRow("leading byte-order mark") << QByteArray(
                                                    "\xEF\xBB\xBF"
                                                    "ab")
                                             << 3;
    QTest::newRow("byte-order mark inside") << QByteArray(
                                                   "a\xEF\xBB\xBF"
                                                   "b")
                                            << 3;
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << 1;
    QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") << 2;
    QTest::newRow("four-byte sequence") << QByteArray("\xF0\x9F\x98\x80!") << 3;
    QTest::newRow("noncharacter U+FFFE") << QByteArray("\xEF\xBF\xBE") << 1;
    QTest::newRow("broken sequence after a mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB") << 3;
}

void TestMacroFormat::text_bytes_survive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QCOMPARE(decode_macro_text(bytes).size(), length);
    QCOMPARE(encode_macro_text(decode_macro_text(bytes)).toHex(), bytes.toHex());
    QCOMPARE(through_json(bytes).toHex(), bytes.toHex());
}

void TestMacroFormat::random_text_bytes_survive()
{
    // Any bytes but the terminator; marks and pieces of sequences are drawn often.
    const QList<QByteArray> pieces = {
        "\xEF\xBB\xBF", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEF", "\xBB", "\xF4\x90"};
    // Fixed seeds make each of the 300 runs repeatable, and a failure names its seed and the bytes
    // in hex.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator rng(seed);
        QByteArray bytes;
        const int n = rng.bounded(1, 24);
        for (int i = 0; i < n; ++i) {
            if (rng.bounded(2))
                bytes += pieces[rng.bounded(pieces.size())];
            else
                bytes += char(rng.bounded(1, 256));
        }
        const QByteArray back = encode_macro_text(decode_macro_text(bytes));
        QVERIFY2(
            back == bytes,
            qPrintable(QString("seed %1: %2").arg(seed).arg(QString::fromLatin1(bytes.toHex()))));
        QVERIFY2(through_json(bytes) == bytes, qPrintable(QString("seed %1").arg(seed)));
    }
}

void TestMacroFormat::buffer_split_and_join()
{
    // Normalizing keeps the first n zero-terminated macros and pads missing ones as empty: with n
    // 2 "c\0d" is cut off, with n 3 "a" gains its terminator and two empty macros, and n 0 leaves
    // one zero byte.
    QCOMPARE(macro_buffer_normalize(QByteArray("a\0b\0c\0d", 7), 2), QByteArray("a\0b\0", 4));
    QCOMPARE(macro_buffer_normalize(QByteArray("a"), 3), QByteArray("a\0\0\0", 4));
    QCOMPARE(macro_buffer_normalize(QByteArray("a\0", 2), 0), QByteArray(1, '\0'));

    // An empty buffer still gives the requested three macros, each empty.
    const MacroList none = macros_deserialize(QByteArray(), 3, 2);
    QCOMPARE(int(none.size()), 3);
    QVERIFY(none[0].empty() && none[2].empty());
    // Bytes past the second terminator are ignored.
    const MacroList two = macros_deserialize(QByteArray("\x01\x01\x04\0ab\0zz", 9), 2, 2);
    QCOMPARE(describe(two[0]), QString("tap(4)"));
    QCOMPARE(describe(two[1]), QString("text(ab)"));

    MacroList macros = {
        {std::make_shared<ActionText>("a")}, {}, {std::make_shared<ActionTap>(QVector<int>{4})}};
    // The empty middle macro adds only its terminator: 61 00, then 00, then 010104 00.
    QCOMPARE(macros_serialize(macros, 3, 2).toHex(), QByteArray("610000010104"
                                                                "00"));
    QCOMPARE(macros_serialize({}, 0, 2), QByteArray(1, '\0'));
    // A macro count that differs from the list's size raises an error naming both counts.
    QCOMPARE(error_of([&] { macros_serialize(macros, 4, 2); }),
             QString("expected array with 4 macros, got 3 macros"));
}

void TestMacroFormat::saved_forms()
{
    // Known keys are saved by name, including modified ones such as LCTL(KC_A) for 0x0104; 0x6B04
    // is saved as a number.
    QCOMPARE(ActionTap({4, 0x0104}).save().dump(), std::string(R"j(["tap","KC_A","LCTL(KC_A)"])j"));
    QCOMPARE(ActionDelay(300).save().dump(), std::string(R"(["delay",300])"));
    QCOMPARE(ActionText(QString::fromUtf8("é")).save(), json::array({"text", "é"}));
    QCOMPARE(ActionDown({0x6B04}).save().dump(), std::string(R"(["down",27396])"));

    ActionPtr tap =
        action_from_saved(json::parse(R"j(["tap", "KC_A", 4, "NOT_A_KEY", "LCTL(KC_B)"])j"));
    // Names, plain numbers and modified names are all read; an unknown name becomes 0, and
    // LCTL(KC_B) gives 261, one above the 260 of LCTL(KC_A).
    QCOMPARE(describe({tap}), QString("tap(4,4,0,261)"));
    ActionPtr text = action_from_saved(json::parse(R"(["text", "hi"])"));
    QCOMPARE(describe({text}), QString("text(hi)"));
    // 65024 reads back as a delay while 65025, below, is rejected.
    QCOMPARE(describe({action_from_saved(json::parse(R"(["delay", 65024])"))}),
             QString("delay(65024)"));
    // Unknown tags and non-lists are skipped by readers.
    QVERIFY(!action_from_saved(json::parse(R"(["wiggle", 1])")));
    QVERIFY(!action_from_saved(json::parse(R"("tap")")));
    // Known tags with malformed content are errors, and the action is left unchanged.
    for (const char* bad : {R"(["text", 5])", R"(["text"])", R"(["delay", "x"])",
                            R"(["delay", 1.5])", R"(["delay", 65025])", R"(["delay", -1])"})
        QVERIFY2(!error_of([&] { action_from_saved(json::parse(bad)); }).isEmpty(), bad);
    // A restore with the wrong tag raises and keeps the old delay of 7.
    ActionDelay d(7);
    QVERIFY(!error_of([&] { d.restore(json::parse(R"(["tap", 4])")); }).isEmpty());
    QCOMPARE(d.delay, 7);
}

void TestMacroFormat::equality()
{
    QVERIFY(ActionTap({4, 5}) == ActionTap({4, 5}));
    QVERIFY(ActionTap({4, 5}) != ActionTap({5, 4}));
    QVERIFY(ActionTap({4}) != ActionDown({4}));
    QVERIFY(ActionText("a") == ActionText("a"));
    QVERIFY(ActionText("a") != ActionText("b"));
    QVERIFY(ActionDelay(3) != ActionDelay(4));
    // Actions of different kinds compare unequal even when both carry nothing.
    QVERIFY(ActionDelay(0) != ActionText(""));
    QCOMPARE(QString(ActionTap().tag()), QString("tap"));
    QCOMPARE(QString(BasicAction().tag()), QString("unknown"));
}

void TestMacroFormat::optimizer_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("result");

    // Whole taps of printable keys in a row become one string and a repeated press is dropped, a
    // hold around other keys stays as down and up, overlapping presses stay as recorded, a lone
    // printable tap stays a tap, repeated releases collapse to one, and a non-printable tap ends
    // the string before it.
    QTest::newRow("example") << "dA dA uA dB uB dLSHIFT dC uC uLSHIFT"
                             << "string ab, down KC_LSHIFT, tap KC_C, up KC_LSHIFT";
    QTest::newRow("interleaved presses stay") << "dX dY uX uY"
                                              << "down KC_X, down KC_Y, up KC_X, up KC_Y";
    QTest::newRow("same key twice makes a string") << "dA uA dA uA"
                                                   << "string aa";
    QTest::newRow("single printable tap stays") << "dA uA dLSHIFT"
                                                << "tap KC_A, down KC_LSHIFT";
    QTest::newRow("repeated releases drop") << "uA uA"
                                            << "up KC_A";
    QTest::newRow("non-printable tap ends a string") << "dA uA dB uB dENTER uENTER dC uC"
                                                     << "string ab, tap KC_ENTER, tap KC_C";
}

void TestMacroFormat::optimizer()
{
    QFETCH(QString, recording);
    QFETCH(QString, result);
    KeySequence keys;
    // Each item is d or u followed by a key name without the KC_ prefix, e.g. dLSHIFT for a press
    // of KC_LSHIFT.
    for (const QString& item : recording.split(' ')) {
        Keycode* kc = Keycode::find_by_qmk_id("KC_" + item.mid(1));
        QVERIFY2(kc, qPrintable(item));
        if (item[0] == 'd')
            keys.push_back(std::make_shared<KeyDown>(kc));
        else
            keys.push_back(std::make_shared<KeyUp>(kc));
    }
    QCOMPARE(describe_keys(macro_optimize(keys)), result);
}

QTEST_GUILESS_MAIN(TestMacroFormat)
#include "test_macro_format.moc"
