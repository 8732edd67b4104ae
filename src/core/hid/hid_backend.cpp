/*
 * Holds the process-wide HID backend and pause function, which tests can swap. With none set,
 * calls reach one HidapiBackend. CompositeHidBackend merges several backends into one.
 */
#include "core/hid/hid_backend.h"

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
    // This local static is built, and the HID library initialised, only on the first call without
    // an override.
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
    for (HidBackend* b : backends_)
        all += b->enumerate();
    return all;
}

std::unique_ptr<HidHandle> CompositeHidBackend::open_path(const QByteArray& path,
                                                          HidOpenError* error)
{
    for (HidBackend* b : backends_) {
        // Each backend is enumerated again so the path opens with the backend that lists it. When
        // two backends list the same path, the first one wins.
        for (const HidDeviceInfo& info : b->enumerate()) {
            if (info.path == path)
                return b->open_path(path, error);
        }
    }
    if (error)
        *error = HidOpenError{"no such device", false};
    return nullptr;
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
    // Returns the replaced function so a test can restore it afterwards.
    SleepFunction old = g_sleep;
    g_sleep = std::move(fn);
    return old;
}
