#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class KeloDevice;

// How a transfer reports back. On the worker thread these only hand the value on (the
// interface turns them into queued signals).
struct FlashCallbacks {
    std::function<void(const QString&)> log;
    std::function<void(double fraction)> progress;
    std::function<void(const QString&)> complete;
    std::function<void(const QString&)> error;
};

// Longest wait for one bootloader reply.
constexpr int KABU_REPLY_TIMEOUT_MS = 5000;

// Checks the file, talks to the open bootloader and writes the image; ends with exactly
// one call of complete or error. Nothing reaches the bootloader before the file has
// passed every check, and no payload before its UID matched the file's.
void flash_firmware(KeloDevice& bootloader, const QByteArray& file, bool enable_insecure,
                    const FlashCallbacks& callbacks, int reply_timeout_ms = KABU_REPLY_TIMEOUT_MS);

// Runs flash_firmware on its own thread. The device stays alive while the thread runs.
class FirmwareWorker : public QThread {
    Q_OBJECT
public:
    FirmwareWorker(std::shared_ptr<KeloDevice> bootloader, QByteArray file, bool enable_insecure,
                   FlashCallbacks callbacks, QObject* parent = nullptr);
    ~FirmwareWorker() override;

    // The transfer on the calling thread; run() does the same on the worker thread.
    void transfer();

    int reply_timeout_ms = KABU_REPLY_TIMEOUT_MS;

protected:
    void run() override;

private:
    std::shared_ptr<KeloDevice> bootloader_;
    QByteArray file_;
    bool enable_insecure_;
    FlashCallbacks callbacks_;
};
