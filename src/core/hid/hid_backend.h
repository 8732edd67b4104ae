#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One HID interface as the operating system enumerates it.
struct HidDeviceInfo {
    QByteArray path;
    quint16 vendor_id = 0;
    quint16 product_id = 0;
    QString serial_number;
    QString manufacturer_string;
    QString product_string;
    quint16 usage_page = 0;
    quint16 usage = 0;
};

// An open HID interface.
class HidHandle {
public:
    virtual ~HidHandle() = default;
    // Writes one report (report id first). Returns the count written, negative on an I/O error.
    virtual int write(const QByteArray& report) = 0;
    // Reads one report of at most max_len bytes into out, waiting at most timeout_ms
    // (0: without limit). Returns the count read, 0 when nothing came in time,
    // negative on an I/O error.
    virtual int read(QByteArray& out, int max_len, int timeout_ms) = 0;
    // Asked after an I/O error: whether the device behind this handle has left the
    // system. Any other error (a busy keyboard's write time-out on some systems) is
    // worth another attempt; a handle that cannot tell says no.
    virtual bool gone() { return false; }
};

// Why an interface could not be opened.
struct HidOpenError {
    QString text;         // the system's reason, for the log
    bool denied = false;  // access refused (no permission): another attempt cannot help
};

// Everything that reaches a device goes through the current backend: the system's
// HID library normally, the keyboard emulator in tests and demo mode.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual QList<HidDeviceInfo> enumerate() = 0;
    // Null on failure, with the reason in *error when given.
    virtual std::unique_ptr<HidHandle> open_path(const QByteArray& path,
                                                 HidOpenError* error = nullptr) = 0;
};

// The process-wide backend. Not owned by the caller of set_hid_backend: pass a backend
// that outlives its use, or nullptr to return to the system's HID library.
HidBackend& hid_backend();
void set_hid_backend(HidBackend* backend);

// Lists the devices of several backends together; opens a path with the backend
// that listed it.
class CompositeHidBackend : public HidBackend {
public:
    void add(HidBackend* backend) { backends_.append(backend); }
    QList<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open_path(const QByteArray& path,
                                         HidOpenError* error = nullptr) override;

private:
    QList<HidBackend*> backends_;
};

// Pauses between attempts go through here so tests can count them instead of waiting.
void hid_sleep(int ms);
using SleepFunction = std::function<void(int ms)>;
// Returns the previous function; an empty function restores the real sleep.
SleepFunction set_hid_sleep(SleepFunction fn);
