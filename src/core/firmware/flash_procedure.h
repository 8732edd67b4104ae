#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/firmware/firmware_worker.h"

class KeloDevice;
class KeloKeyboard;

// Every wait of a flash is bounded. Tests replace the clock and the pause.
struct FlashTiming {
    // How long to look for the bootloader, and for the keyboard after the flash.
    int search_bound_ms = 30000;
    int search_interval_ms = 1000;
    // Longest wait for one bootloader reply.
    int reply_timeout_ms = KABU_REPLY_TIMEOUT_MS;
    // Milliseconds on a monotonic clock; empty: the real one.
    std::function<qint64()> now;
    // Pauses between two looks for a device; empty: the thread sleeps.
    std::function<void(int ms)> wait;
};

// How a front end watches a flash. log and progress are also called from the transfer,
// on whatever thread run_transfer runs it.
struct FlashHooks {
    std::function<void(const QString&)> log;
    std::function<void(double fraction)> progress;
    // Runs the transfer and returns once it has ended. Empty: on the calling thread.
    std::function<void(FirmwareWorker&)> run_transfer;
};

// How far a flash got. A failure before Reboot left the keyboard as it was.
enum class FlashStage {
    Checks,    // the file, the keyboard's UID, the backup, the unlock
    Reboot,    // the keyboard was restarted; its bootloader is being looked for
    Transfer,  // the bootloader is being written
    Restore,   // the new firmware runs; the saved layout is being written back
    Done,
};

struct FlashOutcome {
    bool ok = false;
    // Where it ended (Done when ok).
    FlashStage stage = FlashStage::Checks;
    // "完成!", or the error, which the procedure leaves to the front end to show.
    QString message;
    // The saved layout kept on disk; empty when there was none or it has served.
    QString backup_path;
    // The bootloader the keyboard restarted into, once found: a second attempt after a
    // failed transfer goes there.
    std::shared_ptr<KeloDevice> bootloader;
};

// The whole firmware update, from a keyboard already in its bootloader or from a running
// keyboard, which is backed up (in memory and on disk), unlocked, restarted into its
// bootloader, found again by its UID, flashed, found once more and given its layout
// back. Both the window and the command line drive it; they only present it.
class FlashProcedure {
public:
    struct Options {
        // Back up the running keyboard's layout and restore it after the flash.
        bool restore_layout = true;
        // Where the backup goes before the reboot; empty: the program's data folder.
        QString backup_dir;
    };

    FlashProcedure(FlashHooks hooks, FlashTiming timing, Options options);

    // Flashes file into device: an open running keyboard (its keyboard object loaded)
    // or a bootloader (opened here when closed). Logs every step; never throws.
    FlashOutcome run(const std::shared_ptr<KeloDevice>& device, const QByteArray& file);

    // The first device of that kind whose identifier is uid, freshly enumerated; null
    // if none.
    static std::shared_ptr<KeloDevice> find_device_with_uid(bool bootloader, const QByteArray& uid);

private:
    // Each step throws FlashFailure (flash_procedure.cpp) to end the flash.
    void flash(const std::shared_ptr<KeloDevice>& device, const QByteArray& file);
    // Backs up, unlocks and restarts the keyboard; returns its bootloader, open.
    std::shared_ptr<KeloDevice> reboot_keyboard(KeloKeyboard& keyboard, const QByteArray& file);
    void transfer(const std::shared_ptr<KeloDevice>& bootloader, const QByteArray& file);
    void restore();
    void write_backup();
    // Looks once per interval until the bound.
    std::shared_ptr<KeloDevice> search(bool bootloader);
    void log(const QString& text);
    qint64 now() const;

    FlashHooks hooks_;
    FlashTiming timing_;
    Options options_;
    std::optional<QByteArray> layout_;
    QByteArray uid_;
    QString backup_path_;
    std::shared_ptr<KeloDevice> bootloader_;
    QElapsedTimer clock_;
};
