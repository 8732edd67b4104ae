/*
 * Carries out a full flash from either a running keyboard or a bootloader. It checks the file,
 * optionally backs up the keymap to disk, unlocks and reboots the keyboard, then searches for the
 * bootloader with the same UID. The transfer goes through FirmwareWorker, and a final search for
 * the restarted keyboard lets the layout be restored. Each failure becomes a FlashFailure tagged
 * with its stage and is caught in run, which turns it into a FlashOutcome. layout_, uid_,
 * backup_path_ and bootloader_ carry state between steps and are reset at the start of every run.
 */
#include "core/firmware/flash_procedure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"

namespace {
// Ends a flash at a step; carries the text the front end shows.
struct FlashFailure {
    // The step at which the flash stopped.
    FlashStage stage;
    QString message;
};

QString error_text(const std::exception& e)
{
    return "错误: " + QString::fromUtf8(e.what());
}

QString path_of(const KeloDevice& device)
{
    return QString::fromUtf8(device.desc.path);
}

// Runs one step; any error of it ends the flash at that stage.
template <class F>
auto step(FlashStage stage, F&& f) -> decltype(f())
{
    // Standard exceptions are rethrown as a FlashFailure of this stage; a FlashFailure thrown
    // inside f is not a std::exception and passes through unchanged.
    try {
        return f();
    } catch (const std::exception& e) {
        throw FlashFailure{stage, error_text(e)};
    }
}
}  // namespace

FlashProcedure::FlashProcedure(FlashHooks hooks, FlashTiming timing, Options options)
    : hooks_(std::move(hooks)), timing_(std::move(timing)), options_(std::move(options))
{}

FlashOutcome FlashProcedure::run(const std::shared_ptr<KeloDevice>& device, const QByteArray& file)
{
    layout_.reset();
    uid_.clear();
    backup_path_.clear();
    bootloader_.reset();
    clock_.start();
    FlashOutcome outcome;
    try {
        flash(device, file);
        outcome.ok = true;
        outcome.stage = FlashStage::Done;
        outcome.message = "完成!";
    } catch (const FlashFailure& failure) {
        outcome.stage = failure.stage;
        outcome.message = failure.message;
    }
    // Returned even on failure, so the caller still learns of a backup left on disk and of the
    // bootloader already found.
    outcome.backup_path = backup_path_;
    outcome.bootloader = bootloader_;
    return outcome;
}

void FlashProcedure::flash(const std::shared_ptr<KeloDevice>& device, const QByteArray& file)
{
    if (!device)
        throw FlashFailure{FlashStage::Checks, QString("错误: ") + DEVICE_GONE_MESSAGE};
    // Every check of the file comes first: a bad file must not leave a keyboard waiting
    // in its bootloader.
    QString problem = check_firmware(file);
    if (!problem.isEmpty())
        throw FlashFailure{FlashStage::Checks, problem};

    // A device that is already a bootloader is opened if needed and used directly; it never sets
    // layout_, so nothing is restored afterwards.
    if (auto* kb = dynamic_cast<KeloKeyboard*>(device.get())) {
        bootloader_ = reboot_keyboard(*kb, file);
    } else {
        step(FlashStage::Checks, [&] {
            if (!device->is_open())
                device->open();
        });
        bootloader_ = device;
    }
    transfer(bootloader_, file);
    // layout_ is set only on the keyboard path when restore_layout is on.
    if (layout_)
        restore();
}

std::shared_ptr<KeloDevice> FlashProcedure::reboot_keyboard(KeloKeyboard& kb,
                                                            const QByteArray& file)
{
    if (!kb.keyboard)
        throw FlashFailure{FlashStage::Checks, QString("错误: ") + DEVICE_GONE_MESSAGE};
    Keyboard& keyboard = *kb.keyboard;
    // Saving the layout and reading the UID share one step; an error in either ends the flash at
    // Checks with the keyboard untouched.
    step(FlashStage::Checks, [&] {
        if (options_.restore_layout) {
            log("正在备份当前布局...");
            layout_ = keyboard.save_layout();
        }
        uid_ = keyboard.get_uid();
    });
    // Compared before anything is written to disk or sent to the keyboard.
    if (uid_ != firmware_uid(file))
        throw FlashFailure{FlashStage::Checks,
                           "错误: 固件UID与键盘UID不匹配. 请检查固件文件是否正确"};
    // On disk before the reboot: whatever happens next, the keymap survives.
    if (layout_)
        write_backup();
    step(FlashStage::Checks, [&] { Unlocker::unlock(keyboard); });

    log("以引导加载模式重新启动...");
    try {
        keyboard.reset();
    } catch (const std::exception& e) {
        // The keyboard answers just before it restarts, and that answer can be lost on
        // the way. Whether it restarted shows in the search, which is bounded.
        KLOG_WARNING(QString("no answer to the reboot request (%1); looking for the "
                             "bootloader anyway")
                         .arg(QString::fromUtf8(e.what())));
    }

    // search throws a Reboot-stage failure when its bound runs out, so found is not null here.
    std::shared_ptr<KeloDevice> found = search(true);
    log(QString("找到Kelo引导程序设备:%1").arg(path_of(*found)));
    step(FlashStage::Reboot, [&] { found->open(); });
    return found;
}

void FlashProcedure::transfer(const std::shared_ptr<KeloDevice>& bootloader, const QByteArray& file)
{
    QString done, failed;
    FlashCallbacks callbacks;
    callbacks.log = [this](const QString& text) { log(text); };
    callbacks.progress = [this](double fraction) {
        if (hooks_.progress)
            hooks_.progress(fraction);
    };
    // done and failed are locals captured by reference, so the transfer must have ended before
    // they are read below.
    callbacks.complete = [&done](const QString& text) { done = text; };
    callbacks.error = [&failed](const QString& text) { failed = text; };
    // The enable-insecure command is sent only when a layout is to be restored.
    FirmwareWorker worker(bootloader, file, layout_.has_value(), callbacks);
    worker.reply_timeout_ms = timing_.reply_timeout_ms;
    if (hooks_.run_transfer)
        hooks_.run_transfer(worker);
    else
        worker.transfer();
    // Done with the bootloader either way: it has restarted the keyboard, or a second
    // attempt opens it again.
    bootloader->close();
    // Success is judged only by complete having been called with non-empty text; an error without
    // text gets the default message.
    if (done.isEmpty())
        throw FlashFailure{FlashStage::Transfer,
                           failed.isEmpty() ? QString("数据传输时发生错误, 固件损坏") : failed};
    log(done);
}

void FlashProcedure::restore()
{
    // Looks for the restarted keyboard with the same UID, not for a bootloader.
    std::shared_ptr<KeloDevice> found = search(false);
    log(QString("找到Kelo键盘设备:%1").arg(path_of(*found)));
    step(FlashStage::Restore, [&] {
        // Closed whatever happens: the window's refresh opens it afresh.
        struct Close {
            KeloDevice& device;
            ~Close() { device.close(); }
        } close{*found};
        found->open();
        // The static_cast holds because search(false) returns only non-bootloader devices, and
        // find_kelo_devices makes every one of those a KeloKeyboard.
        auto* kb = static_cast<KeloKeyboard*>(found.get());
        if (!kb->keyboard)
            throw RuntimeError(DEVICE_GONE_MESSAGE);
        log("正在恢复保存的布局...");
        kb->keyboard->restore_layout(*layout_);
        kb->keyboard->lock();
    });
    // The keymap is back on the keyboard; the copy has done its job.
    QFile::remove(backup_path_);
    backup_path_.clear();
    log("完成!");
}

void FlashProcedure::write_backup()
{
    QString dir = options_.backup_dir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The name is the UID in hex plus the local time as yyyyMMdd-HHmmss, so backups of one
    // keyboard sort by time.
    QString path = QDir(dir).filePath(
        QString("layout-backup-%1-%2.kel")
            .arg(uid_hex(uid_), QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves no partial backup at path.
    QSaveFile file(path);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) ||
        file.write(*layout_) != layout_->size() || !file.commit())
        throw FlashFailure{FlashStage::Checks,
                           QString("错误: 无法保存布局备份 %1: %2").arg(path, file.errorString())};
    backup_path_ = path;
    log(QString("布局已备份到: %1").arg(path));
}

std::shared_ptr<KeloDevice> FlashProcedure::search(bool bootloader)
{
    // It waits before each look and tests the bound after each miss. With an interval of 500 and a
    // bound of 2000, it looks at about 500, 1000, 1500 and 2000 ms, then fails.
    qint64 start = now();
    for (;;) {
        log("正在寻找设备...");
        if (timing_.wait)
            timing_.wait(timing_.search_interval_ms);
        else
            QThread::msleep(static_cast<unsigned long>(timing_.search_interval_ms));
        // The empty stack json means VIA-stack devices never match; only serial-magic devices are
        // candidates.
        if (std::shared_ptr<KeloDevice> found = find_device_with_uid(bootloader, uid_))
            return found;
        qint64 elapsed = now() - start;
        if (elapsed >= timing_.search_bound_ms) {
            QString seconds = QString::number(elapsed / 1000.0, 'f', 1);
            if (bootloader)
                throw FlashFailure{
                    FlashStage::Reboot,
                    QString("错误: 等待 %1 秒后仍未找到Kelo引导程序设备").arg(seconds)};
            throw FlashFailure{
                FlashStage::Restore,
                QString("错误: 等待 %1 秒后仍未找到Kelo键盘设备, 布局未恢复").arg(seconds)};
        }
    }
}

std::shared_ptr<KeloDevice> FlashProcedure::find_device_with_uid(bool bootloader,
                                                                 const QByteArray& uid)
{
    for (const std::shared_ptr<KeloDevice>& d : find_kelo_devices(nlohmann::json(), true)) {
        if ((dynamic_cast<KeloBootloader*>(d.get()) != nullptr) != bootloader)
            continue;
        // get_uid opens a closed device just for the question and closes it again, so the device
        // returned here is closed.
        if (d->get_uid() == uid)
            return d;
    }
    return nullptr;
}

void FlashProcedure::log(const QString& text)
{
    if (hooks_.log)
        hooks_.log(text);
}

qint64 FlashProcedure::now() const
{
    // search uses only differences of this value, so either clock works as long as it is
    // monotonic.
    return timing_.now ? timing_.now() : clock_.elapsed();
}
