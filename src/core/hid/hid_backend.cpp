#include "core/hid/hid_backend.h"

#include <QMap>
#include <QMutexLocker>
#include <QThread>

#include "core/hid/hidapi_backend.h"

namespace {
HidBackend* g_backend = nullptr;
SleepFunction g_sleep;
}  // namespace

HidBackend& hid_backend()
{
    if (g_backend)
        return *g_backend;
    static HidapiBackend system_backend;
    return system_backend;
}

void set_hid_backend(HidBackend* backend)
{
    g_backend = backend;
}

QList<HidDeviceInfo> CompositeHidBackend::enumerate()
{
    QList<HidDeviceInfo> all;
    QHash<QByteArray, HidBackend*> owners;
    for (HidBackend* b : backends_) {
        const QList<HidDeviceInfo> listed = b->enumerate();
        for (const HidDeviceInfo& info : listed)
            owners.insert(info.path, b);
        all += listed;
    }
    QMutexLocker guard(&owners_mutex_);
    owners_ = std::move(owners);
    return all;
}

std::unique_ptr<HidHandle> CompositeHidBackend::open_path(const QByteArray& path,
                                                          HidOpenError* error)
{
    HidBackend* owner = nullptr;
    {
        QMutexLocker guard(&owners_mutex_);
        owner = owners_.value(path);
    }
    if (owner)
        return owner->open_path(path, error);
    // Not listed yet: ask every backend.
    for (HidBackend* b : backends_) {
        for (const HidDeviceInfo& info : b->enumerate()) {
            if (info.path == path)
                return b->open_path(path, error);
        }
    }
    if (error)
        *error = HidOpenError{"no such device", false};
    return nullptr;
}

namespace {
QMutex g_listeners_mutex;
QMap<int, HidChangeListener> g_listeners;
int g_next_listener = 1;
}  // namespace

void announce_hid_change()
{
    // Held while the listeners run, so a removed one is never running afterwards.
    QMutexLocker guard(&g_listeners_mutex);
    for (const HidChangeListener& listener : qAsConst(g_listeners))
        listener();
}

int add_hid_change_listener(HidChangeListener listener)
{
    QMutexLocker guard(&g_listeners_mutex);
    const int id = g_next_listener++;
    g_listeners.insert(id, std::move(listener));
    return id;
}

void remove_hid_change_listener(int id)
{
    QMutexLocker guard(&g_listeners_mutex);
    g_listeners.remove(id);
}

void hid_sleep(int ms)
{
    if (g_sleep)
        g_sleep(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

SleepFunction set_hid_sleep(SleepFunction fn)
{
    SleepFunction old = g_sleep;
    g_sleep = std::move(fn);
    return old;
}
