/*
 * Emulates a USB bus that lists plugged devices and hands out handles the way a real HID backend
 * does. Each added device gets a slot holding a bus number and a plugged flag. Each plug gives the
 * device a new connection number, and a handle compares it with the number it was opened under to
 * notice a replug. Writes go straight to the device, and its replies queue in the handle until
 * read. Every method takes the shared recursive emulator mutex, so the methods can call one
 * another while holding it.
 */
#include "emulator/emulator_backend.h"

#include <chrono>
#include <deque>
#include <thread>

#include "emulator/emulated_keyboard.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// An open interface of an emulated device. Replies wait in the handle until read, so
// the answer a keyboard gives just before it reboots can still be read afterwards.
class EmulatedHandle : public HidHandle {
public:
    // connection is the device's connection number when the handle was opened. With accepts_output
    // false, every write fails.
    EmulatedHandle(std::shared_ptr<EmulatedDevice> device, quint64 connection, bool accepts_output)
        : device_(std::move(device)), connection_(connection), accepts_output_(accepts_output)
    {}

    int write(const QByteArray& report) override
    {
        Lock lock(emulator_mutex());
        // A write needs report id 0 as its first byte, which is stripped before delivery. A write
        // failure that the device reports also fails it. On success the result counts the id byte
        // too.
        if (!alive() || !accepts_output_ || report.isEmpty() || report[0] != '\0' ||
            device_->take_write_failure())
            return -1;
        // Delivery happens under the lock, so replies queue in the order the requests arrived.
        for (const EmulatedReply& r : device_->deliver(report.mid(1)))
            queue_.push_back(r);
        return report.size();
    }

    int read(QByteArray& out, int max_len, int) override
    {
        // A slow keyboard: the reply comes that much later. Waited for without the bus
        // lock, so the watcher thread is not held up.
        if (const int delay = device_->reply_delay_ms(); delay > 0 && has_reply())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        Lock lock(emulator_mutex());
        out.clear();
        if (!queue_.empty()) {
            EmulatedReply r = queue_.front();
            queue_.pop_front();
            if (r.late)
                return 0;  // arrived after the host gave up: lost
            // A reply longer than max_len is cut short, and the rest of that reply is not kept for
            // a later read.
            out = r.bytes.left(max_len);
            return out.size();
        }
        // Nothing pending: a time-out while the device is there, an I/O error once
        // it has gone. No real waiting either way.
        return alive() ? 0 : -1;
    }

    bool gone() override
    {
        Lock lock(emulator_mutex());
        return !alive();
    }

private:
    bool has_reply() const
    {
        Lock lock(emulator_mutex());
        return !queue_.empty();
    }
    // The handle works only while its device is plugged and has not been plugged again since it
    // was opened, because each plug gives a new connection number.
    bool alive() const { return device_->plugged() && device_->connection() == connection_; }

    std::shared_ptr<EmulatedDevice> device_;
    quint64 connection_;
    bool accepts_output_;
    std::deque<EmulatedReply> queue_;
};
}  // namespace

EmulatorBackend::EmulatorBackend() = default;

// Devices are shared_ptrs that an open handle may keep alive, so each one stops pointing at a bus
// that is going away.
EmulatorBackend::~EmulatorBackend()
{
    Lock lock(emulator_mutex());
    for (Slot& s : slots_)
        s.device->bus_ = nullptr;
}

EmulatedKeyboard* EmulatorBackend::add_keyboard(const EmulatedKeyboardConfig& config, bool plugged)
{
    Lock lock(emulator_mutex());
    auto keyboard = std::make_shared<EmulatedKeyboard>(config);
    add_device(keyboard, plugged);
    // The pointer stays valid while the bus holds the keyboard's shared_ptr in its slot.
    return keyboard.get();
}

void EmulatorBackend::add_device(std::shared_ptr<EmulatedDevice> device, bool plugged)
{
    Lock lock(emulator_mutex());
    // Null devices and devices already on the bus are ignored, so adding one twice keeps a single
    // slot and number.
    if (!device || slot_of(device.get()))
        return;
    device->bus_ = this;
    // Bus numbers count up from 1 and are not reused. They appear in the paths and in the log
    // names.
    slots_.push_back(Slot{device, next_number_++, false});
    if (plugged)
        plug(device.get());
    // A keyboard's bootloader sits on the same bus, waiting for the reboot request.
    if (auto* keyboard = dynamic_cast<EmulatedKeyboard*>(device.get()))
        if (keyboard->bootloader_device())
            add_device(keyboard->bootloader_device(), false);
}

EmulatorBackend::Slot* EmulatorBackend::slot_of(const EmulatedDevice* device)
{
    for (Slot& s : slots_)
        if (s.device.get() == device)
            return &s;
    return nullptr;
}

const EmulatorBackend::Slot* EmulatorBackend::slot_of(const EmulatedDevice* device) const
{
    for (const Slot& s : slots_)
        if (s.device.get() == device)
            return &s;
    return nullptr;
}

void EmulatorBackend::plug(EmulatedDevice* device)
{
    Lock lock(emulator_mutex());
    Slot* s = slot_of(device);
    // Plugging a device that is already plugged does nothing, so its connection number and its
    // open handles stay valid.
    if (!s || s->plugged)
        return;
    s->plugged = true;
    // The new connection number is set before on_plug runs. Handles from an earlier plug no longer
    // match it.
    device->connection_ = next_connection_++;
    device->on_plug();
}

void EmulatorBackend::unplug(EmulatedDevice* device)
{
    Lock lock(emulator_mutex());
    // Unplugging leaves the connection number as it is; only the next plug changes it.
    if (Slot* s = slot_of(device))
        s->plugged = false;
}

bool EmulatorBackend::is_plugged(const EmulatedDevice* device) const
{
    Lock lock(emulator_mutex());
    const Slot* s = slot_of(device);
    return s && s->plugged;
}

void EmulatorBackend::replace(EmulatedDevice* leaving, EmulatedDevice* arriving)
{
    Lock lock(emulator_mutex());
    // The unplug and the plug happen under one lock, so another thread's enumerate never sees both
    // devices or neither in the middle of the switch.
    if (leaving)
        unplug(leaving);
    if (arriving)
        plug(arriving);
}

QList<EmulatedKeyboard*> EmulatorBackend::keyboards() const
{
    Lock lock(emulator_mutex());
    QList<EmulatedKeyboard*> out;
    for (const Slot& s : slots_)
        if (auto* k = dynamic_cast<EmulatedKeyboard*>(s.device.get()))
            out.append(k);
    return out;
}

QList<EmulatorLogEntry> EmulatorBackend::log() const
{
    Lock lock(emulator_mutex());
    return log_;
}

void EmulatorBackend::clear_log()
{
    Lock lock(emulator_mutex());
    log_.clear();
}

void EmulatorBackend::record(const EmulatedDevice* device, const QByteArray& bytes)
{
    Lock lock(emulator_mutex());
    const Slot* s = slot_of(device);
    log_.append(
        EmulatorLogEntry{QString("%1#%2").arg(device->kind()).arg(s ? s->number : 0), bytes});
}

QByteArray EmulatorBackend::prefix(const Slot& slot) const
{
    // Slot 3 holding a keyboard gives "emulator/3/keyboard". This string is passed to interfaces()
    // as the path prefix.
    return QByteArray("emulator/") + QByteArray::number(slot.number) + "/" +
           slot.device->kind().toUtf8();
}

QList<HidDeviceInfo> EmulatorBackend::enumerate()
{
    Lock lock(emulator_mutex());
    QList<HidDeviceInfo> out;
    for (const Slot& s : slots_)
        if (s.plugged)
            out += s.device->interfaces(prefix(s));
    return out;
}

std::unique_ptr<HidHandle> EmulatorBackend::open_path(const QByteArray& path, HidOpenError* error)
{
    Lock lock(emulator_mutex());
    for (const Slot& s : slots_) {
        // An unplugged device cannot be opened, even by a path that was valid before.
        if (!s.plugged)
            continue;
        for (const HidDeviceInfo& info : s.device->interfaces(prefix(s))) {
            if (info.path != path)
                continue;
            // A device set to refuse opening returns its reason and whether access was denied, and
            // no handle is created.
            if (!s.device->open_refusal().isEmpty()) {
                if (error)
                    *error = HidOpenError{s.device->open_refusal(), s.device->open_denied()};
                return nullptr;
            }
            // Only the raw-HID interface of a keyboard takes output reports; the
            // bootloader has a single interface.
            bool accepts = s.device->kind() != "keyboard" || info.usage_page == 0xFF60;
            // The handle is tied to the current connection number, so it stops working at the next
            // replug.
            return std::make_unique<EmulatedHandle>(s.device, s.device->connection(), accepts);
        }
    }
    // No plugged device has an interface with this path.
    if (error)
        *error = HidOpenError{"no such device", false};
    return nullptr;
}
