/*
 * Tests for reading and writing a keyboard's tap-dance, combo and key-override tables through
 * GroupsFixture, which connects the groups object to an emulated keyboard, records every request
 * sent, and counts unlock calls. Each test builds a board, loads every table, clears the recorded
 * requests with take_requests, and then checks the bytes on the wire, the local copies and any
 * error text. Requests begin with fe0d and a sub-command: 00 reads the counts, 01/03/05 read a
 * tap-dance/combo/override entry, and 02/04/06 write one, so each read code is one less than its
 * write code.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "tests/support/error_of.h"
#include "tests/support/groups_fixture.h"

using nlohmann::json;

namespace {

// Hex is parsed into the 10 bytes of an entry; shorter input leaves the remaining bytes at zero
// and input longer than 10 bytes is cut off.
EntryBytes entry(const char* hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    EntryBytes e{};
    for (int i = 0; i < 10 && i < b.size(); ++i)
        e[size_t(i)] = quint8(b[i]);
    return e;
}

// Every table reports 2 entries but holds only one, so entry 1 of each table reads back as all
// zero. Values are 16-bit little-endian: the override bytes give trigger 4, replacement 5, layers
// 0xFFFF, then one byte each for trigger mods 2, the two other masks 0, and options 0x81.
EmulatedKeyboardConfig board(int protocol = 5)
{
    EmulatedKeyboardConfig c;
    c.kelo_protocol = protocol;
    c.tap_dance_count = 2;
    c.combo_count = 2;
    c.key_override_count = 2;
    // KC_A on tap, LCTL(KC_A) on hold, nothing else, 200 ms.
    c.tap_dance = {entry("0400040100000000c800")};
    c.combos = {entry("04000500000000000600")};
    c.key_overrides = {entry("04000500ffff02000081")};
    c.start_unlocked = true;
    return c;
}

// reload_dynamic comes first because it sends the count request (fe0d00) that sets how many
// entries each table reload then reads.
void load(GroupsFixture& f)
{
    f.groups.reload_dynamic();
    f.groups.reload_tap_dance();
    f.groups.reload_combo();
    f.groups.reload_key_override();
}

}  // namespace

class TestDynamicProtocol : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Keycode::initialize(); }

    void old_protocol_sends_nothing();
    void reload_reads_every_entry();
    void nonzero_status_fails_the_read();
    void set_requests_and_unlock_conditions_data();
    void set_requests_and_unlock_conditions();
    void unchanged_entry_sends_nothing();
    void key_override_write_makes_one_attempt();
    void write_is_checked_by_reading_back_data();
    void write_is_checked_by_reading_back();
    void override_options();
    void save_and_restore();
    void restore_bad_input();
};

void TestDynamicProtocol::old_protocol_sends_nothing()
{
    // Protocol 3 is too old for these tables: loading sets every count to zero, discards the entry
    // that was already there, and sends nothing.
    GroupsFixture f(board(3));
    f.groups.tap_dance_count = 9;
    f.groups.tap_dance_entries.append(TapDanceEntry{});
    load(f);
    QCOMPARE(f.groups.tap_dance_count + f.groups.combo_count + f.groups.key_override_count, 0);
    QVERIFY(f.groups.tap_dance_entries.isEmpty());
    QVERIFY(f.take_requests().isEmpty());

    // Counts of 0 on a current keyboard: only the count request.
    EmulatedKeyboardConfig c = board();
    c.tap_dance_count = c.combo_count = c.key_override_count = 0;
    GroupsFixture g(c);
    load(g);
    // A current protocol always asks for the counts, but with all counts at 0 there are no entry
    // reads.
    QCOMPARE(g.take_requests(), QList<QByteArray>{GroupsFixture::wire("fe0d00")});
}

void TestDynamicProtocol::reload_reads_every_entry()
{
    GroupsFixture f(board());
    load(f);
    QCOMPARE(f.groups.tap_dance_count, 2);
    QCOMPARE(f.groups.tap_dance_get(0), (TapDanceEntry{4, 0x104, 0, 0, 200}));
    QCOMPARE(f.groups.tap_dance_get(1), (TapDanceEntry{0, 0, 0, 0, 0}));
    QCOMPARE(f.groups.combo_get(0), (ComboEntry{4, 5, 0, 0, 6}));
    const KeyOverrideEntry ko = f.groups.key_override_get(0);
    QCOMPARE(ko.trigger, 4);
    QCOMPARE(ko.replacement, 5);
    QCOMPARE(ko.layers, 0xFFFF);
    QCOMPARE(ko.trigger_mods, 2);
    QCOMPARE(ko.options.serialize(), 0x81);
    const QList<QByteArray> r = f.take_requests();
    // Seven requests: one for the counts, then two entry reads for each of the three tables, in
    // table order.
    QCOMPARE(r.size(), 7);
    QCOMPARE(r[0], GroupsFixture::wire("fe0d00"));
    QCOMPARE(r[1], GroupsFixture::wire("fe0d0100"));
    QCOMPARE(r[2], GroupsFixture::wire("fe0d0101"));
    QCOMPARE(r[3], GroupsFixture::wire("fe0d0300"));
    QCOMPARE(r[6], GroupsFixture::wire("fe0d0501"));
    // Index 2 equals the count, so the read is refused.
    QVERIFY(!error_of([&] { f.groups.tap_dance_get(2); }).isEmpty());
}

void TestDynamicProtocol::nonzero_status_fails_the_read()
{
    GroupsFixture f(board());
    load(f);
    const QList<TapDanceEntry> before = f.groups.tap_dance_entries;
    // The next reply carries a nonzero status, so the first entry read of the table fails.
    f.keyboard->fail_status(1);
    QCOMPARE(error_of([&] { f.groups.reload_combo(); }),
             QString("failed retrieving dynamic=3 entry 0 from the device"));
    QCOMPARE(f.groups.combo_entries.size(), 2);
    f.keyboard->fail_status(1);
    f.take_requests();
    QCOMPARE(error_of([&] { f.groups.reload_tap_dance(); }),
             QString("failed retrieving dynamic=1 entry 0 from the device"));
    // The read stops at the failing entry and the table keeps what it held.
    QCOMPARE(f.take_requests().size(), 1);
    QCOMPARE(f.groups.tap_dance_entries, before);
}

void TestDynamicProtocol::set_requests_and_unlock_conditions_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("unlocks");

    // RESET_KEYCODE appears on the wire as bytes 00 5c, that is 0x5C00. An unlock is counted once
    // for each reset in an output field: both tap-dance keycodes count, which gives 2, but a
    // tapping term of 0x5C00 does not; a reset as combo input or override trigger gives 0.
    // Override options 0xC1 are sent as 0x81.
    const int R = RESET_KEYCODE;
    QTest::newRow("tap dance") << 0 << QVector<int>{4, 5, 6, 7, 300}
                               << "fe0d020104000500060007002c01" << 0;
    QTest::newRow("tap dance reset twice")
        << 0 << QVector<int>{R, 4, R, 0, 0x5C00} << "fe0d0201005c0400005c0000005c" << 2;
    QTest::newRow("combo reset input") << 1 << QVector<int>{R, 4, 0, 0, 5}
                                       << "fe0d0401005c04000000000005"
                                          "00"
                                       << 0;
    QTest::newRow("combo reset output")
        << 1 << QVector<int>{4, 5, 0, 0, R} << "fe0d04010400050000000000005c" << 1;
    QTest::newRow("override reset trigger") << 2 << QVector<int>{R, 4, 1, 1, 2, 3, 0xC1}
                                            << "fe0d0601005c04000100010203"
                                               "81"
                                            << 0;
    QTest::newRow("override reset replacement") << 2 << QVector<int>{4, R, 3, 0, 0, 0, 0x80}
                                                << "fe0d06010400005c0300000000"
                                                   "80"
                                                << 1;
}

void TestDynamicProtocol::set_requests_and_unlock_conditions()
{
    QFETCH(int, table);
    QFETCH(QVector<int>, values);
    QFETCH(QString, request);
    QFETCH(int, unlocks);

    GroupsFixture f(board());
    load(f);
    f.take_requests();
    if (table == 0) {
        const TapDanceEntry e{values[0], values[1], values[2], values[3], values[4]};
        f.groups.tap_dance_set(1, e);
        QCOMPARE(f.groups.tap_dance_get(1), e);
    } else if (table == 1) {
        const ComboEntry e{values[0], values[1], values[2], values[3], values[4]};
        f.groups.combo_set(1, e);
        QCOMPARE(f.groups.combo_get(1), e);
    } else {
        const KeyOverrideEntry e(values[0], values[1], values[2], values[3], values[4], values[5],
                                 KeyOverrideOptions(values[6]));
        f.groups.key_override_set(1, e);
        QCOMPARE(f.groups.key_override_get(1), e);
    }
    QByteArray expected = QByteArray::fromHex(request.toLatin1());
    // Requests are padded with zeros to MSG_LEN, so the expected hex lists only the leading bytes.
    expected += QByteArray(MSG_LEN - expected.size(), '\0');
    // The write, then the entry read back.
    QByteArray read_back = expected.left(2) + char(expected.at(2) - 1) + char(1);
    read_back += QByteArray(MSG_LEN - read_back.size(), '\0');
    QCOMPARE(f.take_requests(), (QList<QByteArray>{expected, read_back}));
    QCOMPARE(f.unlock_calls, unlocks);
}

void TestDynamicProtocol::unchanged_entry_sends_nothing()
{
    EmulatedKeyboardConfig c = board();
    // Entry 0 now holds a reset and the board starts locked; because writing an unchanged entry
    // sends nothing, it needs no unlock either.
    c.tap_dance = {entry("005c0000000000000000")};
    c.start_unlocked = false;
    GroupsFixture f(c);
    load(f);
    f.take_requests();
    f.groups.tap_dance_set(0, f.groups.tap_dance_get(0));
    f.groups.combo_set(0, f.groups.combo_get(0));
    f.groups.key_override_set(0, f.groups.key_override_get(0));
    QVERIFY(f.take_requests().isEmpty());
    QCOMPARE(f.unlock_calls, 0);
    // Out-of-range indexes and values are refused before anything is stored.
    QVERIFY(!error_of([&] { f.groups.tap_dance_set(2, TapDanceEntry{}); }).isEmpty());
    // 0x10000 does not fit the 16-bit field, so the write is refused.
    QVERIFY(!error_of([&] { f.groups.combo_set(0, ComboEntry{0x10000, 0, 0, 0, 0}); }).isEmpty());
    QVERIFY(!error_of([&] {
                 f.groups.key_override_set(
                     0, KeyOverrideEntry(4, 4, 0, 256, 0, 0, KeyOverrideOptions()));
             }).isEmpty());
    QCOMPARE(f.groups.combo_get(0), (ComboEntry{4, 5, 0, 0, 6}));
    QVERIFY(f.take_requests().isEmpty());
}

void TestDynamicProtocol::key_override_write_makes_one_attempt()
{
    GroupsFixture f(board());
    load(f);
    f.take_requests();
    const KeyOverrideEntry e(7, 8, 1, 0, 0, 0, KeyOverrideOptions(0x80));
    // One reply is dropped. A key-override write is not retried, so it fails after a single
    // request even though the local copy already holds the new entry.
    f.keyboard->lose_replies(1);
    QCOMPARE(error_of([&] { f.groups.key_override_set(1, e); }),
             QString("failed to communicate with the device"));
    // The keyboard object already holds the new entry.
    QCOMPARE(f.groups.key_override_get(1), e);
    QCOMPARE(f.take_requests().size(), 1);
    // A tap-dance write tries again, then reads the entry back.
    f.keyboard->lose_replies(1);
    f.groups.tap_dance_set(1, TapDanceEntry{1, 2, 3, 4, 5});
    // Three requests: the write whose reply was lost, the repeated write, and the read-back.
    QCOMPARE(f.take_requests().size(), 3);
}

void TestDynamicProtocol::write_is_checked_by_reading_back_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<bool>("refuse");
    const char* names[] = {"tap dance", "combo", "key override"};
    for (int table = 0; table < 3; ++table) {
        QTest::newRow(qPrintable(QString("%1 stored").arg(names[table]))) << table << false;
        QTest::newRow(qPrintable(QString("%1 refused").arg(names[table]))) << table << true;
    }
}

void TestDynamicProtocol::write_is_checked_by_reading_back()
{
    QFETCH(int, table);
    QFETCH(bool, refuse);
    GroupsFixture f(board());
    load(f);
    f.take_requests();
    // Byte 0 of a set reply means nothing: junk there is no refusal.
    f.keyboard->set_entry_write_reply(0xA5);
    if (refuse)
        f.keyboard->fail_status(1);

    // Write codes are 2, 4 and 6, and the matching read codes are 1, 3 and 5.
    const int set_code = 2 + 2 * table;
    QString error;
    bool stored_new = false;
    if (table == 0) {
        const TapDanceEntry e{7, 8, 9, 10, 250};
        error = error_of([&] { f.groups.tap_dance_set(0, e); });
        stored_new = f.groups.tap_dance_get(0) == e;
        // Whether or not the write was refused, the local copy must encode to exactly the bytes
        // the keyboard holds, because it is replaced by the read-back.
        QCOMPARE(encode_u16_group(f.groups.tap_dance_get(0)),
                 QByteArray(reinterpret_cast<const char*>(f.keyboard->tap_dance(0).data()), 10));
    } else if (table == 1) {
        const ComboEntry e{7, 8, 0, 0, 9};
        error = error_of([&] { f.groups.combo_set(0, e); });
        stored_new = f.groups.combo_get(0) == e;
        QCOMPARE(encode_u16_group(f.groups.combo_get(0)),
                 QByteArray(reinterpret_cast<const char*>(f.keyboard->combo(0).data()), 10));
    } else {
        const KeyOverrideEntry e(7, 8, 1, 2, 0, 0, KeyOverrideOptions(0x80));
        error = error_of([&] { f.groups.key_override_set(0, e); });
        stored_new = f.groups.key_override_get(0) == e;
        QCOMPARE(f.groups.key_override_get(0).serialize(),
                 QByteArray(reinterpret_cast<const char*>(f.keyboard->key_override(0).data()), 10));
    }
    // A refused entry is reported, and the copy holds what the keyboard kept.
    QCOMPARE(error,
             refuse ? QString("the device refused dynamic=%1 entry 0").arg(set_code) : QString());
    QCOMPARE(stored_new, !refuse);
    const QList<QByteArray> sent = f.take_requests();
    QCOMPARE(sent.size(), 2);
    // The write header is fe0d, the write code and entry index 0; the entry bytes follow.
    QCOMPARE(sent[0].left(4), QByteArray::fromHex("fe0d") + char(set_code) + char(0));
    QByteArray read_back = QByteArray::fromHex("fe0d") + char(set_code - 1) + char(0);
    QCOMPARE(sent[1], read_back + QByteArray(MSG_LEN - read_back.size(), '\0'));
}

void TestDynamicProtocol::override_options()
{
    // 0x81 sets only activation_trigger_down and enabled, and serializes back to the same value.
    KeyOverrideOptions o(0x81);
    QVERIFY(o.activation_trigger_down && o.enabled);
    QVERIFY(!o.activation_required_mod_down && !o.activation_negative_mod_up && !o.one_mod &&
            !o.no_reregister_trigger && !o.no_unregister_on_other_key_down);
    QCOMPARE(o.serialize(), 0x81);
    // Bit 6 has no flag, so 0xFF loses it and becomes 0xBF.
    QCOMPARE(KeyOverrideOptions(0xFF).serialize(), 0xBF);
    QCOMPARE(KeyOverrideOptions().serialize(), 0);
    QCOMPARE(KeyOverrideEntry().serialize(), QByteArray(10, '\0'));
    // Entries compare by their encoding: bit 6 makes no difference.
    QVERIFY(KeyOverrideEntry(1, 2, 3, 4, 5, 6, KeyOverrideOptions(0x41)) ==
            KeyOverrideEntry(1, 2, 3, 4, 5, 6, KeyOverrideOptions(0x01)));
    QVERIFY(KeyOverrideEntry(1, 2, 3, 4, 5, 6, KeyOverrideOptions(0x01)) !=
            KeyOverrideEntry(1, 2, 3, 4, 5, 7, KeyOverrideOptions(0x01)));
}

void TestDynamicProtocol::save_and_restore()
{
    GroupsFixture f(board());
    load(f);
    // Saving turns keycodes into names and keeps the tapping term as a number; override objects
    // dump with their keys in alphabetical order, which is how nlohmann::json orders keys by
    // default.
    const json td = f.groups.save_tap_dance();
    const json combo = f.groups.save_combo();
    const json ko = f.groups.save_key_override();
    QCOMPARE(
        td.dump(),
        std::string(
            R"j([["KC_A","LCTL(KC_A)","KC_NO","KC_NO",200],["KC_NO","KC_NO","KC_NO","KC_NO",0]])j"));
    QCOMPARE(combo[0].dump(), std::string(R"(["KC_A","KC_B","KC_NO","KC_NO","KC_C"])"));
    QCOMPARE(
        ko[0].dump(),
        std::string(R"({"layers":65535,"negative_mod_mask":0,"options":129,"replacement":"KC_B",)"
                    R"("suppressed_mods":0,"trigger":"KC_A","trigger_mods":2})"));
    f.take_requests();
    f.groups.restore_tap_dance(td);
    f.groups.restore_combo(combo);
    f.groups.restore_key_override(ko);
    // Restoring the data just saved matches what is stored, so no request goes out.
    QVERIFY(f.take_requests().isEmpty());

    // More elements than entries: only the first ones; fewer: the rest stay.
    f.groups.restore_tap_dance(
        json::parse(R"j([[4,"KC_B","LCTL(KC_C)","nonsense",150],[0,0,0,0,0],[1,1,1,1,1]])j"));
    QCOMPARE(f.groups.tap_dance_get(0), (TapDanceEntry{4, 5, 0x106, 0, 150}));
    f.groups.restore_combo(json::parse(R"([["KC_D","KC_E",0,0,"KC_F"]])"));
    // One tap-dance write and its read-back, plus one combo write and its read-back.
    QCOMPARE(f.take_requests().size(), 4);  // each write and its read-back
    // The tapping term 150 is stored as 0x0096, little-endian "9600".
    QCOMPARE(f.keyboard->tap_dance(0), entry("04000500060100009600"));
    // KC_D, KC_E and KC_F are stored as 7, 8 and 9.
    QCOMPARE(f.keyboard->combo(0), entry("0700080000000000"
                                         "0900"));
}

void TestDynamicProtocol::restore_bad_input()
{
    GroupsFixture f(board());
    load(f);
    f.take_requests();
    // The first list fails only at its second element, which lacks "options"; the second has
    // layers above 16 bits; the third element is not an object.
    const char* bad_overrides[] = {
        R"([{"trigger":"KC_B","replacement":"KC_C","layers":1,"trigger_mods":0,"negative_mod_mask":0,"suppressed_mods":0,"options":0},
            {"trigger":"KC_B","replacement":"KC_C","layers":1,"trigger_mods":0,"negative_mod_mask":0,"suppressed_mods":0}])",
        R"([{"trigger":"KC_B","replacement":"KC_C","layers":70000,"trigger_mods":0,"negative_mod_mask":0,"suppressed_mods":0,"options":0}])",
        R"([5])",
    };
    for (const char* bad : bad_overrides)
        QVERIFY2(!error_of([&] { f.groups.restore_key_override(json::parse(bad)); }).isEmpty(),
                 bad);
    // The error text names the key that is missing.
    QVERIFY(error_of([&] {
                f.groups.restore_key_override(json::parse(bad_overrides[0]));
            }).contains("lacks \"options\""));
    // Each is refused: too few fields, a term of 70000, a negative value, a name where the term
    // belongs, and an object instead of a list.
    for (const char* bad : {R"([[1,2,3,4]])", R"([[1,2,3,4,70000]])", R"([[1,2,3,-4,5]])",
                            R"([[1,2,3,4,"x"]])", R"({"a":1})"})
        QVERIFY2(!error_of([&] { f.groups.restore_tap_dance(json::parse(bad)); }).isEmpty(), bad);
    // A nested list where a keycode belongs is refused.
    QVERIFY(
        !error_of([&] { f.groups.restore_combo(json::parse(R"([[1,2,3,4,[5]]])")); }).isEmpty());
    // Every element is checked before the first write: nothing was sent.
    QVERIFY(f.take_requests().isEmpty());
    // Trigger 4 is still there: the valid first element of the first bad list was never written.
    QCOMPARE(f.groups.key_override_get(0).trigger, 4);
}

QTEST_GUILESS_MAIN(TestDynamicProtocol)
#include "test_dynamic_protocol.moc"
