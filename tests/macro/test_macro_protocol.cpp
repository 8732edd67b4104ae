#include <QtTest>

#include "core/app/errors.h"
#include "core/hid/hid_connection.h"
#include "core/keycodes/keycodes.h"
#include "tests/support/error_of.h"
#include "tests/support/groups_fixture.h"

using nlohmann::json;

namespace {

EmulatedKeyboardConfig board(int count, int memory, const QByteArray& buffer = QByteArray(),
                             int protocol = 5)
{
    EmulatedKeyboardConfig c;
    c.kelo_protocol = protocol;
    c.macro_count = count;
    c.macro_buffer_size = memory;
    c.macro_buffer = buffer;
    c.start_unlocked = true;
    return c;
}

}  // namespace

class TestMacroProtocol : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Keycode::initialize(); }

    void reload_reads_count_size_and_buffer();
    void reload_stops_after_the_last_macro();
    void reload_short_buffer_and_empty_buffer();
    void set_macro_writes_pieces();
    void set_macro_too_big_sends_nothing();
    void set_macro_failing_midway_keeps_old_buffer();
    void restore_same_macros_sends_nothing();
    void restore_writes_after_unlock();
    void restore_drops_unstorable_keys();
    void restore_cuts_to_memory();
    void restore_bad_input();
};

void TestMacroProtocol::reload_reads_count_size_and_buffer()
{
    // Macros of 30 and 38 bytes; the second terminator comes in the third piece.
    QByteArray buffer =
        QByteArray(29, 'a') + QByteArray(1, '\0') + QByteArray(37, 'b') + QByteArray(1, '\0');
    GroupsFixture f(board(2, 300, buffer));
    f.groups.reload_macros();
    QCOMPARE(f.groups.macro_count, 2);
    QCOMPARE(f.groups.macro_memory, 300);
    QCOMPARE(f.groups.macro, buffer);
    const QList<QByteArray> r = f.take_requests();
    // count, size, then pieces at 0, 28, 56: the third holds both terminators and more.
    QCOMPARE(r.size(), 5);
    QCOMPARE(r[0], GroupsFixture::wire("0c"));
    QCOMPARE(r[1], GroupsFixture::wire("0d"));
    QCOMPARE(r[2], GroupsFixture::wire("0e00001c"));
    QCOMPARE(r[3], GroupsFixture::wire("0e001c1c"));
    QCOMPARE(r[4], GroupsFixture::wire("0e00381c"));
}

void TestMacroProtocol::reload_stops_after_the_last_macro()
{
    // Three terminators for two macros in the first piece: one read, the rest dropped.
    GroupsFixture f(board(2, 1000, QByteArray("x\0y\0zzz\0", 8)));
    f.groups.reload_macros();
    QCOMPARE(f.groups.macro, QByteArray("x\0y\0", 4));
    QCOMPARE(f.take_requests().size(), 3);
    QCOMPARE(f.groups.macros_deserialize(f.groups.macro).size(), size_t(2));
}

void TestMacroProtocol::reload_short_buffer_and_empty_buffer()
{
    // Fewer terminators than macros: the whole buffer is read, missing macros are empty.
    GroupsFixture f(board(4, 60, QByteArray(60, 'q')));
    f.groups.reload_macros();
    QCOMPARE(f.take_requests().size(), 2 + 3);
    QCOMPARE(f.groups.macro, QByteArray(60, 'q') + QByteArray(4, '\0'));

    GroupsFixture g(board(3, 0));
    g.groups.reload_macros();
    QCOMPARE(g.groups.macro, QByteArray());
    QCOMPARE(g.take_requests().size(), 2);
    QCOMPARE(g.groups.macros_deserialize(g.groups.macro).size(), size_t(3));
}

void TestMacroProtocol::set_macro_writes_pieces()
{
    GroupsFixture f(board(1, 100));
    f.groups.reload_macros();
    f.take_requests();
    QByteArray data;
    for (int i = 0; i < 59; ++i)
        data.append(char('A' + i % 26));
    data.append('\0');
    f.groups.set_macro(data);
    const QList<QByteArray> r = f.take_requests();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0], GroupsFixture::wire("0f00001c").left(4) + data.mid(0, 28));
    QCOMPARE(r[1], GroupsFixture::wire("0f001c1c").left(4) + data.mid(28, 28));
    QCOMPARE(r[2],
             GroupsFixture::wire("0f003804").left(4) + data.mid(56, 4) + QByteArray(24, '\0'));
    QCOMPARE(f.keyboard->macro_buffer().left(60), data);
    QCOMPARE(f.groups.macro, data);
}

void TestMacroProtocol::set_macro_too_big_sends_nothing()
{
    GroupsFixture f(board(1, 10, QByteArray("ab\0", 3)));
    f.groups.reload_macros();
    f.take_requests();
    QCOMPARE(error_of([&] { f.groups.set_macro(QByteArray(11, 'x')); }),
             QString("the macro is too big: got 11 max 10"));
    QVERIFY(f.take_requests().isEmpty());
    QCOMPARE(f.groups.macro, QByteArray("ab\0", 3));
}

void TestMacroProtocol::set_macro_failing_midway_keeps_old_buffer()
{
    GroupsFixture f(board(1, 100, QByteArray("old\0", 4)));
    f.groups.reload_macros();
    f.keyboard->disconnect_after(1);
    const QByteArray data = QByteArray(40, 'n') + QByteArray(1, '\0');
    // A keyboard that left the bus is not retried.
    QCOMPARE(error_of([&] { f.groups.set_macro(data); }), QString(DEVICE_GONE_MESSAGE));
    // The first piece reached the keyboard; the keyboard object keeps the old buffer.
    QCOMPARE(f.keyboard->macro_buffer().left(28), data.left(28));
    QCOMPARE(f.groups.macro, QByteArray("old\0", 4));
}

void TestMacroProtocol::restore_same_macros_sends_nothing()
{
    // A tap, a delay and text, as the keyboard holds them.
    const QByteArray buffer = QByteArray::fromHex("010104010504010104fb0161620000");
    GroupsFixture f(board(3, 64, buffer));
    f.groups.reload_macros();
    const json saved = f.groups.save_macro();
    QCOMPARE(saved.dump(),
             std::string(R"j([[["tap","KC_A","LCTL(KC_A)"],["delay",250],["text","ab"]],[],[]])j"));
    f.take_requests();
    f.groups.restore_macros(saved);
    f.groups.restore_macros(json());  // absent from an older file
    QVERIFY(f.take_requests().isEmpty());
    QCOMPARE(f.unlock_calls, 0);
}

void TestMacroProtocol::restore_writes_after_unlock()
{
    GroupsFixture f(board(2, 64));
    f.groups.reload_macros();
    f.take_requests();
    // More macros than the keyboard has: the extra ones are dropped; unknown tags skipped.
    f.groups.restore_macros(
        json::parse(R"([[["tap","KC_B"],["wiggle",1]],[["text","hi"]],[["text","extra"]]])"));
    QCOMPARE(f.unlock_calls, 1);
    const QByteArray expected = QByteArray::fromHex(
        "010105006869"
        "00");
    QCOMPARE(f.groups.macro, expected);
    QCOMPARE(f.keyboard->macro_buffer().left(expected.size()), expected);
    const QList<QByteArray> r = f.take_requests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].left(4 + expected.size()), QByteArray::fromHex("0f000007") + expected);

    // On a protocol-1 keyboard the same macros use the short items.
    GroupsFixture g(board(1, 64, QByteArray(), 1));
    g.groups.reload_macros();
    g.groups.restore_macros(json::parse(R"([[["down","KC_B"],["up","KC_B"]]])"));
    QCOMPARE(g.groups.macro, QByteArray::fromHex("0205030500"));
}

void TestMacroProtocol::restore_drops_unstorable_keys()
{
    GroupsFixture f(board(2, 64));
    f.groups.reload_macros();
    // A name that does not parse gives 0, out-of-range numbers cannot be stored: all are
    // dropped, so the second macro keeps its place.
    f.groups.restore_macros(
        json::parse(R"([[["tap","NOT_A_KEY","KC_A",70000,-1]],[["text","a\u0000b"]]])"));
    QCOMPARE(f.groups.macro, QByteArray::fromHex("0101040061620"
                                                 "0"));
    const MacroList back = f.groups.macros_deserialize(f.keyboard->macro_buffer());
    QCOMPARE(back[0].size(), size_t(1));
    QCOMPARE(back[1][0]->save().dump(), std::string(R"(["text","ab"])"));
}

void TestMacroProtocol::restore_cuts_to_memory()
{
    GroupsFixture f(board(2, 6));
    f.groups.reload_macros();
    f.groups.restore_macros(json::parse(R"([[["text","abcd"]],[["text","xyz"]]])"));
    QCOMPARE(f.groups.macro, QByteArray("abcd\0x", 6));
    QCOMPARE(f.keyboard->macro_buffer(), QByteArray("abcd\0x", 6));
}

void TestMacroProtocol::restore_bad_input()
{
    GroupsFixture f(board(2, 64, QByteArray("q\0", 2), 1));
    f.groups.reload_macros();
    f.take_requests();
    // A delay on a protocol-1 keyboard, a malformed action, a macro that is not a list:
    // each raises before anything is sent.
    QCOMPARE(error_of([&] { f.groups.restore_macros(json::parse(R"([[["delay",10]]])")); }),
             QString("ActionDelay can only be used with kelo_protocol>=2"));
    QVERIFY(
        !error_of([&] { f.groups.restore_macros(json::parse(R"([[["text",1]]])")); }).isEmpty());
    QVERIFY(
        !error_of([&] { f.groups.restore_macros(json::parse(R"(["not a macro"])")); }).isEmpty());
    QVERIFY(f.take_requests().isEmpty());
    QCOMPARE(f.unlock_calls, 0);
    QCOMPARE(f.groups.macro, QByteArray("q\0\0", 3));
}

QTEST_GUILESS_MAIN(TestMacroProtocol)
#include "test_macro_protocol.moc"
