// Windows: the watcher wakes when the system announces a device arrival or removal.
#include "core/autorefresh/device_events.h"

#include <windows.h>

#include <dbt.h>

namespace {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}
const GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
// Passed together with DEVICE_NOTIFY_WINDOW_HANDLE, this flag makes the registration report
// arrivals and removals of every device interface class, not only the USB class named in the
// filter.
constexpr DWORD KELO_DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;
// The same name ties CreateWindowExW to the class registered in open and is unregistered again in
// the destructor.
const wchar_t* const WINDOW_CLASS = L"KELO_DEVICE_DETECTION";

// A message-only window of the watcher thread; the thread's event loop dispatches its
// messages.
class WindowsDeviceEvents : public DeviceEventSource {
public:
    // Registers the window class, creates a message-only window, stores this in GWLP_USERDATA for
    // window_proc and then asks for device notifications. It returns false when the window or the
    // registration cannot be made, and the destructor undoes whatever part was set up.
    bool open()
    {
        instance_ = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &WindowsDeviceEvents::window_proc;
        wc.hInstance = instance_;
        wc.lpszClassName = WINDOW_CLASS;
        RegisterClassExW(&wc);
        window_ = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance_, nullptr);
        if (!window_)
            return false;
        // Stored before the notification is registered, so the first WM_DEVICECHANGE already finds
        // the object.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

        DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
        filter.dbcc_size = sizeof(filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
        notify_ = RegisterDeviceNotificationW(
            window_, &filter,
            DEVICE_NOTIFY_WINDOW_HANDLE | KELO_DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
        return notify_ != nullptr;
    }

    // The notification goes first. The user data is cleared before DestroyWindow, so a message
    // delivered while the window is torn down finds no object.
    ~WindowsDeviceEvents() override
    {
        if (notify_)
            UnregisterDeviceNotification(notify_);
        if (window_) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        UnregisterClassW(WINDOW_CLASS, instance_);
    }

private:
    // Static because Windows calls it without an object. Only arrival and remove-complete emit
    // devices_changed, and every message still goes on to DefWindowProcW.
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
    {
        if (msg == WM_DEVICECHANGE &&
            (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE)) {
            auto* self =
                reinterpret_cast<WindowsDeviceEvents*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            // Null before open stores the pointer and after the destructor clears it.
            if (self)
                emit self->devices_changed();
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    HDEVNOTIFY notify_ = nullptr;
};

}  // namespace

// A failed open returns null, and destroying the unique_ptr releases the partly created window and
// class.
std::unique_ptr<DeviceEventSource> system_device_events()
{
    auto events = std::make_unique<WindowsDeviceEvents>();
    if (!events->open())
        return nullptr;
    return events;
}
