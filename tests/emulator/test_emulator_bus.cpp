/*
 * Tests the emulated HID bus that stands in for a keyboard and its bootloader: request logging,
 * report padding and filtering, lost, late and failing transfers with their retry pauses,
 * unplugging and refused opens, and the reboot-and-flash path. Most tests drive the keyboard
 * through an EmulatorFixture and then inspect the emulator's own state. The unlock helper must run
 * before a 0x0B request for any bootloader to appear. The bootloader is then reached only through
 * open_bootloader, and the kabu and read8 helpers frame its 64-byte reports.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_send.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/error_of.h"

namespace {
QByteArray kabu(std::initializer_list<int> bytes)
{
    // The leading zero byte is the report id, so a padded bootloader report makes a write of 65
    // bytes, as bootloader_commands checks.
    return QByteArray(1, '\0') + pad_for_kabu(EmulatorFixture::msg(bytes));
}

QByteArray read8(HidHandle* h)
{
    QByteArray out;
    // A zero timeout reads only a reply that is already queued, so the result is empty when the
    // bootloader did not answer.
    h->read(out, 8, 0);
    return out;
}

std::unique_ptr<HidHandle> open_bootloader(EmulatorBackend& bus)
{
    // The bootloader is recognised only by this serial-number fragment; nullptr means it is not on
    // the bus, which reboot_needs_unlock relies on.
    for (const HidDeviceInfo& d : bus.enumerate())
        if (d.serial_number.contains("kabu:d4f8159c"))
            return bus.open_path(d.path);
    return nullptr;
}

void unlock(EmulatorFixture& f)
{
    // The unlock keys stay held while 0xFE 0x06 starts the sequence and 0xFE 0x07 is repeated
    // until the emulator reports unlocked; only then are they released.
    f.emu->hold_unlock_keys();
    f.send({0xFE, 0x06});
    while (!f.emu->unlocked())
        f.send({0xFE, 0x07});
    f.emu->release_all();
}
}  // namespace

class TestEmulatorBus : public QObject {
    Q_OBJECT

private slots:
    void request_log();
    void short_and_foreign_reports();
    void lost_and_late_replies();
    void disconnect_mid_operation();
    void io_errors_of_a_keyboard_still_there();
    void open_refusals();
    void replug_invalidates_handles();
    void reboot_needs_unlock();
    void bootloader_commands_data();
    void bootloader_commands();
    void flash_restarts_with_fresh_state();
    void reboot_without_image_keeps_state();
    void interrupted_flash_stays_in_bootloader();
    void bootloader_that_never_appears();
};

void TestEmulatorBus::request_log()
{
    EmulatorFixture f;
    f.send({0x11});
    f.send({0xFE, 0x00});
    QList<QByteArray> log = f.emu->requests();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0], EmulatorFixture::padded({0x11}));
    QCOMPARE(log[1], EmulatorFixture::padded({0xFE, 0x00}));
    // The backend keeps its own log with the device name, separate from the emulator's padded
    // request list.
    QCOMPARE(f.backend.log().size(), 2);
    QCOMPARE(f.backend.log()[1].device, QString("keyboard#1"));
    f.emu->clear_requests();
    QVERIFY(f.emu->requests().isEmpty());
}

void TestEmulatorBus::short_and_foreign_reports()
{
    EmulatorFixture f;
    // A short report is taken as zero-padded, as the firmware's receive buffer is.
    QCOMPARE(f.raw()->write(QByteArray("\0\x11", 2)), 2);
    QByteArray out;
    QCOMPARE(f.raw()->read(out, 32, 500), 32);
    QCOMPARE(out, EmulatorFixture::padded({0x11, 3}));
    QCOMPARE(f.emu->requests().last(), EmulatorFixture::padded({0x11}));
    // An empty report or one with another report id never reaches the keyboard.
    QCOMPARE(f.raw()->write(QByteArray()), -1);
    // 33 bytes starting with 0x01 carry report id 1, so the write is refused and the request count
    // stays at one.
    QCOMPARE(f.raw()->write(QByteArray(33, '\x01')), -1);
    QCOMPARE(f.emu->requests().size(), 1);
    // A reader asking for fewer bytes gets the start of the reply.
    f.raw()->write(QByteArray(1, '\0') + EmulatorFixture::padded({0x01}));
    QCOMPARE(f.raw()->read(out, 3, 500), 3);
    QCOMPARE(out, QByteArray::fromHex("010009"));
}

void TestEmulatorBus::lost_and_late_replies()
{
    EmulatorFixture f;
    int pauses = 0;
    // Pauses are only counted, not slept; the previous sleep function is put back at the end.
    SleepFunction old = set_hid_sleep([&pauses](int) { ++pauses; });

    // One lost reply fails a single attempt; the request still reached the keyboard.
    f.emu->lose_replies(1);
    // With one attempt the lost reply throws, but the keycode check below shows the request was
    // still applied.
    QVERIFY_EXCEPTION_THROWN(hid_send(f.raw(), EmulatorFixture::msg({0x05, 0, 0, 0, 0, 4}), 1),
                             RuntimeError);
    QCOMPARE(f.emu->keycode(0, 0, 0), quint16(4));

    // Two lost replies and three attempts: the request arrives three times.
    f.emu->clear_requests();
    f.emu->lose_replies(2);
    QCOMPARE(hid_send(f.raw(), EmulatorFixture::msg({0x11}), 3),
             EmulatorFixture::padded({0x11, 3}));
    QCOMPARE(f.emu->requests().size(), 3);
    // Three attempts have two pauses between them.
    QCOMPARE(pauses, 2);

    // A late reply is a time-out for the host and is not read by the next attempt.
    f.emu->delay_replies(1);
    QByteArray out;
    QCOMPARE(f.raw()->write(QByteArray(1, '\0') + EmulatorFixture::padded({0x0C})), 33);
    // Both reads time out because the delayed reply is held back; the following hid_send receives
    // its own reply, not the stale one.
    QCOMPARE(f.raw()->read(out, 32, 500), 0);
    QCOMPARE(f.raw()->read(out, 32, 500), 0);
    QCOMPARE(hid_send(f.raw(), EmulatorFixture::msg({0x0C}), 1),
             EmulatorFixture::padded({0x0C, 4}));
    set_hid_sleep(old);
}

void TestEmulatorBus::disconnect_mid_operation()
{
    EmulatorFixture f;
    // The second request is still answered, and the keyboard is then unplugged, so later writes
    // and reads return -1 and send throws.
    f.emu->disconnect_after(2);
    f.send({0x11});
    f.send({0x11});  // answered, then the keyboard is gone
    QVERIFY(!f.emu->plugged());
    QVERIFY(f.backend.enumerate().isEmpty());
    QCOMPARE(f.raw()->write(QByteArray(33, '\0')), -1);
    QByteArray out;
    QCOMPARE(f.raw()->read(out, 32, 500), -1);
    QVERIFY_EXCEPTION_THROWN(f.send({0x11}), RuntimeError);
}

void TestEmulatorBus::io_errors_of_a_keyboard_still_there()
{
    EmulatorFixture f;
    f.keyboard->reload();
    // Two writes time out (an I/O error on some systems): the third attempt lands.
    f.emu->fail_writes(2);
    f.slept_ms = 0;
    f.keyboard->set_key(0, 0, 1, 0x0A1B);
    QCOMPARE(f.emu->keycode(0, 0, 1), quint16(0x0A1B));
    QCOMPARE(f.slept_ms, 1000);
    // A keyboard that keeps failing is reported as not answering, not as gone.
    f.emu->fail_writes(100);
    f.slept_ms = 0;
    QCOMPARE(error_of([&] { f.keyboard->set_key(0, 0, 1, 0x0A1C); }),
             QString("failed to communicate with the device"));
    // With every write failing, 19 pauses are taken before giving up, and the keyboard stays
    // plugged.
    QCOMPARE(f.slept_ms, 19 * 500);
    QVERIFY(f.emu->plugged());
    // Unplugged: gone at the first error, without pauses.
    f.emu->fail_writes(0);
    f.backend.unplug(f.emu);
    f.slept_ms = 0;
    QCOMPARE(error_of([&] { f.keyboard->set_key(0, 0, 1, 0x0A1D); }), QString(DEVICE_GONE_MESSAGE));
    // Once unplugged, the first error is final and no pause is taken.
    QCOMPARE(f.slept_ms, 0);
}

void TestEmulatorBus::open_refusals()
{
    EmulatorFixture f;
    // The raw HID interface is picked by usage page; a default-constructed info results if none
    // matches.
    const HidDeviceInfo raw = [&] {
        for (const HidDeviceInfo& d : f.backend.enumerate())
            if (d.usage_page == RAWHID_USAGE_PAGE)
                return d;
        return HidDeviceInfo();
    }();
    KeloKeyboard device(raw);
    f.emu->refuse_open("Permission denied");
    f.slept_ms = 0;
    QCOMPARE(error_of([&] { device.open(); }), QString(OPEN_DENIED_MESSAGE));
    // A permission refusal fails at once without pausing.
    QCOMPARE(f.slept_ms, 0);
    f.emu->refuse_open("Device or resource busy", false);
    QCOMPARE(error_of([&] { device.open(); }), QString(OPEN_FAILED_MESSAGE));
    // A busy refusal is retried, costing ten one-second pauses before OPEN_FAILED_MESSAGE.
    QCOMPARE(f.slept_ms, 10 * 1000);
    // An empty reason clears the refusal, so this open succeeds.
    f.emu->refuse_open(QString());
    device.open();
    QVERIFY(device.keyboard && device.is_open());
}

void TestEmulatorBus::replug_invalidates_handles()
{
    EmulatorFixture f;
    f.backend.unplug(f.emu);
    f.backend.plug(f.emu);
    // Replugging boots the emulator a second time, and the old handle no longer writes; a fresh
    // raw HID connection is needed.
    QCOMPARE(f.emu->boots(), 2);
    QCOMPARE(f.raw()->write(QByteArray(33, '\0')), -1);
    f.connection = f.open_rawhid();
    QCOMPARE(f.send({0x11}), EmulatorFixture::padded({0x11, 3}));
}

void TestEmulatorBus::reboot_needs_unlock()
{
    EmulatorFixture f;
    // Locked: answered, no reboot.
    QCOMPARE(f.send({0x0B}), EmulatorFixture::padded({0x0B}));
    QVERIFY(f.emu->plugged());
    QVERIFY(!open_bootloader(f.backend));

    unlock(f);
    // The answer comes before the jump and is still readable afterwards.
    QCOMPARE(f.send({0x0B}), EmulatorFixture::padded({0x0B}));
    QVERIFY(!f.emu->plugged());
    QList<HidDeviceInfo> list = f.backend.enumerate();
    // After the jump only the bootloader is listed, and it is not a raw HID interface.
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].serial_number, QString("kabu:d4f8159c"));
    QVERIFY(list[0].usage_page != RAWHID_USAGE_PAGE);
}

void TestEmulatorBus::bootloader_commands_data()
{
    QTest::addColumn<QByteArray>("configured_uid");
    QTest::addColumn<QByteArray>("uid");
    // An empty configured UID makes the bootloader report the keyboard's own identifier; an
    // all-0xFF UID is reported unchanged.
    QTest::newRow("keyboard id") << QByteArray() << QByteArray::fromHex("31554d454f4c454b");
    QTest::newRow("not set") << QByteArray(8, '\xFF') << QByteArray(8, '\xFF');
}

void TestEmulatorBus::bootloader_commands()
{
    QFETCH(QByteArray, configured_uid);
    QFETCH(QByteArray, uid);
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.bootloader_uid = configured_uid;
    c.bootloader_version = 1;
    EmulatorFixture f(c);
    // The keyboard's own identifier is the default bootloader UID.
    if (configured_uid.isEmpty())
        QCOMPARE(f.send({0xFE, 0x00}).mid(4, 8), uid);
    unlock(f);
    f.send({0x0B});
    auto boot = open_bootloader(f.backend);
    QVERIFY(boot);
    QCOMPARE(boot->write(kabu({'V', 'C', 0x00})), 65);
    // Command 0x00 returns the configured version 1 as the first of eight bytes.
    QCOMPARE(read8(boot.get()), QByteArray::fromHex("0100000000000000"));
    boot->write(kabu({'V', 'C', 0x01}));
    QCOMPARE(read8(boot.get()), uid);
    // Reports without the "VC" mark are ignored.
    boot->write(kabu({'X', 'Y', 0x00}));
    QByteArray out;
    // The unmarked report gets no reply yet is still logged, making three bootloader requests.
    QCOMPARE(boot->read(out, 8, 0), 0);
    QCOMPARE(f.emu->bootloader()->requests().size(), 3);
}

void TestEmulatorBus::flash_restarts_with_fresh_state()
{
    EmulatorFixture f;
    f.send({0x05, 0, 0, 0, 0x00, 0x04});
    unlock(f);
    f.send({0x0B});
    auto boot = open_bootloader(f.backend);

    // The count byte matches the chunks that follow, two here; the interrupted test announces
    // three.
    boot->write(kabu({'V', 'C', 0x02, 0x02, 0x00}));
    // During a transfer a chunk beginning with "VC" is stored as data, as the image comparison
    // below shows.
    QByteArray chunk1 = QByteArray("VC") + QByteArray(62, '\x11');  // payload, not a command
    QByteArray chunk2(64, '\x22');
    QCOMPARE(boot->write(QByteArray(1, '\0') + chunk1), 65);
    QCOMPARE(f.emu->bootloader()->chunks_received(), 1);
    boot->write(QByteArray(1, '\0') + chunk2);
    QCOMPARE(f.emu->bootloader()->image(), chunk1 + chunk2);
    boot->write(kabu({'V', 'C', 0x04}));
    // Command 0x03 leaves the bootloader; after a complete image the keyboard returns flashed.
    boot->write(kabu({'V', 'C', 0x03}));

    QVERIFY(!f.emu->bootloader()->plugged());
    QVERIFY(f.emu->plugged());
    QVERIFY(f.emu->flashed());
    // Fresh image: the keymap is the image's default again; enable-insecure let it
    // start unlocked so a saved layout can be written back.
    f.connection = f.open_rawhid();
    QCOMPARE(f.send({0x12, 0, 0, 2}).mid(4, 2), QByteArray::fromHex("0029"));
    QVERIFY(f.emu->unlocked());
    f.send({0x05, 0, 0, 0, 0x00, 0x05});
    QCOMPARE(f.emu->keycode(0, 0, 0), quint16(5));
}

void TestEmulatorBus::reboot_without_image_keeps_state()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    EmulatorFixture f(c);
    f.send({0x05, 0, 0, 0, 0x00, 0x04});
    // The lighting change is not saved, so after the reboot the lighting equals the configuration
    // again.
    f.send({0x07, 0x41, 0x01, 0x00, 1, 1, 1, 1});  // changed, never saved
    unlock(f);
    f.send({0x0B});
    auto boot = open_bootloader(f.backend);
    boot->write(kabu({'V', 'C', 0x03}));
    QVERIFY(f.emu->plugged());
    QVERIFY(!f.emu->flashed());
    QCOMPARE(f.emu->keycode(0, 0, 0), quint16(4));
    QVERIFY(f.emu->lighting() == c.lighting);
    // Without a new image the keycode survives the reboot, but the keyboard comes back locked.
    QVERIFY(!f.emu->unlocked());
}

void TestEmulatorBus::interrupted_flash_stays_in_bootloader()
{
    EmulatorFixture f;
    unlock(f);
    f.send({0x0B});
    auto boot = open_bootloader(f.backend);
    boot->write(kabu({'V', 'C', 0x02, 0x03, 0x00}));
    boot->write(QByteArray(65, '\0'));
    f.emu->bootloader()->disconnect_after(1);
    // This chunk is accepted and then the bootloader is unplugged, so the third write fails.
    boot->write(QByteArray(65, '\0'));  // the second chunk, then the cable is pulled
    QCOMPARE(boot->write(QByteArray(65, '\0')), -1);
    f.backend.plug(f.emu->bootloader());
    boot = open_bootloader(f.backend);
    // With the image still incomplete, 0x03 does not bring the keyboard back; the bootloader stays
    // plugged.
    boot->write(kabu({'V', 'C', 0x03}));
    QVERIFY(!f.emu->plugged());
    QVERIFY(f.emu->bootloader()->plugged());
}

void TestEmulatorBus::bootloader_that_never_appears()
{
    EmulatorFixture f;
    f.emu->set_bootloader_appears(false);
    unlock(f);
    QCOMPARE(f.send({0x0B}), EmulatorFixture::padded({0x0B}));
    // The keyboard answers 0x0B and leaves, but with no bootloader appearing the bus is empty.
    QVERIFY(f.backend.enumerate().isEmpty());
}

QTEST_GUILESS_MAIN(TestEmulatorBus)
#include "test_emulator_bus.moc"
