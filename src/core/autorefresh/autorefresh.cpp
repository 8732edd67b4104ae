/*
 * The watcher thread keeps the device list, the selected device, a lock flag, the VIA definition
 * stack and the unopenable interfaces under one recursive mutex. update() enumerates outside the
 * lock and emits only when the set of paths changed or a hard refresh was asked. run() lists once,
 * then waits for announcements, which are gathered by a single-shot settle timer, or polls when
 * none come. Autorefresh in the interface thread mirrors the list from the signal and opens the
 * chosen device with its definition from the stack. Session definitions are merged into every
 * stack built.
 */
#include "core/autorefresh/autorefresh.h"

#include <QMutexLocker>
#include <QSet>
#include <QTimer>

#include "core/app/errors.h"
#include "core/app/logger.h"

namespace {
// One handler for every watcher in the process; set_error_handler replaces it.
AutorefreshThread::ErrorHandler g_error_handler;

// Only paths are compared, so a listing with the same paths in another order, or with new device
// objects, counts as unchanged.
QSet<QByteArray> paths_of(const KeloDeviceList& list)
{
    QSet<QByteArray> out;
    for (const auto& d : list)
        out.insert(d->desc.path);
    return out;
}

// Grows through add_session_via_definitions and is merged into every stack by with_session.
nlohmann::json& session_definitions()
{
    static nlohmann::json definitions = nlohmann::json::object();
    return definitions;
}

// The stack with the session's definitions added; a cached one of the same id wins.
nlohmann::json with_session(nlohmann::json stack)
{
    // With nothing to merge, the stack is returned exactly as given, even a non-object.
    if (session_definitions().empty())
        return stack;
    if (!stack.is_object())
        stack = nlohmann::json::object();
    if (!stack.contains("definitions") || !stack["definitions"].is_object())
        stack["definitions"] = nlohmann::json::object();
    // Only ids missing from the stack are added: a stack holding "A" plus session "A" and "B"
    // keeps its own "A" and gains "B".
    for (auto it = session_definitions().begin(); it != session_definitions().end(); ++it)
        if (!stack["definitions"].contains(it.key()))
            stack["definitions"][it.key()] = it.value();
    return stack;
}

// The stack before any load is empty definitions plus session ones, so session definitions must be
// added before the watcher is constructed.
std::shared_ptr<const nlohmann::json> empty_stack()
{
    return std::make_shared<const nlohmann::json>(
        with_session(nlohmann::json{{"definitions", nlohmann::json::object()}}));
}
}  // namespace

void AutorefreshThread::add_session_via_definitions(const nlohmann::json& definitions)
{
    // Top-level merge: a later call with an id already present replaces the earlier entry.
    if (definitions.is_object())
        session_definitions().update(definitions);
}

AutorefreshThread::AutorefreshThread(QObject* parent)
    : QThread(parent), via_stack_json_(empty_stack())
{
    // Registration lets these types travel through queued signal connections between threads.
    qRegisterMetaType<KeloDeviceList>("KeloDeviceList");
    qRegisterMetaType<HidAccessFailures>("HidAccessFailures");
}

AutorefreshThread::~AutorefreshThread()
{
    // Stops the loop and waits, so the QThread is not destroyed while running.
    stop();
    wait();
}

void AutorefreshThread::set_error_handler(ErrorHandler handler)
{
    g_error_handler = std::move(handler);
}

void AutorefreshThread::update(bool quiet, bool hard)
{
    std::shared_ptr<const nlohmann::json> stack;
    {
        QMutexLocker guard(&mutex_);
        if (locked_)
            return;
        // Only the pointer is copied under the lock; a concurrent load_via_stack swaps the pointer
        // while this enumeration keeps reading its own stack.
        stack = via_stack_json_;
    }

    // Enumeration (with the raw-HID open test on Linux) runs without the lock.
    HidAccessFailures refused;
    KeloDeviceList found = find_kelo_devices(*stack, quiet, &refused);

    QMutexLocker guard(&mutex_);
    // Checked again because lock() may have been called during enumeration; that result is then
    // discarded.
    if (locked_)
        return;
    // Only failures not seen before are logged, but the signal carries the full new list.
    if (refused != access_failures_) {
        for (const HidAccessFailure& f : refused)
            if (!access_failures_.contains(f))
                KLOG_WARNING(QString("cannot open %1 (%2): %3")
                                 .arg(QString::fromUtf8(f.path), f.rule, f.error));
        access_failures_ = refused;
        emit access_failures_changed(refused);
    }
    QSet<QByteArray> new_paths = paths_of(found);
    if (paths_of(devices_) == new_paths && !hard)
        return;
    devices_ = found;
    // Example: the selected device is at /dev/hidraw3 and the new list lacks that path, so changed
    // is true. It is also true on a hard refresh or with nothing selected.
    bool changed = hard || !current_device_ || !new_paths.contains(current_device_->desc.path);
    // A report from a manual update is delivered before update() returns; one from the
    // watcher thread is queued to the interface thread.
    emit devices_updated(found, changed);
}

void AutorefreshThread::lock()
{
    QMutexLocker guard(&mutex_);
    locked_ = true;
}

void AutorefreshThread::unlock()
{
    QMutexLocker guard(&mutex_);
    locked_ = false;
}

bool AutorefreshThread::is_locked() const
{
    QMutexLocker guard(&mutex_);
    return locked_;
}

void AutorefreshThread::load_via_stack(const QByteArray& data)
{
    // Parsing and merging happen before locking; a parse exception leaves via_stack_json_
    // untouched.
    auto parsed = std::make_shared<const nlohmann::json>(
        with_session(nlohmann::json::parse(data.constData(), data.constData() + data.size())));
    QMutexLocker guard(&mutex_);
    via_stack_json_ = std::move(parsed);
}

nlohmann::json AutorefreshThread::via_stack() const
{
    QMutexLocker guard(&mutex_);
    return *via_stack_json_;
}

void AutorefreshThread::set_device(std::shared_ptr<KeloDevice> device)
{
    QMutexLocker guard(&mutex_);
    current_device_ = std::move(device);
}

HidAccessFailures AutorefreshThread::access_failures() const
{
    QMutexLocker guard(&mutex_);
    return access_failures_;
}

KeloDeviceList AutorefreshThread::device_list() const
{
    QMutexLocker guard(&mutex_);
    return devices_;
}

void AutorefreshThread::stop()
{
    // Also read by run() on entry, so a stop requested before start is honoured.
    stop_requested_ = true;
    // Ends the event loop, also one that has not begun yet.
    quit();
}

namespace {
std::atomic<int> poll_interval_ms{1000};
AutorefreshThread::EventSourceFactory g_event_source_factory;
}  // namespace

void AutorefreshThread::set_poll_interval(int ms)
{
    // Read only when run() starts its poll timer, so a running thread keeps its old interval.
    poll_interval_ms = ms;
}

int AutorefreshThread::poll_interval()
{
    return poll_interval_ms;
}

void AutorefreshThread::set_event_source_factory(EventSourceFactory factory)
{
    g_event_source_factory = std::move(factory);
}

void AutorefreshThread::update_from_thread()
{
    try {
        update(true, false);
        // Clearing it lets a later return of the same failure be reported again.
        last_error_.clear();
    } catch (const std::exception& e) {
        // The same failure at every poll would bury the user in boxes: report it once
        // until an enumeration succeeds again.
        QString text = describe_exception(e);
        if (text == last_error_)
            return;
        last_error_ = text;
        if (g_error_handler)
            g_error_handler(e);
        else
            KLOG_WARNING(QString("device watcher: %1").arg(text));
    }
}

void AutorefreshThread::run()
{
    // A stop requested before start returns without entering the loop.
    if (stop_requested_)
        return;
    // Everything below lives in this thread and wakes it only when something happened.
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(SETTLE_MS);
    connect(&settle, &QTimer::timeout, &settle, [this] { update_from_thread(); });
    // Gathers from the first announcement: a stream of them cannot put the listing off.
    const auto announced = [&settle] {
        // An active timer is not restarted: announcements at 0, 10 and 30 ms give one listing at
        // 40 ms.
        if (!settle.isActive())
            settle.start();
    };

    std::unique_ptr<DeviceEventSource> source =
        g_event_source_factory ? g_event_source_factory() : system_device_events();
    QTimer poll;
    if (source) {
        connect(source.get(), &DeviceEventSource::devices_changed, &settle, announced);
    } else {
        connect(&poll, &QTimer::timeout, &poll, [this] { update_from_thread(); });
        poll.start(poll_interval());
    }
    const int listener = add_hid_change_listener([&settle, announced] {
        // Queued onto settle's thread, so the timer is only ever touched from this thread.
        QMetaObject::invokeMethod(&settle, announced, Qt::QueuedConnection);
    });

    // The first listing happens before the event loop starts.
    update_from_thread();
    exec();

    // Removed before settle and announced go out of scope, since the listener captures them by
    // reference.
    remove_hid_change_listener(listener);
}

Autorefresh::Autorefresh(QObject* parent, bool start) : QObject(parent)
{
    // Parented to this object; the destructor stops and waits for it before the child is deleted.
    thread = new AutorefreshThread(this);
    connect(thread, &AutorefreshThread::devices_updated, this,
            &Autorefresh::on_thread_devices_updated);
    connect(thread, &AutorefreshThread::access_failures_changed, this,
            [this](HidAccessFailures failures) {
                access_failures = failures;
                emit access_failures_changed(failures);
            });
    if (start)
        thread->start();
}

Autorefresh::~Autorefresh()
{
    // Stop the watcher before anything it reports to goes away.
    thread->stop();
    thread->wait();
}

void Autorefresh::update(bool quiet, bool hard)
{
    thread->update(quiet, hard);
}

void Autorefresh::_lock()
{
    thread->lock();
}

void Autorefresh::_unlock()
{
    thread->unlock();
}

void Autorefresh::load_via_stack(const QByteArray& data)
{
    thread->load_via_stack(data);
}

void Autorefresh::select_device(int idx)
{
    if (current_device)
        current_device->close();
    current_device.reset();
    // An index out of range selects nothing, just as a negative one does.
    if (idx >= 0 && idx < devices.size())
        current_device = devices[idx];
    if (current_device) {
        nlohmann::json override_json;
        // Only devices flagged with via_stack look up a definition by via_id; with none found,
        // open receives null JSON.
        if (current_device->via_stack) {
            auto* kb = dynamic_cast<KeloKeyboard*>(current_device.get());
            nlohmann::json stack = thread->via_stack();
            if (kb && stack.contains("definitions") && stack["definitions"].is_object()) {
                auto it = stack["definitions"].find(kb->via_id.toStdString());
                if (it != stack["definitions"].end())
                    override_json = *it;
            }
        }
        current_device->open(override_json);
    }
    // Lets the thread judge later whether the selected device vanished.
    thread->set_device(current_device);
}

void Autorefresh::on_thread_devices_updated(KeloDeviceList list, bool changed)
{
    devices = list;
    emit devices_updated(list, changed);
}
