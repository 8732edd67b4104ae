/*
 * Drives the firmware tab of the real main window end to end, against an emulated keyboard and its
 * bootloader, through its buttons, file dialog and log. The fixture's bus is the emulator, the
 * window is built by WindowFixture, and the FirmwareFlasher editor is found among the window's
 * editors; its timing is replaced by a fake clock, so searches end at once. flash() picks a file
 * through the dialog seam, presses the download button and waits on flash_finished. The tests then
 * read the log without timestamps, the requests the emulator recorded, the backups in the app data
 * directory and the window's lock count. They cover the full round trip with layout restore,
 * flashing from a bootloader, bad files, each failure after the reboot, flashing without restore,
 * and a keyboard that left before the flash.
 */
#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"
#include "core/protocol/keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/firmware_flasher.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/keymap_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_fixture.h"

// The firmware tab inside the real main window, against the emulated keyboard and its
// bootloader, end to end.
class TestFirmwareFlasher : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void flash_running_keyboard_restores_layout_and_locks();
    void flash_from_bootloader();
    void bad_file_touches_nothing_data();
    void bad_file_touches_nothing();
    void bootloader_never_appears();
    void keyboard_never_returns();
    void transfer_fails_midway();
    void flash_without_restore();
    void keyboard_gone_before_flash_data();
    void keyboard_gone_before_flash();

private:
    QString write_file(const QByteArray& bytes, const QString& name = "fw.kfw");
    // Chooses the file through the dialog seam, presses "下载" and waits for the end.
    void flash(const QString& path, bool wait = true);
    QStringList log_lines() const;
    // The last log text, or an empty string when the log is empty.
    QString last_log_line() const { return log_lines().value(log_lines().size() - 1); }
    QByteArray good_file() const
    {
        return make_firmware(numbered_payload(100), emulated->bootloader()->uid());
    }
    // The messages the emulator logged for devices whose name starts with "keyboard".
    QList<QByteArray> keyboard_requests() const;

    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* backend = nullptr;
    EmulatedKeyboard* emulated = nullptr;
    std::unique_ptr<MainWindow> window;
    FirmwareFlasher* flasher = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    // Milliseconds on the fake clock driven by the flasher's timing.wait.
    qint64 clock = 0;
};

void TestFirmwareFlasher::init()
{
    fixture = std::make_unique<WindowFixture>();
    backend = &fixture->bus;
    dir = std::make_unique<QTemporaryDir>();
    // Backups live in the app data directory; it is emptied so that no earlier test's files are
    // counted.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();

    EmulatedKeyboardConfig config = keymap_test_config();
    // Sets the definition's kelo entry so that kabu is true.
    config.definition["kelo"] = {{"kabu", true}};
    emulated = backend->add_keyboard(config);
    window = WindowFixture::make_window();
    // Keeps the last FirmwareFlasher among the window's editors; the test stops if there is none.
    for (BasicEditor* e : window->editors())
        if (auto* f = dynamic_cast<FirmwareFlasher*>(e))
            flasher = f;
    QVERIFY(flasher);
    // The searches' seconds pass at once.
    clock = 0;
    flasher->timing.now = [this] { return clock; };
    flasher->timing.wait = [this](int ms) { clock += ms; };
}

void TestFirmwareFlasher::cleanup()
{
    // The window goes before the fixture that owns the bus it uses.
    window.reset();
    flasher = nullptr;
    fixture.reset();
}

QString TestFirmwareFlasher::write_file(const QByteArray& bytes, const QString& name)
{
    QString path = dir->filePath(name);
    QFile f(path);
    // Returns an empty path if the file cannot be opened or not all bytes are written.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestFirmwareFlasher::flash(const QString& path, bool wait)
{
    // The next file dialog returns this path instead of asking the user.
    Dialogs::set_next_file_name(path);
    flasher->btn_select_file->click();
    QCOMPARE(flasher->txt_file_selector->text(), path);
    QSignalSpy finished(flasher, &FirmwareFlasher::flash_finished);
    flasher->btn_flash->click();
    if (wait && flasher->busy())
        QVERIFY(finished.wait(20000));
    QVERIFY(!flasher->busy());
}

QStringList TestFirmwareFlasher::log_lines() const
{
    // Each line is "[YYYY-MM-DD HH:MM:SS.ffffff] text"; the texts alone, in order.
    QStringList out;
    const QRegularExpression stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}\] )");
    for (QString line : flasher->log_text().split('\n')) {
        if (stamp.match(line).hasMatch())
            out << line.remove(stamp);
        else if (!out.isEmpty())
            out.last() += "\n" + line;  // a text of several lines
    }
    return out;
}

QList<QByteArray> TestFirmwareFlasher::keyboard_requests() const
{
    QList<QByteArray> out;
    for (const EmulatorLogEntry& e : backend->log())
        if (e.device.startsWith("keyboard"))
            out << e.bytes;
    return out;
}

void TestFirmwareFlasher::flash_running_keyboard_restores_layout_and_locks()
{
    bool shown = false;
    // The flasher must be the editor of one of the window's tabs.
    for (int i = 0; i < window->tabs->count(); ++i)
        if (auto* page = qobject_cast<EditorContainer*>(window->tabs->widget(i)))
            shown = shown || page->editor == flasher;
    QVERIFY(shown);
    // The restore-layout option shows while a running keyboard is connected.
    QVERIFY(!flasher->chk_restore_keymap->isHidden());
    KeloKeyboard* kb = window->current_keyboard();
    kb->keyboard->set_key(0, 0, 2, 0x0028);  // the user's change: KC_ENTER over KC_Z
    QCOMPARE(emulated->keycode(0, 0, 2), quint16(0x0028));
    emulated->hold_unlock_keys();
    backend->clear_log();

    flash(write_file(good_file()));

    QStringList lines = log_lines();
    QString backup = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QStringList expected = {"正在准备下载....",
                                  "正在备份当前布局...",
                                  "布局已备份到: ",
                                  "以引导加载模式重新启动...",
                                  "正在寻找设备...",
                                  "找到Kelo引导程序设备:",
                                  "* 固件生成时间: 2026-01-01 00:00:00 (UTC)",
                                  "* 引导加载程序版本: 1",
                                  "* Kelo ID: 31554d454f4c454b",
                                  "正在下载...",
                                  "重新启动...",
                                  "完成!",
                                  "正在寻找设备...",
                                  "找到Kelo键盘设备:",
                                  "正在恢复保存的布局...",
                                  "完成!",
                                  "Kelo 键盘检测"};
    // The expected lines must appear in this order, each matched by prefix; other lines may come
    // between them.
    int at = 0;
    for (const QString& line : lines)
        if (at < expected.size() && line.startsWith(expected[at]))
            ++at;
    QVERIFY2(at == expected.size(), qPrintable(lines.join(" | ")));

    // The fresh image came up with its defaults; the saved layout was written back over
    // them, and the keyboard was locked again.
    QVERIFY(emulated->flashed());
    QCOMPARE(emulated->keycode(0, 0, 2), quint16(0x0028));
    QVERIFY(!emulated->unlocked());
    QVERIFY(backend->is_plugged(emulated));
    // After the reboot: the changed key written back, then the lock.
    QList<QByteArray> requests = keyboard_requests();
    // Index of the keyboard's reboot request, compared with the key write and the lock below.
    int reboot = requests.indexOf(KeymapFixture::padded({0x0B}));
    int write = requests.indexOf(KeymapFixture::padded({0x05, 0, 0, 2, 0x00, 0x28}));
    int lock = requests.indexOf(KeymapFixture::padded({0xFE, 0x08}));
    // The reboot comes first; the changed key is written back after it, and the lock comes last.
    QVERIFY(reboot >= 0 && reboot < write && write < lock);
    // Asked to start unlocked, since a layout was to be restored.
    QList<QByteArray> to_bootloader = bootloader_requests(*backend);
    QCOMPARE(to_bootloader.mid(to_bootloader.size() - 2),
             (QList<QByteArray>{pad_for_kabu("VC\x04"), pad_for_kabu("VC\x03")}));
    // The progress bar is a percentage; a full transfer leaves it at 100.
    QCOMPARE(flasher->progress_bar->value(), 100);

    // The interface is free again and the window refreshed onto the keyboard.
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(window->tabs->isEnabled());
    QVERIFY(flasher->btn_flash->isEnabled());
    QVERIFY(window->current_keyboard());
    // The backup has served its purpose.
    QVERIFY(QDir(backup).entryList({"*.kel"}).isEmpty());
    // The file dialog was the only dialog shown: no error box.
    QVERIFY(Dialogs::shown().size() == 1 && Dialogs::shown()[0].kind == Dialogs::Kind::OpenFile);
}

void TestFirmwareFlasher::flash_from_bootloader()
{
    backend->replace(emulated, emulated->bootloader());
    window->on_click_refresh();
    // With only a bootloader on the bus, the firmware tab is the only one.
    QCOMPARE(window->tabs->count(), 1);
    auto* page = qobject_cast<EditorContainer*>(window->tabs->widget(0));
    QVERIFY(page && page->editor == flasher);
    // The log fills when it is first shown, with every line logged before.
    QVERIFY(flasher->txt_logger->toPlainText().isEmpty());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(flasher->txt_logger->toPlainText().contains("有效的Kelo引导程序设备:emulator/"));
    QVERIFY(last_log_line().startsWith("有效的Kelo引导程序设备:emulator/"));
    // No running keyboard, no layout to restore, so the option is hidden.
    QVERIFY(flasher->chk_restore_keymap->isHidden());
    backend->clear_log();

    flash(write_file(good_file()));

    QStringList lines = log_lines();
    QVERIFY2(lines.contains("完成!"), qPrintable(lines.join(" | ")));
    // No search and no restore, since the flash started at the bootloader.
    QVERIFY(!lines.contains("正在寻找设备..."));
    QVERIFY(!lines.contains("正在恢复保存的布局..."));
    QList<QByteArray> sent = bootloader_requests(*backend);
    QVERIFY(!sent.contains(pad_for_kabu("VC\x04")));
    QCOMPARE(sent.last(), pad_for_kabu("VC\x03"));
    QCOMPARE(emulated->bootloader()->image(), numbered_payload(100) + QByteArray(28, '\0'));
    // The keyboard restarted from the new image, still locked; the refresh found it.
    QVERIFY(emulated->flashed());
    QVERIFY(!emulated->unlocked());
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(window->current_keyboard());
}

void TestFirmwareFlasher::bad_file_touches_nothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QByteArray uid = QByteArray::fromHex("31554d454f4c454b");
    QByteArray good = make_firmware(numbered_payload(100), uid);

    // 'K' bytes, one more than FIRMWARE_MAX_FILE_SIZE; the size is refused before anything else is
    // read.
    QTest::newRow("size") << QByteArray(int(FIRMWARE_MAX_FILE_SIZE) + 1, 'K')
                          << "错误: 固件过大. 请检查是否选择了正确的文件";
    QByteArray magic = good;
    // Breaks the first magic byte.
    magic[0] = 'X';
    QTest::newRow("magic") << magic << "错误: 无效的签名";
    QByteArray digest = good;
    // Flips the top bit of the first payload byte, after the 64-byte header.
    digest[64] = char(digest[64] ^ 0x80);
    QTest::newRow("digest") << digest << "错误: 固件完整性检查失败";
    // A file for another UID; the window knows the keyboard's UID, so this is refused before any
    // reboot.
    QTest::newRow("UID") << make_firmware(numbered_payload(100), QByteArray(8, '\x07'))
                         << "错误: 固件UID与键盘UID不匹配. 请检查固件文件是否正确";
}

void TestFirmwareFlasher::bad_file_touches_nothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    emulated->hold_unlock_keys();
    backend->clear_log();

    flash(write_file(file));

    // Compared by prefix: the digest error goes on with its expected and actual values.
    QVERIFY2(last_log_line().startsWith(error), qPrintable(last_log_line()));
    QVERIFY(bootloader_requests(*backend).isEmpty());
    // Not rebooted, not even unlocked; the interface is free.
    for (const QByteArray& r : keyboard_requests())
        QVERIFY(r.at(0) != 0x0B && !r.startsWith("\xFE\x06"));
    QVERIFY(backend->is_plugged(emulated));
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(flasher->btn_flash->isEnabled());
    // No backup was written, since the checks run before the backup.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                .entryList({"*.kel"})
                .isEmpty());
}

void TestFirmwareFlasher::bootloader_never_appears()
{
    emulated->set_bootloader_appears(false);
    QByteArray saved = window->current_keyboard()->keyboard->save_layout();
    emulated->hold_unlock_keys();

    flash(write_file(good_file()));

    QStringList lines = log_lines();
    QVERIFY2(lines.contains("错误: 等待 30.0 秒后仍未找到Kelo引导程序设备"),
             qPrintable(lines.join(" | ")));
    // One search line per second of the 30-second wait on the fake clock.
    QCOMPARE(lines.count("正在寻找设备..."), 30);
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(window->tabs->isEnabled());
    QVERIFY(flasher->btn_flash->isEnabled());
    // The saved layout stays on disk, and the log says where.
    QVERIFY(!flasher->backup_path.isEmpty());
    QFile backup(flasher->backup_path);
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), saved);
    // The backup's location is the last log line, or it is said somewhere in the log.
    QVERIFY(lines.last().contains(flasher->backup_path) ||
            lines.join("\n").contains("键盘布局的备份保存在: " + flasher->backup_path));
}

void TestFirmwareFlasher::keyboard_never_returns()
{
    // The bootloader takes the image but the keyboard does not come back up.
    emulated->hold_unlock_keys();
    emulated->bootloader()->set_keyboard_returns(false);

    flash(write_file(good_file()));

    QStringList lines = log_lines();
    QVERIFY2(lines.contains("错误: 等待 30.0 秒后仍未找到Kelo键盘设备, 布局未恢复"),
             qPrintable(lines.join(" | ")));
    QCOMPARE(window->ui_lock_count, 0);
    // The layout was never restored, so its backup remains.
    QVERIFY(QFile::exists(flasher->backup_path));
}

void TestFirmwareFlasher::transfer_fails_midway()
{
    emulated->hold_unlock_keys();
    // The search's UID query, version, UID, flash command, two chunks; then it is gone.
    emulated->bootloader()->disconnect_after(6);

    flash(write_file(make_firmware(numbered_payload(64 * 5), emulated->bootloader()->uid())));

    QStringList lines = log_lines();
    QVERIFY2(lines.contains("数据传输时发生错误, 固件损坏"), qPrintable(lines.join(" | ")));
    QVERIFY(lines.last().startsWith("键盘布局的备份保存在: "));
    QVERIFY(QFile::exists(flasher->backup_path));
    // Two of five chunks arrived before the break: 40 percent.
    QCOMPARE(flasher->progress_bar->value(), 40);
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(!emulated->flashed());
}

void TestFirmwareFlasher::flash_without_restore()
{
    // Unchecked: no backup, no insecure mode, no search for the keyboard after the flash.
    flasher->chk_restore_keymap->setChecked(false);
    window->current_keyboard()->keyboard->set_key(0, 0, 2, 0x0028);
    emulated->hold_unlock_keys();
    backend->clear_log();

    flash(write_file(good_file()));

    QStringList lines = log_lines();
    QVERIFY2(lines.contains("完成!"), qPrintable(lines.join(" | ")));
    QVERIFY(!lines.contains("正在备份当前布局..."));
    QCOMPARE(lines.count("正在寻找设备..."), 1);  // the bootloader; not the keyboard
    QVERIFY(!bootloader_requests(*backend).contains(pad_for_kabu("VC\x04")));
    // The fresh image's keymap stands; the keyboard stays locked.
    QVERIFY(emulated->flashed());
    // The key changed before the flash is back to its value in the new image.
    QCOMPARE(emulated->keycode(0, 0, 2), quint16(0x001D));
    QVERIFY(!emulated->unlocked());
    QVERIFY(flasher->backup_path.isEmpty());
    QCOMPARE(window->ui_lock_count, 0);
}

void TestFirmwareFlasher::keyboard_gone_before_flash_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::newRow("unplugged") << false;
    QTest::newRow("rebooted from the Security menu") << true;
}

void TestFirmwareFlasher::keyboard_gone_before_flash()
{
    QFETCH(bool, reboot);
    // No file chosen: a log line, nothing locked.
    flasher->btn_flash->click();
    QCOMPARE(last_log_line(), QString("错误: 请选择一个固件更新包"));
    QCOMPARE(window->ui_lock_count, 0);

    // The keyboard went away behind the window's back (the watcher is idle here).
    if (reboot) {
        emulated->hold_unlock_keys();
        window->reboot_to_bootloader();
    } else {
        backend->unplug(emulated);
    }
    backend->clear_log();
    flash(write_file(good_file()));
    // The flasher sees that its keyboard is gone and stops before any bootloader request.
    QCOMPARE(last_log_line(), QString("错误: ") + DEVICE_GONE_MESSAGE);
    QVERIFY(bootloader_requests(*backend).isEmpty());
    QCOMPARE(window->ui_lock_count, 0);
    QVERIFY(flasher->btn_flash->isEnabled());
    QVERIFY(Dialogs::shown().size() == 1);  // the file dialog, no error box
}

KELO_GUI_TEST_MAIN(TestFirmwareFlasher)

#include "test_firmware_flasher.moc"
