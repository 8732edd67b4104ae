#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "core/hid/hid_backend.h"
#include "emulator/emulated_device.h"

class EmulatedKeyboard;
struct EmulatedKeyboardConfig;

// One request as the bus saw it, across all devices.
struct EmulatorLogEntry {
    QString device;  // kind() of the device, then '#' and its bus number
    QByteArray bytes;
};

// The emulated USB bus: lists the plugged devices and opens them like the system's HID
// library does. Owns every device added to it.
class EmulatorBackend : public HidBackend {
public:
    EmulatorBackend();
    ~EmulatorBackend() override;

    // Adds a keyboard (and, when it has one, its bootloader, unplugged).
    EmulatedKeyboard* add_keyboard(const EmulatedKeyboardConfig& config, bool plugged = true);
    // Adds any device; the bus owns it.
    void add_device(std::shared_ptr<EmulatedDevice> device, bool plugged = true);

    void plug(EmulatedDevice* device);
    void unplug(EmulatedDevice* device);
    bool is_plugged(const EmulatedDevice* device) const;
    // One device leaves and another arrives (a reboot into or out of a bootloader).
    void replace(EmulatedDevice* leaving, EmulatedDevice* arriving);

    QList<EmulatedKeyboard*> keyboards() const;

    // Every request any device of this bus received, in order.
    QList<EmulatorLogEntry> log() const;
    void clear_log();
    void record(const EmulatedDevice* device, const QByteArray& bytes);

    QList<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open_path(const QByteArray& path,
                                         HidOpenError* error = nullptr) override;

private:
    struct Slot {
        std::shared_ptr<EmulatedDevice> device;
        int number = 0;
        bool plugged = false;
    };
    Slot* slot_of(const EmulatedDevice* device);
    const Slot* slot_of(const EmulatedDevice* device) const;
    QByteArray prefix(const Slot& slot) const;

    std::vector<Slot> slots_;
    int next_number_ = 1;
    quint64 next_connection_ = 1;
    QList<EmulatorLogEntry> log_;
};
