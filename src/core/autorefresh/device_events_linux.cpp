// Linux: the watcher wakes on the system's hidraw announcements.
#include "core/autorefresh/device_events.h"

#include <QSocketNotifier>

#include <cstring>

#include <libudev.h>
#include <unistd.h>

#include "core/app/logger.h"

namespace {

class UdevEventSource : public DeviceEventSource {
public:
    UdevEventSource(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor)
    {
        notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &UdevEventSource::drain);
    }

    ~UdevEventSource() override
    {
        delete notifier_;
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }

private:
    void drain()
    {
        bool hidraw = false;
        // Returns null once nothing is waiting; the socket does not block.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            // The kernel's own messages are filtered only here, not by the socket.
            const char* subsystem = udev_device_get_subsystem(device);
            if (subsystem && std::strcmp(subsystem, "hidraw") == 0)
                hidraw = true;
            udev_device_unref(device);
        }
        if (hidraw)
            emit devices_changed();
    }

    udev* context_;
    udev_monitor* monitor_;
    QSocketNotifier* notifier_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> system_device_events()
{
    udev* context = udev_new();
    if (!context) {
        KLOG_WARNING("device watcher: no udev context, polling instead");
        return nullptr;
    }
    // Without a running udev daemon a monitor of its announcements hears nothing; the
    // kernel's own then serve (no rules run, so a node is ready when it is announced).
    const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        KLOG_WARNING(QString("device watcher: no %1 monitor, polling instead").arg(source));
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevEventSource>(context, monitor);
}
