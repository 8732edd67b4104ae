/*
 * Tests the firmware transfer against an emulated bootloader, checking the exact 64-byte messages
 * sent, the log and progress callbacks, the flashed image, and the faults that must end the
 * transfer early. init plugs the keyboard's bootloader in place of the keyboard, opens it and
 * clears the request log, so each test sees only its own traffic. flash() runs flash_firmware
 * synchronously and gathers every callback into a Result. The HID sleep is swapped for a counter,
 * so retry loops cost no time and their attempts can be counted. The last tests cover the retry
 * helper, the threaded worker and the bundled demo firmware.
 */
#include <QtTest>

#include <QFile>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/firmware/firmware_worker.h"
#include "core/firmware/kabu.h"
#include "core/hid/hid_backend.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/error_of.h"
#include "tests/support/firmware_fixture.h"

// The transfer against the emulated bootloader: the bytes on the wire, and every fault
// that must stop it before the image is touched.
class TestFirmwareTransfer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wire_bytes_data();
    void wire_bytes();
    void bad_file_sends_nothing_data();
    void bad_file_sends_nothing();
    void bootloader_refuses_data();
    void bootloader_refuses();
    void uid_not_set();
    void transfer_broken_midway();
    void send_retries_rules();
    void worker_thread_reports_in_order();
    void demo_firmware_fits_demo_keyboard();

private:
    // What one flash reported through its callbacks; endings counts complete and error calls
    // together, and every test expects exactly one.
    struct Result {
        QStringList log;
        QList<double> progress;
        QString complete;
        QString error;
        int endings = 0;
    };
    Result flash(const QByteArray& file, bool insecure = false);
    QByteArray uid() const { return keyboard->bootloader()->uid(); }

    std::unique_ptr<EmulatorBackend> backend;
    EmulatedKeyboard* keyboard = nullptr;
    std::shared_ptr<KeloBootloader> bootloader;
    // The sleep function that was installed before init, put back by cleanup.
    SleepFunction previous_sleep;
    // Number of HID sleeps since init; each failed send attempt adds one.
    int sleeps = 0;
};

void TestFirmwareTransfer::init()
{
    sleeps = 0;
    // Every HID sleep now only counts, so waits take no time and retries can be checked by count.
    previous_sleep = set_hid_sleep([this](int) { ++sleeps; });
    backend = std::make_unique<EmulatorBackend>();
    EmulatedKeyboardConfig config = EmulatorFixture::small_config();
    // Only bootloader_refuses gets a version-2 bootloader, so it can test the unsupported-version
    // refusal; every other test sees version 1.
    if (QByteArray(QTest::currentTestFunction()) == "bootloader_refuses")
        config.bootloader_version = 2;
    keyboard = backend->add_keyboard(config);
    set_hid_backend(backend.get());
    // The emulated keyboard leaves the bus and its bootloader is plugged in its place, as after a
    // reboot into the bootloader.
    backend->replace(keyboard, keyboard->bootloader());
    bootloader = find_device<KeloBootloader>();
    QVERIFY(bootloader);
    bootloader->open();
    // Requests from the setup are dropped so that bootloader_requests returns only what flash()
    // sends.
    backend->clear_log();
}

void TestFirmwareTransfer::cleanup()
{
    // The device is released before the backend is cleared and destroyed, and the saved sleep
    // comes back last.
    bootloader.reset();
    set_hid_backend(nullptr);
    backend.reset();
    set_hid_sleep(previous_sleep);
}

TestFirmwareTransfer::Result TestFirmwareTransfer::flash(const QByteArray& file, bool insecure)
{
    Result r;
    FlashCallbacks cb;
    // The lambdas capture r by reference; flash_firmware runs to its end before r is returned.
    cb.log = [&](const QString& s) { r.log << s; };
    cb.progress = [&](double f) { r.progress << f; };
    cb.complete = [&](const QString& s) {
        r.complete = s;
        ++r.endings;
    };
    cb.error = [&](const QString& s) {
        r.error = s;
        ++r.endings;
    };
    flash_firmware(*bootloader, file, insecure, cb);
    return r;
}

void TestFirmwareTransfer::wire_bytes_data()
{
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<bool>("insecure");
    QTest::newRow("KELOFW00") << QByteArray("KELOFW00") << false;
    QTest::newRow("KELOFW01") << QByteArray("KELOFW01") << false;
    QTest::newRow("KELOFW01, layout to restore") << QByteArray("KELOFW01") << true;
}

void TestFirmwareTransfer::wire_bytes()
{
    QFETCH(QByteArray, magic);
    QFETCH(bool, insecure);
    // 100 bytes make two chunks: 64 bytes, then 36 bytes with 28 zero bytes of padding.
    QByteArray payload = numbered_payload(100);
    Result r = flash(make_firmware(payload, uid(), magic), insecure);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.complete, QString("完成!"));
    QCOMPARE(r.endings, 1);

    // Builds one bootloader command: the given bytes, zero-filled to the 64-byte message size.
    auto cmd = [](std::initializer_list<int> bytes) {
        QByteArray m;
        for (int b : bytes)
            m.append(char(b));
        return m + QByteArray(64 - m.size(), '\0');
    };
    // Expected order: version query, UID query, flash command with the chunk count 2 as bytes 2,0,
    // then the two chunks. The enable-insecure command, if asked for, comes just before the final
    // command.
    QList<QByteArray> expected = {cmd({'V', 'C', 0}), cmd({'V', 'C', 1}), cmd({'V', 'C', 2, 2, 0}),
                                  payload.left(64), payload.mid(64) + QByteArray(28, '\0')};
    if (insecure)
        expected << cmd({'V', 'C', 4});
    expected << cmd({'V', 'C', 3});
    QCOMPARE(bootloader_requests(*backend), expected);

    QCOMPARE(r.log,
             (QStringList{"* 固件生成时间: 2026-01-01 00:00:00 (UTC)", "* 引导加载程序版本: 1",
                          "* Kelo ID: " + QString(uid().toHex()), "正在下载...", "重新启动..."}));
    // Progress is reported once per chunk, so two chunks give 0.5 and then 1.0.
    QCOMPARE(r.progress, (QList<double>{0.5, 1.0}));
    // The bootloader took the padded image and started the keyboard from it.
    QCOMPARE(keyboard->bootloader()->image(), payload + QByteArray(28, '\0'));
    QVERIFY(backend->is_plugged(keyboard));
    QVERIFY(keyboard->flashed());
    // The keyboard comes up unlocked only when the flash asked for insecure mode.
    QCOMPARE(keyboard->unlocked(), insecure);
}

void TestFirmwareTransfer::bad_file_sends_nothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");  // what reached the bootloader before the refusal

    // Must be the same id as the emulated keyboard's bootloader; bad_file_sends_nothing checks
    // this before each row.
    QByteArray uid = QByteArray::fromHex("31554d454f4c454b");  // the fixture's keyboard id
    QByteArray good = make_firmware(numbered_payload(100), uid);

    // Exactly one byte larger than FIRMWARE_MAX_FILE_SIZE.
    QByteArray huge = good + QByteArray(int(FIRMWARE_MAX_FILE_SIZE) - good.size() + 1, '\0');
    QTest::newRow("over 10 MiB") << huge << "错误: 固件过大. 请检查是否选择了正确的文件" << 0;

    QByteArray magic = good;
    // Changes the last byte of the 8-byte magic, so neither accepted magic matches.
    magic[7] = '2';
    QTest::newRow("magic") << magic << "错误: 无效的签名" << 0;
    QTest::newRow("empty") << QByteArray() << "错误: 无效的签名" << 0;
    // 40 bytes end before the 64-byte header is complete.
    QTest::newRow("cut in the header") << good.left(40) << "错误: 固件文件不完整" << 0;
    // Its digest is that of nothing, which the empty payload matches: zero chunks.
    QTest::newRow("header only") << make_firmware(QByteArray(), uid)
                                 << "错误: 固件为空. 请检查是否选择了正确的文件" << 0;

    QByteArray digest = good;
    // Flips the lowest bit of the last payload byte. The expected digest, read from header bytes
    // 32 to 63, no longer matches the SHA-256 of the payload from byte 64 on.
    digest[good.size() - 1] = char(digest[good.size() - 1] ^ 1);
    QTest::newRow("digest") << digest
                            << QString("错误: 固件完整性检查失败\n\texpected=%1\n\tgot=%2")
                                   .arg(QString(good.mid(32, 32).toHex()),
                                        QString(QCryptographicHash::hash(digest.mid(64),
                                                                         QCryptographicHash::Sha256)
                                                    .toHex()))
                            << 0;

    // One byte more than 65535 chunks hold: the count would not fit the flash command.
    QByteArray too_many = make_firmware(QByteArray(KABU_MAX_CHUNKS * 64 + 1, 'x'), uid);
    // The extra byte opens one more chunk than KABU_MAX_CHUNKS, so the count is 65536.
    QTest::newRow("65536 chunks") << too_many
                                  << "错误: 固件过大: 65536 个数据块, 引导加载程序最多接受 65535 个"
                                  << 0;

    // The UID can only be compared after asking for it; no payload follows.
    QTest::newRow("other keyboard's UID")
        << make_firmware(numbered_payload(100), QByteArray("otherkbd"))
        << QString("错误: 固件与当前设备不匹配\n\texpected=%1\n\tgot=%2")
               .arg(QString(QByteArray("otherkbd").toHex()), QString(uid.toHex()))
        << 2;
}

void TestFirmwareTransfer::bad_file_sends_nothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(int, requests);
    // The data rows were built for this UID, and the mismatch row's expected message contains it.
    QCOMPARE(uid().toHex(), QByteArray("31554d454f4c454b"));
    Result r = flash(file);
    QCOMPARE(r.error, error);
    QCOMPARE(r.endings, 1);
    QVERIFY(r.complete.isEmpty());
    QList<QByteArray> sent = bootloader_requests(*backend);
    QCOMPARE(sent.size(), requests);
    // Only the version and UID queries may get through; no flash command and no chunk.
    for (const QByteArray& m : sent)
        QVERIFY(m.startsWith("VC\x00") || m.startsWith("VC\x01"));
    QVERIFY(r.progress.isEmpty());
    // The keyboard was never restarted, since the bootloader is still on the bus in its place.
    QVERIFY(!backend->is_plugged(keyboard));
    // check_firmware needs no device, so it gives the same refusal for every row where nothing was
    // sent. It accepts the other-UID file, because that fault only shows once the bootloader's UID
    // is known.
    QCOMPARE(check_firmware(file), requests == 0 ? error : QString());
}

void TestFirmwareTransfer::bootloader_refuses_data()
{
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("error");
    QTest::newRow("version 2") << 0 << "错误：不受支持的引导加载程序版本";
    QTest::newRow("no answer") << 1 << "错误: 引导加载程序在 5 秒内没有应答";
}

void TestFirmwareTransfer::bootloader_refuses()
{
    // This test's bootloader reports version 2 (see init); a lost reply is a silent one.
    QFETCH(int, lost);
    QFETCH(QString, error);
    if (lost)
        keyboard->bootloader()->lose_replies(lost);
    Result r = flash(make_firmware(numbered_payload(100), uid()));
    QCOMPARE(r.error, error);
    QCOMPARE(bootloader_requests(*backend).size(), 1);  // the version query alone
}

void TestFirmwareTransfer::uid_not_set()
{
    // A UID of all 0xFF bytes counts as unset.
    const QByteArray unset(8, char(0xFF));
    keyboard->bootloader()->set_uid(unset);
    Result r = flash(make_firmware(numbered_payload(100), unset));
    QCOMPARE(r.error, QString());
    QVERIFY(
        r.log.contains("\n\n\n!!! 警告 !!!\n引导加载程序UID未设置, "
                       "请在产品固件发布之前在引导加载程序中配置UID\n!!! 警告 !!!\n\n"));
    // The 100-byte payload is written padded to 128 bytes: the flash goes through despite the
    // warning.
    QCOMPARE(keyboard->bootloader()->image().size(), 128);

    // The first flash restarted the keyboard; its bootloader is put back and reopened for a second
    // attempt.
    backend->replace(keyboard, keyboard->bootloader());
    bootloader->open();
    // With the UID still unset, a file made for another UID is refused.
    r = flash(make_firmware(numbered_payload(100), uid_of(0x4B454C4F454D5531ULL)));
    QVERIFY(r.error.startsWith("错误: 固件与当前设备不匹配"));
}

void TestFirmwareTransfer::transfer_broken_midway()
{
    // Version, UID, flash command and two chunks arrive; then the bootloader is gone.
    keyboard->bootloader()->disconnect_after(5);
    // 640 bytes make 10 chunks, so each chunk is worth 0.1 of the progress.
    Result r = flash(make_firmware(numbered_payload(64 * 10), uid()));
    QCOMPARE(r.error, QString("数据传输时发生错误, 固件损坏"));
    QCOMPARE(r.endings, 1);
    QCOMPARE(r.progress, (QList<double>{0.1, 0.2}));
    QCOMPARE(keyboard->bootloader()->chunks_received(), 2);
    QVERIFY(!keyboard->flashed());
    // The third chunk was tried send_retries' 200 times, 10 ms apart.
    QCOMPARE(sleeps, KABU_SEND_RETRIES);
}

void TestFirmwareTransfer::send_retries_rules()
{
    // Only 64-byte messages are accepted; 63 and 65 both throw.
    QCOMPARE(error_of([&] { send_retries(*bootloader, QByteArray(63, 'x')); }),
             QString("sending invalid data length"));
    QCOMPARE(error_of([&] { send_retries(*bootloader, QByteArray(65, 'x')); }),
             QString("sending invalid data length"));
    // A send that works the first time never sleeps.
    QVERIFY(send_retries(*bootloader, QByteArray(64, 'x')));
    QCOMPARE(sleeps, 0);

    backend->unplug(keyboard->bootloader());
    // With the bootloader unplugged, each of the 3 attempts fails and sleeps once, and the call
    // returns false.
    QVERIFY(!send_retries(*bootloader, QByteArray(64, 'x'), 3));
    QCOMPARE(sleeps, 3);
}

void TestFirmwareTransfer::worker_thread_reports_in_order()
{
    QStringList seen;
    QString ending;
    FlashCallbacks cb;
    cb.log = [&](const QString& s) { seen << s; };
    cb.progress = [&](double) { seen << "progress"; };
    cb.complete = [&](const QString& s) { ending = s; };
    cb.error = [&](const QString& s) { ending = s; };
    // 200 bytes make four chunks (three full, one of 8 bytes), hence four progress calls.
    FirmwareWorker worker(bootloader, make_firmware(numbered_payload(200), uid()), false, cb);
    worker.start();
    // The worker runs on its own thread; the callbacks are read only after wait returns.
    QVERIFY(worker.wait(10000));
    QCOMPARE(ending, QString("完成!"));
    QCOMPARE(seen.count("progress"), 4);
    QVERIFY(keyboard->flashed());
}

void TestFirmwareTransfer::demo_firmware_fits_demo_keyboard()
{
    QFile f(QString(KELO_RESOURCES_DIR) + "/demo_firmware.kfw");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray file = f.readAll();
    QCOMPARE(check_firmware(file), QString());
    EmulatedKeyboardConfig demo = demo_keyboard_config();
    QVERIFY(demo.has_bootloader);
    // The bundled file passes every offline check and names the UID derived from the demo
    // keyboard's id, so it can be flashed onto the demo keyboard.
    QCOMPARE(firmware_uid(file), uid_of(demo.keyboard_id));
}

QTEST_GUILESS_MAIN(TestFirmwareTransfer)
#include "test_firmware_transfer.moc"
