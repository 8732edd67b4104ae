// Windows only: enumerate after the system announces a USB arrival or removal instead
// of polling every second.
#include "core/autorefresh/autorefresh.h"

// windows.h first: dbt.h uses its types without including it.
#include <windows.h>

#include <dbt.h>

namespace {
// {A5DCBF10-6530-11D2-901F-00C04FB951ED}
const GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
// The flag value for all interface classes; with it, notifications are not limited to the filter's
// GUID.
constexpr DWORD KELO_DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;
const wchar_t* const WINDOW_CLASS = L"KELO_DEVICE_DETECTION";

// Written by the window procedure and read by the loop, both on the watcher thread.
thread_local int t_change_count = 0;

// Counts only arrivals and completed removals; every message still goes on to DefWindowProcW.
LRESULT CALLBACK device_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg == WM_DEVICECHANGE &&
        (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE))
        ++t_change_count;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}
}  // namespace

void AutorefreshThreadWin::run()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = device_window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&wc);

    // HWND_MESSAGE gives a message-only window that receives notifications but is never shown.
    HWND hwnd = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);

    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    // Without a window nothing is registered; the loop still runs, but the counter never rises.
    HDEVNOTIFY notify =
        hwnd ? RegisterDeviceNotificationW(
                   hwnd, &filter,
                   DEVICE_NOTIFY_WINDOW_HANDLE | KELO_DEVICE_NOTIFY_ALL_INTERFACE_CLASSES)
             : nullptr;

    // Each round pumps messages and calls pause(10) up to 100 times before checking the counter,
    // so one round's announcements of any number give one enumeration; pause returning false ends
    // the thread.
    while (!stopping()) {
        bool stop = false;
        for (int i = 0; i < 100 && !stop; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            stop = !pause(10);
        }
        if (stop)
            break;
        if (t_change_count > 0) {
            // Reset before enumerating, so changes announced during update_from_thread trigger
            // another round.
            t_change_count = 0;
            update_from_thread();
        }
    }

    if (notify)
        UnregisterDeviceNotification(notify);
    if (hwnd)
        DestroyWindow(hwnd);
    UnregisterClassW(WINDOW_CLASS, instance);
}
