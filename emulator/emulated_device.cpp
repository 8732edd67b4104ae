/*
 * Implements the parts every emulated device shares. These are the single recursive lock used
 * across the emulator, and deliver(). deliver() normalises each output report, records it, lets
 * the subclass answer it through receive() and then applies the injected faults. The fault setters
 * only store counters and settings; deliver() and take_write_failure() count them down, and
 * callers read the rest back.
 */
#include "emulator/emulated_device.h"

#include "emulator/emulator_backend.h"

std::recursive_mutex& emulator_mutex()
{
    // A function-local static is created on first use, so every caller gets the same lock
    // regardless of initialisation order.
    static std::recursive_mutex m;
    return m;
}

EmulatedDevice::~EmulatedDevice() = default;

bool EmulatedDevice::plugged() const
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    return bus_ && bus_->is_plugged(this);
}

QList<EmulatedReply> EmulatedDevice::deliver(const QByteArray& report)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    // Reports are cut or zero-padded to report_length(): with a length of 32, a 3-byte report
    // gains 29 zero bytes.
    QByteArray msg = report.left(report_length());
    msg += QByteArray(report_length() - msg.size(), '\0');
    requests_.append(msg);
    if (bus_)
        bus_->record(this, msg);

    QList<EmulatedReply> out;
    for (const QByteArray& bytes : receive(msg)) {
        // Lost replies are counted before late ones, and both counts carry over between calls. So
        // lose_replies(1) with delay_replies(1) drops the first reply and marks the next one late.
        if (lose_ > 0) {
            --lose_;
            continue;
        }
        EmulatedReply reply{bytes, false};
        if (late_ > 0) {
            --late_;
            reply.late = true;
        }
        out.append(reply);
    }
    // The countdown runs once per request, not once per reply, and -1 turns it off.
    // disconnect_after(2) unplugs the device once the second request's replies have been built.
    if (disconnect_after_ > 0 && --disconnect_after_ == 0) {
        disconnect_after_ = -1;
        if (bus_)
            bus_->unplug(this);
    }
    return out;
}

QList<QByteArray> EmulatedDevice::requests() const
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    return requests_;
}

void EmulatedDevice::clear_requests()
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    requests_.clear();
}

void EmulatedDevice::lose_replies(int n)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    lose_ = n;
}

void EmulatedDevice::delay_replies(int n)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    late_ = n;
}

void EmulatedDevice::disconnect_after(int n)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    disconnect_after_ = n > 0 ? n : -1;
    if (n <= 0 && bus_)
        bus_->unplug(this);
}

void EmulatedDevice::set_reply_delay_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    reply_delay_ms_ = ms > 0 ? ms : 0;
}

int EmulatedDevice::reply_delay_ms() const
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    return reply_delay_ms_;
}

void EmulatedDevice::refuse_open(const QString& error, bool denied)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    open_refusal_ = error;
    open_denied_ = denied;
}

bool EmulatedDevice::open_denied() const
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    return open_denied_;
}

void EmulatedDevice::fail_writes(int n)
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    failing_writes_ = n > 0 ? n : 0;
}

bool EmulatedDevice::take_write_failure()
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    if (failing_writes_ == 0)
        return false;
    --failing_writes_;
    return true;
}

QString EmulatedDevice::open_refusal() const
{
    std::lock_guard<std::recursive_mutex> lock(emulator_mutex());
    return open_refusal_;
}
