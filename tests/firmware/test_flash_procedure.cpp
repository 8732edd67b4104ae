/*
 * Tests FlashProcedure, the sequence a front end drives to put new firmware on a keyboard, against
 * an emulated keyboard and its bootloader. From a running keyboard it backs up the layout to disk,
 * restarts into the bootloader, transfers the image with insecure mode, finds the keyboard again,
 * restores the layout and locks it. From a bootloader alone only the transfer runs. run() injects
 * a fake clock whose waits only advance a counter, so 30-second searches end at once, and records
 * every log line, letting a test act in the middle of the procedure through on_line. ends_early
 * checks the stage, message, kept backup and returned bootloader for each fault.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/firmware/flash_procedure.h"
#include "core/protocol/keyboard.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/firmware_fixture.h"

// The flash procedure both front ends drive, against an emulated keyboard with its
// bootloader: from a running keyboard through its bootloader and back with its layout,
// from a bootloader alone, and every way it can end early.
class TestFlashProcedure : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void running_keyboard_round_trip_data();
    void running_keyboard_round_trip();
    void from_bootloader_alone();
    void ends_early_data();
    void ends_early();

private:
    FlashOutcome run(const std::shared_ptr<KeloDevice>& device, const QByteArray& file);
    // A valid file for the emulated bootloader's UID, with a 100-byte payload.
    QByteArray good_file() const
    {
        return make_firmware(numbered_payload(100), emu->bootloader()->uid());
    }
    // The layout backups the procedure left in the temporary directory.
    QStringList backups() const { return QDir(dir->path()).entryList({"*.kel"}, QDir::Files); }

    std::unique_ptr<EmulatorBackend> backend;
    EmulatedKeyboard* emu = nullptr;
    std::shared_ptr<KeloKeyboard> keyboard;
    // Stands in for the user unlocking the keyboard; calls counts how often it was asked.
    std::unique_ptr<RecordingUnlocker> unlocker;
    std::unique_ptr<QTemporaryDir> dir;
    SleepFunction previous_sleep;
    QStringList lines;
    // Milliseconds on the fake clock; only timing.wait moves it.
    qint64 clock = 0;
    // Called with each line as it is logged, before the procedure goes on.
    std::function<void(const QString&)> on_line;
};

void TestFlashProcedure::init()
{
    // HID sleeps do nothing, so retries cost no time.
    previous_sleep = set_hid_sleep([](int) {});
    dir = std::make_unique<QTemporaryDir>();
    EmulatedKeyboardConfig config = EmulatorFixture::small_config();
    // Sets the definition's kelo entry so that kabu is true.
    config.definition["kelo"] = {{"kabu", true}};
    backend = std::make_unique<EmulatorBackend>();
    emu = backend->add_keyboard(config);
    set_hid_backend(backend.get());
    unlocker = std::make_unique<RecordingUnlocker>(emu);
    keyboard = find_device<KeloKeyboard>();
    QVERIFY(keyboard);
    keyboard->open();
    lines.clear();
    // on_line and the clock are reset because each test may set them.
    on_line = nullptr;
    clock = 0;
}

void TestFlashProcedure::cleanup()
{
    // The keyboard and the unlocker go before the backend they refer to is unset and destroyed.
    keyboard.reset();
    unlocker.reset();
    set_hid_backend(nullptr);
    backend.reset();
    set_hid_sleep(previous_sleep);
}

FlashOutcome TestFlashProcedure::run(const std::shared_ptr<KeloDevice>& device,
                                     const QByteArray& file)
{
    FlashHooks hooks;
    hooks.log = [this](const QString& line) {
        lines << line;
        if (on_line)
            on_line(line);
    };
    FlashTiming timing;
    // The searches' seconds pass at once.
    timing.now = [this] { return clock; };
    timing.wait = [this](int ms) { clock += ms; };
    FlashProcedure::Options options;
    options.backup_dir = dir->path();
    // The procedure runs to its end on this thread and returns how and at which stage it ended.
    return FlashProcedure(hooks, timing, options).run(device, file);
}

void TestFlashProcedure::running_keyboard_round_trip_data()
{
    QTest::addColumn<bool>("reboot_reply_lost");
    QTest::newRow("every reply arrives") << false;
    // The keyboard restarts all the same; the search finds its bootloader.
    QTest::newRow("reply to the reboot request lost") << true;
}

void TestFlashProcedure::running_keyboard_round_trip()
{
    QFETCH(bool, reboot_reply_lost);
    keyboard->keyboard->set_key(0, 0, 1, 0x0028);  // the user's change since the image
    const QByteArray saved = keyboard->keyboard->save_layout();
    QString backup;
    // Runs during the procedure, each time a line is logged.
    on_line = [&](const QString& line) {
        // Drops the keyboard's answer to the reboot request; the restart still happens, and the
        // search must find the bootloader anyway.
        if (line == "以引导加载模式重新启动..." && reboot_reply_lost)
            emu->lose_replies(1);
        if (line.startsWith("布局已备份到: ")) {
            // On disk before the keyboard is touched.
            backup = line.mid(8);
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), saved);
            QCOMPARE(unlocker->calls, 0);
        }
    };
    backend->clear_log();

    FlashOutcome outcome = run(keyboard, good_file());

    QVERIFY2(outcome.ok, qPrintable(outcome.message + " | " + lines.join(" | ")));
    QCOMPARE(outcome.stage, FlashStage::Done);
    QCOMPARE(outcome.message, QString("完成!"));
    const QStringList expected = {"正在备份当前布局...",
                                  "布局已备份到: " + backup,
                                  "以引导加载模式重新启动...",
                                  "正在寻找设备...",
                                  "找到Kelo引导程序设备:emulator/",
                                  "* 固件生成时间: 2026-01-01 00:00:00 (UTC)",
                                  "* 引导加载程序版本: 1",
                                  "* Kelo ID: 31554d454f4c454b",
                                  "正在下载...",
                                  "重新启动...",
                                  "完成!",
                                  "正在寻找设备...",
                                  "找到Kelo键盘设备:emulator/",
                                  "正在恢复保存的布局...",
                                  "完成!"};
    QCOMPARE(lines.size(), expected.size());
    // Compared by prefix, since several lines end in a device path or a file path.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));
    QCOMPARE(unlocker->calls, 1);

    // The new image came up with its own keymap; the saved one was written back over it
    // and the keyboard locked again. Unlocked at start, as a layout was to be restored.
    QVERIFY(emu->flashed());
    QCOMPARE(emu->bootloader()->image(), numbered_payload(100) + QByteArray(28, '\0'));
    QVERIFY(emu->bootloader()->insecure());
    QCOMPARE(emu->keycode(0, 0, 1), quint16(0x0028));
    QVERIFY(!emu->unlocked());
    QList<QByteArray> to_bootloader = bootloader_requests(*backend);
    // Insecure mode is switched on just before the final command, because a layout was to be
    // restored.
    QCOMPARE(to_bootloader.mid(to_bootloader.size() - 2),
             (QList<QByteArray>{pad_for_kabu("VC\x04"), pad_for_kabu("VC\x03")}));
    // The backup has served.
    QVERIFY(outcome.backup_path.isEmpty());
    QVERIFY(backups().isEmpty());
    // The outcome hands back the bootloader it used, already closed.
    QVERIFY(outcome.bootloader && !outcome.bootloader->is_open());
}

void TestFlashProcedure::from_bootloader_alone()
{
    // The keyboard is closed and replaced by its bootloader; the procedure starts from that
    // device, unopened.
    keyboard->close();
    backend->replace(emu, emu->bootloader());
    auto bootloader = find_device<KeloBootloader>();
    QVERIFY(bootloader && !bootloader->is_open());
    backend->clear_log();

    FlashOutcome outcome = run(bootloader, good_file());

    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    QCOMPARE(lines,
             (QStringList{"* 固件生成时间: 2026-01-01 00:00:00 (UTC)", "* 引导加载程序版本: 1",
                          "* Kelo ID: 31554d454f4c454b", "正在下载...", "重新启动...", "完成!"}));
    // Nothing to restore: no enable-insecure, no search, the keyboard starts locked.
    QList<QByteArray> sent = bootloader_requests(*backend);
    // Nothing to restore, so insecure mode is never requested.
    QVERIFY(!sent.contains(pad_for_kabu("VC\x04")));
    QCOMPARE(sent.last(), pad_for_kabu("VC\x03"));
    QCOMPARE(emu->bootloader()->image(), numbered_payload(100) + QByteArray(28, '\0'));
    QVERIFY(emu->flashed());
    QVERIFY(!emu->unlocked());
    QCOMPARE(unlocker->calls, 0);
    QVERIFY(backups().isEmpty());
}

// Each value selects one setup change in ends_early that makes the procedure stop at a given
// stage.
enum class Fault { HeaderOnly, OtherUid, NoBootloader, TransferBroken, KeyboardGone };
// Lets Fault and FlashStage be test data columns.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(FlashStage)

void TestFlashProcedure::ends_early_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<FlashStage>("stage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("backup_kept");

    // Refused before anything is sent: a digest of nothing matches an empty payload.
    QTest::newRow("header without payload")
        << Fault::HeaderOnly << FlashStage::Checks << "错误: 固件为空. 请检查是否选择了正确的文件"
        << false;
    QTest::newRow("file of another keyboard")
        << Fault::OtherUid << FlashStage::Checks
        << "错误: 固件UID与键盘UID不匹配. 请检查固件文件是否正确" << false;
    QTest::newRow("bootloader never appears")
        << Fault::NoBootloader << FlashStage::Reboot
        << "错误: 等待 30.0 秒后仍未找到Kelo引导程序设备" << true;
    QTest::newRow("transfer broken")
        << Fault::TransferBroken << FlashStage::Transfer << "数据传输时发生错误, 固件损坏" << true;
    QTest::newRow("keyboard never returns")
        << Fault::KeyboardGone << FlashStage::Restore
        << "错误: 等待 30.0 秒后仍未找到Kelo键盘设备, 布局未恢复" << true;
}

void TestFlashProcedure::ends_early()
{
    QFETCH(Fault, fault);
    QFETCH(FlashStage, stage);
    QFETCH(QString, message);
    QFETCH(bool, backup_kept);
    // The layout on the keyboard before the run; a kept backup must hold exactly these bytes.
    const QByteArray saved = keyboard->keyboard->save_layout();
    // Boot count before the run, to show that a check failure never restarted the keyboard.
    const int boots = emu->boots();
    QByteArray file = good_file();
    if (fault == Fault::HeaderOnly)
        file = make_firmware(QByteArray(), emu->bootloader()->uid());
    if (fault == Fault::OtherUid)
        file = make_firmware(numbered_payload(100), QByteArray("otherkbd"));
    if (fault == Fault::NoBootloader)
        emu->set_bootloader_appears(false);
    if (fault == Fault::TransferBroken)
        emu->bootloader()->disconnect_after(5);  // the search's UID query, version, UID, two
    if (fault == Fault::KeyboardGone)
        emu->bootloader()->set_keyboard_returns(false);
    backend->clear_log();

    FlashOutcome outcome = run(keyboard, file);

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.stage, stage);
    QCOMPARE(outcome.message, message);
    QVERIFY(!lines.contains(message));  // the front end shows it
    // A backup path is returned exactly when the file is kept, and then it is the only one in the
    // directory.
    QCOMPARE(outcome.backup_path.isEmpty(), !backup_kept);
    QCOMPARE(backups().size(), backup_kept ? 1 : 0);
    if (backup_kept) {
        QFile f(outcome.backup_path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), saved);
    }
    if (stage == FlashStage::Checks) {
        // Not unlocked, not restarted, nothing for a bootloader.
        QCOMPARE(unlocker->calls, 0);
        QCOMPARE(emu->boots(), boots);
        QVERIFY(bootloader_requests(*backend).isEmpty());
        QVERIFY(keyboard->is_open());
    }
    if (stage == FlashStage::Reboot)
        QCOMPARE(lines.count("正在寻找设备..."), 30);
    // Only when the keyboard fails to return was the image written.
    QVERIFY(!emu->flashed() || fault == Fault::KeyboardGone);
    // A second attempt after a broken transfer goes to the bootloader found.
    QCOMPARE(outcome.bootloader != nullptr,
             stage == FlashStage::Transfer || stage == FlashStage::Restore);
}

QTEST_GUILESS_MAIN(TestFlashProcedure)
#include "test_flash_procedure.moc"
