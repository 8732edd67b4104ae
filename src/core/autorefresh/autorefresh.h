#pragma once

#include <QMetaType>
#include <QObject>
#include <QRecursiveMutex>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/autorefresh/device_events.h"
#include "core/device/kelo_device.h"

Q_DECLARE_METATYPE(KeloDeviceList)
Q_DECLARE_METATYPE(HidAccessFailures)

// The background watcher: enumerates compatible devices and reports when the set of
// device paths changed.
class AutorefreshThread : public QThread {
    Q_OBJECT
public:
    explicit AutorefreshThread(QObject* parent = nullptr);
    ~AutorefreshThread() override;

    // One enumeration; reports when the set of paths differs from the last report, or
    // always when hard. Nothing happens while locked.
    void update(bool quiet = true, bool hard = false);
    void lock();
    void unlock();
    bool is_locked() const;
    // Parses data (JSON text) and makes it the VIA definition stack. A parse error
    // reaches the caller and keeps the old stack.
    void load_via_stack(const QByteArray& data);
    nlohmann::json via_stack() const;
    void set_device(std::shared_ptr<KeloDevice> device);
    KeloDeviceList device_list() const;

    // Ends the run loop soon (the loop itself has no end condition otherwise).
    void stop();
    bool stopping() const { return stop_requested_.load(); }

    // Where errors of the thread body go (normally the error box); by default the log.
    using ErrorHandler = std::function<void(const std::exception&)>;
    static void set_error_handler(ErrorHandler handler);
    // Time between enumerations (1 s) when no device events can be had; tests shorten
    // it rather than wait on the clock.
    static void set_poll_interval(int ms);
    static int poll_interval();
    // Where the thread hears of arrivals and removals; by default the system's
    // announcements. A factory returning null makes the thread poll. Tests fake it.
    using EventSourceFactory = std::function<std::unique_ptr<DeviceEventSource>()>;
    static void set_event_source_factory(EventSourceFactory factory);
    // How long the thread gathers a burst of announcements (one device brings several
    // interfaces) before it lists the devices once.
    static constexpr int SETTLE_MS = 40;
    // Definitions ("definitions" members) that join every VIA definition stack of this
    // run, for emulated plain VIA keyboards; call before the first watcher is made.
    static void add_session_via_definitions(const nlohmann::json& definitions);

    // The recognised interfaces the last enumeration could not open.
    HidAccessFailures access_failures() const;

signals:
    void devices_updated(KeloDeviceList devices, bool changed);
    // The set of recognised but unopenable interfaces changed (each new one is logged
    // once with its path and reason).
    void access_failures_changed(HidAccessFailures failures);

protected:
    // Lists the devices once at start (what changed since the window's first refresh),
    // then again only after announcements: the system's, and those of backends the
    // system knows nothing of. Without a source of announcements it polls.
    void run() override;
    // One guarded update of the thread body: errors go to the error handler, a
    // repeated identical error only once.
    void update_from_thread();

private:
    mutable QRecursiveMutex mutex_;
    KeloDeviceList devices_;
    std::shared_ptr<KeloDevice> current_device_;
    bool locked_ = false;
    // Shared, not copied, with each enumeration: a cached stack can be megabytes.
    std::shared_ptr<const nlohmann::json> via_stack_json_;
    HidAccessFailures access_failures_;

    std::atomic<bool> stop_requested_{false};
    QString last_error_;
};

// The interface thread's side of the watcher; owns the device list and the device the
// user selected.
class Autorefresh : public QObject {
    Q_OBJECT
public:
    // start = false leaves the thread idle (tests drive update() themselves).
    explicit Autorefresh(QObject* parent = nullptr, bool start = true);
    ~Autorefresh() override;

    // Runs the thread's update in the calling thread.
    void update(bool quiet = true, bool hard = false);
    void _lock();
    void _unlock();
    void load_via_stack(const QByteArray& data);
    // Closes the current device, then opens devices[idx] (negative: none). Errors of
    // the open reach the caller; the thread then keeps its previous device.
    void select_device(int idx);

    KeloDeviceList devices;
    std::shared_ptr<KeloDevice> current_device;
    AutorefreshThread* thread;
    HidAccessFailures access_failures;

signals:
    void devices_updated(KeloDeviceList devices, bool changed);
    void access_failures_changed(HidAccessFailures failures);

private:
    void on_thread_devices_updated(KeloDeviceList devices, bool changed);
};
