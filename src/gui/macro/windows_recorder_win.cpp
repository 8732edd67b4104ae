/*
 * Records keys through a low-level keyboard hook for the whole process while a frameless stop
 * window stays on top. The hook procedure is a plain function, so the hook handle and the
 * recording object live in two globals: start() sets them, and stop() or the destructor clears
 * them, which means one recorder records at a time. Each key down or up is named inside the hook
 * and queued to the interface thread. There on_key_event() passes it to report() while recording
 * is on.
 */
#include "gui/macro/windows_recorder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <windows.h>

namespace {

HHOOK g_hook = nullptr;
WindowsRecorder* g_recorder = nullptr;

// The key's name from its scan code: the system's name lookup with no modifier state,
// in lower case ("a", "1", "enter", "page up", "right shift").
QString key_name(const KBDLLHOOKSTRUCT& info)
{
    // The scan code goes in bits 16 to 23 and the extended flag in bit 24, as GetKeyNameTextW
    // reads its argument.
    LONG lparam = LONG(info.scanCode) << 16;
    if (info.flags & LLKHF_EXTENDED)
        lparam |= 1 << 24;
    wchar_t buffer[64] = {};
    const int n = GetKeyNameTextW(lparam, buffer, 64);
    // n is the number of characters copied, and zero means the system has no name for the key.
    if (n <= 0)
        return QStringLiteral("unknown");
    return QString::fromWCharArray(buffer, n).toLower();
}

LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam)
{
    // Codes other than HC_ACTION are passed on without being looked at.
    if (code == HC_ACTION && g_recorder) {
        const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        const bool down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
        const bool up = wparam == WM_KEYUP || wparam == WM_SYSKEYUP;
        if (down || up) {
            const QString name = key_name(info);
            // The hook may run outside the interface thread: only hand the event on.
            QMetaObject::invokeMethod(
                g_recorder,
                [down, name] {
                    // The check runs again at delivery because stop() may have cleared the pointer
                    // after the event was queued.
                    if (g_recorder)
                        g_recorder->on_key_event(down, name);
                },
                Qt::QueuedConnection);
        }
    }
    // Every event is passed on, so recording never keeps keys from other applications.
    return CallNextHookEx(g_hook, code, wparam, lparam);
}

}  // namespace

WindowsRecorder::WindowsRecorder(QWidget* parent) : KeystrokeRecorder(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    btn_stop = new QPushButton(QCoreApplication::translate("MacroRecorder", "停止录制"));
    btn_stop->setObjectName("recorder_stop");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(btn_stop);
    connect(btn_stop, &QPushButton::clicked, this, &WindowsRecorder::stop);
}

WindowsRecorder::~WindowsRecorder()
{
    if (g_hook) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
    // The global pointer is cleared only when it still names this object.
    if (g_recorder == this)
        g_recorder = nullptr;
}

void WindowsRecorder::start()
{
    if (recording_)
        return;
    error_.clear();
    show_at_top_centre();
    g_recorder = this;
    g_hook = SetWindowsHookExW(WH_KEYBOARD_LL, hook_proc, GetModuleHandleW(nullptr), 0);
    // This is set before the hook check so that the stop() below, which returns early when nothing
    // is recording, still hides the window and emits stopped().
    recording_ = true;
    if (!g_hook) {
        error_ = QCoreApplication::translate("MacroRecorder", "无法安装键盘钩子, 录制已取消。");
        stop();
    }
}

void WindowsRecorder::stop()
{
    if (!recording_)
        return;
    recording_ = false;
    if (g_hook) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
    g_recorder = nullptr;
    hide();
    emit stopped();
}

void WindowsRecorder::on_key_event(bool down, const QString& name)
{
    // Queued events that arrive after stop() are dropped here.
    if (recording_)
        report(down, name);
}
