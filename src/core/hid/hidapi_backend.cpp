/*
 * Implements the backend on hidapi. Enumeration copies each entry into HidDeviceInfo, and an open
 * device is wrapped in a handle that closes it when destroyed. Failures are sorted by asking the
 * system whether the device still exists or whether access was refused.
 */
#include "core/hid/hidapi_backend.h"

#include <QFile>

#include <hidapi/hidapi.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <cerrno>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// hidapi leaves string fields null when the device reports none; these read as empty strings.
QString from_wide(const wchar_t* s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

// Whether the system still lists an interface with this path.
bool enumerated(const QByteArray& path)
{
    bool found = false;
    // Vendor and product 0 list every interface. The loop stops at the first match, and entries
    // without a path never match.
    hid_device_info* head = hid_enumerate(0, 0);
    for (hid_device_info* d = head; d && !found; d = d->next)
        found = d->path && path == d->path;
    hid_free_enumeration(head);
    return found;
}

// Whether a failed open was a refusal of access. The library does not say, so the
// node is asked directly where that is possible.
bool access_denied(const QByteArray& path)
{
#if defined(Q_OS_UNIX)
    // Only a refusal counts. A missing node leaves denied false, so the caller may try again.
    return ::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
#elif defined(Q_OS_WIN)
    // Opened again the way the library opens it: only a refusal counts, not a device that
    // has gone or a path that no longer exists.
    HANDLE handle = CreateFileA(path.constData(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    // This open succeeded, so the earlier failure was not a refusal; the handle is closed at once.
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
#else
    // On other systems a refusal cannot be detected, so every failure counts as worth another
    // attempt.
    Q_UNUSED(path);
    return false;
#endif
}

class HidapiHandle : public HidHandle {
public:
    HidapiHandle(hid_device* dev, const QByteArray& path) : dev_(dev), path_(path) {}
    ~HidapiHandle() override { hid_close(dev_); }

    int write(const QByteArray& report) override
    {
        return hid_write(dev_, reinterpret_cast<const unsigned char*>(report.constData()),
                         size_t(report.size()));
    }

    int read(QByteArray& out, int max_len, int timeout_ms) override
    {
        // out is sized for hidapi to fill, then cut to what arrived. A time-out or an error leaves
        // it empty.
        out.resize(max_len);
        int n = hid_read_timeout(dev_, reinterpret_cast<unsigned char*>(out.data()),
                                 size_t(max_len), timeout_ms == 0 ? -1 : timeout_ms);
        out.resize(n > 0 ? n : 0);
        return n;
    }

    bool gone() override
    {
#ifdef Q_OS_LINUX
        // On Linux a vanished device node is detected without a full enumeration.
        if (!QFile::exists(QFile::decodeName(path_)))
            return true;
#endif
        return !enumerated(path_);
    }

private:
    hid_device* dev_;
    QByteArray path_;
};

}  // namespace

// Paired with hid_exit in the destructor.
HidapiBackend::HidapiBackend()
{
    hid_init();
}

HidapiBackend::~HidapiBackend()
{
    hid_exit();
}

QList<HidDeviceInfo> HidapiBackend::enumerate()
{
    QList<HidDeviceInfo> list;
    hid_device_info* head = hid_enumerate(0, 0);
    for (hid_device_info* d = head; d; d = d->next) {
        HidDeviceInfo info;
        info.path = QByteArray(d->path ? d->path : "");
        info.vendor_id = d->vendor_id;
        info.product_id = d->product_id;
        info.serial_number = from_wide(d->serial_number);
        info.manufacturer_string = from_wide(d->manufacturer_string);
        info.product_string = from_wide(d->product_string);
        info.usage_page = d->usage_page;
        info.usage = d->usage;
        list.append(info);
    }
    hid_free_enumeration(head);
    return list;
}

std::unique_ptr<HidHandle> HidapiBackend::open_path(const QByteArray& path, HidOpenError* error)
{
    hid_device* dev = hid_open_path(path.constData());
    if (!dev) {
        if (error) {
            // hid_error(nullptr) gives the library's last open failure; when it is null, a stock
            // text is used.
            const wchar_t* text = hid_error(nullptr);
            error->text = text ? QString::fromWCharArray(text) : QString("open failed");
            error->denied = access_denied(path);
        }
        return nullptr;
    }
    return std::make_unique<HidapiHandle>(dev, path);
}
