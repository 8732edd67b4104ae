#pragma once

#include <QByteArray>

#include <memory>

class HidHandle;

// What every request on a device that has gone raises, at once and without retries.
constexpr const char* DEVICE_GONE_MESSAGE = "the device is no longer connected";
// What opening a device the system refuses access to raises, at once.
constexpr const char* OPEN_DENIED_MESSAGE = "unable to open the device: permission denied";
// What opening a device raises once every attempt failed.
constexpr const char* OPEN_FAILED_MESSAGE = "unable to open the device";

// One opened device as everyone who talks to it sees it. The device object and its
// keyboard object share it; closing it (the user chose another device, the keyboard
// rebooted, it was unplugged) frees the handle for all of them at once, and every later
// request raises DEVICE_GONE_MESSAGE instead of reaching freed memory.
class HidConnection {
public:
    explicit HidConnection(std::unique_ptr<HidHandle> handle);
    ~HidConnection();
    HidConnection(const HidConnection&) = delete;
    HidConnection& operator=(const HidConnection&) = delete;

    bool is_open() const { return handle_ != nullptr; }
    // Frees the handle; idempotent.
    void close();
    // The open handle; throws RuntimeError DEVICE_GONE_MESSAGE once closed.
    HidHandle* handle() const;

private:
    std::unique_ptr<HidHandle> handle_;
};
