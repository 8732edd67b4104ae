#pragma once

#include <QObject>

#include <memory>

// Tells the device watcher that devices may have come or gone, so that it enumerates
// only then instead of on a clock. Made, used and destroyed in the watcher thread.
class DeviceEventSource : public QObject {
    Q_OBJECT
public:
    ~DeviceEventSource() override;

signals:
    // One or more arrivals or removals; the watcher gathers a burst into one listing.
    void devices_changed();
};

// The system's announcements of HID devices: a udev monitor on the hidraw subsystem on
// Linux, device-interface notifications on Windows. Null when none can be had; the
// watcher then polls.
std::unique_ptr<DeviceEventSource> system_device_events();
