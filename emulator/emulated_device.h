#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <mutex>

#include "core/hid/hid_backend.h"

class EmulatorBackend;

// Every emulated device and the bus share one lock: the watcher thread enumerates and
// the flasher's worker thread talks to the bootloader while the interface thread
// talks to the keyboard.
std::recursive_mutex& emulator_mutex();

// A reply on its way to the host. A late reply misses the host's read time-out.
struct EmulatedReply {
    QByteArray bytes;
    bool late = false;
};

// Something that can be plugged into the emulated bus.
class EmulatedDevice {
public:
    virtual ~EmulatedDevice();

    // The HID interfaces the device shows while plugged; paths start with path_prefix.
    virtual QList<HidDeviceInfo> interfaces(const QByteArray& path_prefix) const = 0;
    // Length of an output report without its report id.
    virtual int report_length() const = 0;
    // Short name for logs ("keyboard", "bootloader").
    virtual QString kind() const = 0;

    // Takes one output report (report id removed), records it, answers it and applies
    // the injected faults. Returns what the host can read back, in order.
    QList<EmulatedReply> deliver(const QByteArray& report);

    EmulatorBackend* bus() const { return bus_; }
    bool plugged() const;
    // Changes on every plug: handles opened before a replug stop working.
    quint64 connection() const { return connection_; }

    // Every report received, in order, each exactly report_length() bytes long.
    QList<QByteArray> requests() const;
    void clear_requests();

    // Fault injection.
    // The next n requests are carried out but their replies never reach the host.
    void lose_replies(int n);
    // The next n replies come after the host stopped waiting (a read time-out; the
    // reply is dropped).
    void delay_replies(int n);
    // After n more requests have been answered the device drops off the bus.
    void disconnect_after(int n);
    // Every reply takes this long to reach the host (a slow keyboard); 0 for none.
    void set_reply_delay_ms(int ms);
    int reply_delay_ms() const;
    // Every interface refuses to open with this reason: a hidraw node without
    // permission, or with denied false a node that fails for another reason. Empty
    // opens normally again.
    void refuse_open(const QString& error, bool denied = true);
    QString open_refusal() const;
    bool open_denied() const;
    // The next n writes fail with an I/O error while the device stays on the bus (a
    // busy keyboard's write time-out on some systems); nothing reaches the keyboard.
    void fail_writes(int n);
    // Takes one injected write failure; true when there was one.
    bool take_write_failure();

protected:
    // Answers one report; an empty list when the device sends nothing back.
    virtual QList<QByteArray> receive(const QByteArray& report) = 0;
    // Called by the bus when the device arrives (power-up).
    virtual void on_plug() {}

private:
    friend class EmulatorBackend;
    EmulatorBackend* bus_ = nullptr;
    quint64 connection_ = 0;
    QList<QByteArray> requests_;
    int lose_ = 0;
    int late_ = 0;
    int disconnect_after_ = -1;
    int reply_delay_ms_ = 0;
    QString open_refusal_;
    bool open_denied_ = true;
    int failing_writes_ = 0;
};
