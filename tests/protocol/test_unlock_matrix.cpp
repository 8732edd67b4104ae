/*
 * Tests the unlock and matrix requests of Keyboard against an emulated keyboard, and the Unlocker
 * procedure that can be swapped out. The unlock requests are status (0xFE 0x05), start (0xFE
 * 0x06), poll (0xFE 0x07) and lock (0xFE 0x08). Other tests cover which unlock keys are reported,
 * how many attempts status reads and matrix polls make, how a matrix poll reply is laid out, and
 * how reset hands the keyboard to its bootloader. Each test builds its own EmulatorFixture and
 * reloads the keyboard, and f.clear() drops recorded requests so that comparisons see only the
 * test's own.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "tests/support/emulator_fixture.h"

using json = nlohmann::json;

class TestUnlockMatrix : public QObject {
    Q_OBJECT

private slots:
    void lock_requests();
    void unlock_keys_skip_unused_slots();
    void default_gate();
    void replaceable_gate();
    void attempt_counts();
    void matrix_poll();
    void reset_closes_handle();
};

void TestUnlockMatrix::lock_requests()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 2));
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    Keyboard& kb = *f.keyboard;
    f.clear();
    QCOMPARE(kb.get_unlock_status(), 0);
    QCOMPARE(kb.get_unlock_in_progress(), 0);
    kb.unlock_start();
    QCOMPARE(kb.get_unlock_in_progress(), 1);
    // With the unlock keys held, each poll counts down; after the third poll byte 0 reads 1 and
    // the keyboard is unlocked.
    f.emu->hold_unlock_keys();
    QByteArray poll = kb.unlock_poll();
    QCOMPARE(poll.size(), 32);
    QCOMPARE(int(quint8(poll[2])), 2);  // the counter runs down from 3
    kb.unlock_poll();
    poll = kb.unlock_poll();
    QCOMPARE(int(poll[0]), 1);
    QCOMPARE(kb.get_unlock_status(), 1);
    kb.lock();
    QCOMPARE(kb.get_unlock_status(), 0);
    // Status and in-progress both go out as 0xFE 0x05, so the ten requests are status,
    // in-progress, start, in-progress, three polls, status, lock and status.
    QCOMPARE(f.requests(),
             (QList<QByteArray>{req({0xFE, 0x05}), req({0xFE, 0x05}), req({0xFE, 0x06}),
                                req({0xFE, 0x05}), req({0xFE, 0x07}), req({0xFE, 0x07}),
                                req({0xFE, 0x07}), req({0xFE, 0x05}), req({0xFE, 0x08}),
                                req({0xFE, 0x05})}));
}

void TestUnlockMatrix::unlock_keys_skip_unused_slots()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 2));
    // Slots with 255 as row or column are dropped and the rest keep their order; with no keys
    // configured the list is empty.
    cfg.unlock_keys = {{255, 3}, {2, 255}, {1, 1}, {0, 4}};
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    QCOMPARE(f.keyboard->get_unlock_keys(), (QList<QPair<int, int>>{{1, 1}, {0, 4}}));

    cfg.unlock_keys.clear();
    EmulatorFixture g(cfg);
    g.keyboard->reload();
    QVERIFY(g.keyboard->get_unlock_keys().isEmpty());
}

void TestUnlockMatrix::default_gate()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 2));
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    // Without an installed procedure, unlock throws on a locked keyboard. On an unlocked one it
    // only reads the status, a single 0xFE 0x05.
    Unlocker::set_implementation(nullptr);
    try {
        Unlocker::unlock(*f.keyboard);
        QFAIL("a locked keyboard passed");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.message(),
                 QString("the keyboard is locked and no unlock procedure is available"));
    }
    cfg.start_unlocked = true;
    EmulatorFixture g(cfg);
    g.keyboard->reload();
    g.clear();
    Unlocker::unlock(*g.keyboard);
    QCOMPARE(g.requests(), QList<QByteArray>{req({0xFE, 0x05})});
}

void TestUnlockMatrix::replaceable_gate()
{
    EmulatorFixture f(basic_config(matrix_definition(1, 2)));
    f.keyboard->reload();
    {
        // RecordingUnlocker is installed for its scope only; calls counts how often unlock used
        // it.
        RecordingUnlocker unlocker(f.emu);
        Unlocker::unlock(*f.keyboard);
        QCOMPARE(unlocker.calls, 1);
        QVERIFY(f.emu->unlocked());
    }
    // The previous procedure is back once the test's one is gone.
    f.keyboard->lock();
    // Outside that scope, once the keyboard is locked again, unlock throws as the default
    // procedure does.
    QVERIFY_EXCEPTION_THROWN(Unlocker::unlock(*f.keyboard), RuntimeError);
}

void TestUnlockMatrix::attempt_counts()
{
    EmulatorFixture f(basic_config(matrix_definition(1, 2)));
    f.keyboard->reload();
    // The matrix tester's status read makes 3 attempts, the default one 20.
    f.emu->lose_replies(2);
    // Losing 2 of 3 replies still succeeds and losing 3 fails; with the default 20 attempts,
    // losing 19 still succeeds.
    QCOMPARE(f.keyboard->get_unlock_status(3), 0);
    f.emu->lose_replies(3);
    QVERIFY_EXCEPTION_THROWN(f.keyboard->get_unlock_status(3), RuntimeError);
    f.emu->lose_replies(19);
    QCOMPARE(f.keyboard->get_unlock_status(), 0);
    // Resets the loss count so no reply loss carries over.
    f.emu->lose_replies(0);
}

void TestUnlockMatrix::matrix_poll()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(2, 16));
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    RecordingUnlocker unlocker(f.emu);
    Unlocker::unlock(*f.keyboard);  // a locked keyboard reports no switches
    f.emu->press(0, 9);
    f.emu->press(0, 0);
    f.emu->press(1, 15);
    f.clear();
    QByteArray state = f.keyboard->matrix_poll();
    // A matrix poll is the single VIA request 0x02 0x03.
    QCOMPARE(f.requests(), QList<QByteArray>{req({0x02, 0x03})});
    QCOMPARE(state.size(), 32);
    // Two bytes per row, highest columns first.
    QCOMPARE(int(quint8(state[2])), 0x02);  // row 0, column 9
    QCOMPARE(int(quint8(state[3])), 0x01);  // row 0, column 0
    QCOMPARE(int(quint8(state[4])), 0x80);  // row 1, column 15
    QCOMPARE(int(quint8(state[5])), 0x00);

    // Like the tester's status read, a poll tries 3 times: 2 lost replies are survived and 3 are
    // not.
    f.emu->lose_replies(2);
    QCOMPARE(f.keyboard->matrix_poll().size(), 32);
    f.emu->lose_replies(3);
    QVERIFY_EXCEPTION_THROWN(f.keyboard->matrix_poll(), RuntimeError);

    // Nothing for a keyboard object that has not read the VIA protocol.
    Keyboard fresh(f.connection, hid_send);
    f.clear();
    QVERIFY(fresh.matrix_poll().isEmpty());
    QVERIFY(f.requests().isEmpty());
}

void TestUnlockMatrix::reset_closes_handle()
{
    EmulatorFixture f(basic_config(matrix_definition(1, 2)));
    f.keyboard->reload();
    RecordingUnlocker unlocker(f.emu);
    Unlocker::unlock(*f.keyboard);
    f.clear();
    f.keyboard->reset();
    // Reset is the single byte 0x0B. Both handles close, and the backend then holds the emulator's
    // bootloader in place of the keyboard.
    QCOMPARE(f.requests(), QList<QByteArray>{req({0x0B})});
    QVERIFY(!f.connection->is_open());
    QVERIFY(!f.keyboard->connection->is_open());
    QVERIFY(!f.backend.is_plugged(f.emu));
    QVERIFY(f.backend.is_plugged(f.emu->bootloader()));

    // One attempt: a lost answer is an error.
    EmulatorFixture g(basic_config(matrix_definition(1, 2)));
    g.keyboard->reload();
    // One lost reply is enough to make reset throw.
    g.emu->lose_replies(1);
    QVERIFY_EXCEPTION_THROWN(g.keyboard->reset(), RuntimeError);
}

QTEST_GUILESS_MAIN(TestUnlockMatrix)
#include "test_unlock_matrix.moc"
