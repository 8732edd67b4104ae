/*
 * Drives one bootloader transfer: the file checks, then the version and UID queries, then the
 * flash command, the padded payload in 64-byte pieces, and finally the reboot. Every outcome is
 * reported through FlashCallbacks, ending in complete or error. FirmwareWorker only holds the
 * arguments and runs flash_firmware either on its QThread or on the caller's thread.
 */
#include "core/firmware/firmware_worker.h"

#include <QDateTime>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/firmware/kabu.h"
#include "core/hid/hid_send.h"

namespace {
// An all-0xFF UID marks a bootloader whose UID was never configured. It only draws a warning, and
// the file's UID must still match it.
const QByteArray UID_NOT_SET(FIRMWARE_UID_SIZE, char(0xFF));

// One command and its 8-byte reply; empty when the bootloader did not answer in time.
QByteArray ask(KeloDevice& bootloader, quint8 operation, int timeout_ms)
{
    // The reply is read only after the send; no answer within timeout_ms gives an empty array.
    send_retries(bootloader, kabu_command(operation));
    return bootloader.recv(KABU_REPLY_SIZE, timeout_ms);
}

QString no_answer(int timeout_ms)
{
    // 5000 ms reads as "5" seconds.
    return QString("错误: 引导加载程序在 %1 秒内没有应答").arg(timeout_ms / 1000.0);
}
}  // namespace

void flash_firmware(KeloDevice& bootloader, const QByteArray& file, bool enable_insecure,
                    const FlashCallbacks& cb, int reply_timeout_ms)
{
    try {
        // The checks are split so the build time is logged once the signature is known good,
        // before the payload checks.
        QString problem = check_firmware_size(file.size());
        if (problem.isEmpty())
            problem = check_firmware_signature(file);
        if (!problem.isEmpty())
            return cb.error(problem);

        QDateTime built = QDateTime::fromSecsSinceEpoch(
            qint64(qMin<quint64>(firmware_build_time(file), quint64(253402300799))), Qt::UTC);
        cb.log(QString("* 固件生成时间: %1 (UTC)").arg(built.toString("yyyy-MM-dd HH:mm:ss")));

        problem = check_firmware_payload(file);
        if (problem.isEmpty())
            problem = check_firmware_digest(file);
        if (problem.isEmpty())
            problem = check_firmware_chunks(file);
        if (!problem.isEmpty())
            return cb.error(problem);

        QByteArray version = ask(bootloader, KABU_CMD_VERSION, reply_timeout_ms);
        if (version.isEmpty())
            return cb.error(no_answer(reply_timeout_ms));
        // Only byte 0 of the reply counts; versions 0 and 1 are accepted.
        int v = quint8(version[0]);
        cb.log(QString("* 引导加载程序版本: %1").arg(v));
        if (v != 0 && v != 1)
            return cb.error("错误：不受支持的引导加载程序版本");

        QByteArray uid = ask(bootloader, KABU_CMD_UID, reply_timeout_ms);
        if (uid.isEmpty())
            return cb.error(no_answer(reply_timeout_ms));
        cb.log(QString("* Kelo ID: %1").arg(uid_hex(uid)));
        if (uid == UID_NOT_SET)
            cb.log(
                "\n\n\n!!! 警告 !!!\n引导加载程序UID未设置, "
                "请在产品固件发布之前在引导加载程序中配置UID\n!!! 警告 !!!\n\n");
        if (uid != firmware_uid(file))
            return cb.error(QString("错误: 固件与当前设备不匹配\n\texpected=%1\n\tgot=%2")
                                .arg(uid_hex(firmware_uid(file)), uid_hex(uid)));

        QByteArray payload = padded_payload(file);
        QList<QByteArray> pieces = chunks(payload, KABU_CHUNK_SIZE);
        cb.log("正在下载...");
        // The count fits in 16 bits because check_firmware_chunks refused anything over 65535.
        send_retries(bootloader, kabu_flash_command(quint16(pieces.size())));
        qint64 sent = 0;
        for (const QByteArray& piece : pieces) {
            if (!send_retries(bootloader, piece))
                return cb.error("数据传输时发生错误, 固件损坏");
            sent += piece.size();
            // A fraction of the padded size, so it reaches exactly 1.0 after the last piece.
            cb.progress(double(sent) / double(payload.size()));
        }

        cb.log("重新启动...");
        // Sent before the reboot command, only when the caller asked for it.
        if (enable_insecure)
            send_retries(bootloader, kabu_command(KABU_CMD_ENABLE_INSECURE));
        send_retries(bootloader, kabu_command(KABU_CMD_REBOOT));
        cb.complete("完成!");
    } catch (const std::exception& e) {
        // The interface is waiting for one of the two endings; never leave it locked.
        cb.error(QString("错误: %1").arg(QString::fromUtf8(e.what())));
    }
}

FirmwareWorker::FirmwareWorker(std::shared_ptr<KeloDevice> bootloader, QByteArray file,
                               bool enable_insecure, FlashCallbacks callbacks, QObject* parent)
    : QThread(parent),
      bootloader_(std::move(bootloader)),
      file_(std::move(file)),
      enable_insecure_(enable_insecure),
      callbacks_(std::move(callbacks))
{}

FirmwareWorker::~FirmwareWorker()
{
    // Waits for the thread, so the device and callbacks it uses outlive the transfer.
    wait();
}

void FirmwareWorker::run()
{
    transfer();
}

void FirmwareWorker::transfer()
{
    // reply_timeout_ms is read here, so it must be set before start() or transfer().
    flash_firmware(*bootloader_, file_, enable_insecure_, callbacks_, reply_timeout_ms);
}
