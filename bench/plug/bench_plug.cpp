// Plug and unplug latency as the window shows it: from the moment a keyboard arrives on
// (or leaves) the bus to the end of the window's first paint that shows the change. The
// path is the running program's: the device watcher's thread hears of the change (as it
// hears the system's device events), gathers the burst, lists the devices, and the
// window opens, loads and draws the keyboard. The system's own delay in announcing a
// device (the kernel and udev, a few ms) is not part of it.
//
// The keyboard is the largest keyboard of bench_load, so the load is the slowest there
// is. Run it under Xvfb with QT_QPA_PLATFORM=xcb to see what a real window gets.
//
//   bench_plug [rounds]    (default 10; offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/support/largest_keyboard.h"
#include "bench/support/settle.h"
#include "core/autorefresh/autorefresh.h"
#include "core/autorefresh/device_events.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulator_backend.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits, in a running event loop, for the window to report the bus as `wanted` (a
// keyboard selected or none), then for the end of the window's next paint.
class ChangeProbe : public QObject {
public:
    explicit ChangeProbe(MainWindow* window) : window_(window)
    {
        qApp->installEventFilter(this);
        // Connected after the window's own handler: runs once the window has handled
        // the report (opened, loaded and rebuilt for a new keyboard).
        connect(window->autorefresh, &Autorefresh::devices_updated, this,
                [this](const KeloDeviceList& devices, bool) {
                    if (!clock_.isValid() || reported_ms_ >= 0)
                        return;
                    const bool has = !devices.isEmpty() && window_->autorefresh->current_device;
                    if (has == wanted_)
                        reported_ms_ = clock_.nsecsElapsed() / 1e6;
                });
    }

    // Runs `change`, then the event loop until the change has been painted (or 5 s).
    bool measure(bool wanted, const std::function<void()>& change, double& reported_ms,
                 double& painted_ms)
    {
        wanted_ = wanted;
        reported_ms_ = painted_ms_ = -1;
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, &loop, [this, &change] {
            clock_.start();
            change();
        });
        loop.exec();
        loop_ = nullptr;
        clock_.invalidate();
        reported_ms = reported_ms_;
        painted_ms = painted_ms_;
        return painted_ms_ >= 0;
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !o->isWidgetType() || reported_ms_ < 0 ||
            painted_ms_ >= 0 || waiting_ || static_cast<QWidget*>(o)->window() != window_)
            return false;
        // The pass ends when the loop has control again.
        waiting_ = true;
        QTimer::singleShot(0, this, [this] {
            waiting_ = false;
            painted_ms_ = clock_.nsecsElapsed() / 1e6;
            if (loop_)
                loop_->quit();
        });
        return false;
    }

private:
    MainWindow* window_;
    QElapsedTimer clock_;
    QEventLoop* loop_ = nullptr;
    bool wanted_ = true;
    bool waiting_ = false;
    double reported_ms_ = -1, painted_ms_ = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KeloApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QmkSettings::initialize_from(settings_definition());
    EmulatorBackend backend;
    set_hid_backend(&backend);
    set_hid_sleep([](int) {});
    // A system that announces nothing itself: the bus tells the watcher of each plug and
    // unplug, as the system's device events would, and the watcher does not poll.
    AutorefreshThread::set_event_source_factory(
        [] { return std::make_unique<DeviceEventSource>(); });
    EmulatedKeyboard* keyboard = backend.add_keyboard(largest_keyboard(), false);

    MainWindow window(nullptr, nullptr, true);
    window.resize(1024, 768);
    window.show();
    settle(3);
    ChangeProbe probe(&window);

    std::vector<double> plug_reported, plug_painted, unplug_reported, unplug_painted;
    for (int r = 0; r < rounds; ++r) {
        double reported = 0, painted = 0;
        if (!probe.measure(
                true, [&] { backend.plug(keyboard); }, reported, painted)) {
            std::fprintf(stderr, "the plugged keyboard was not shown within 5 s\n");
            return 1;
        }
        plug_reported.push_back(reported);
        plug_painted.push_back(painted);
        if (!probe.measure(
                false, [&] { backend.unplug(keyboard); }, reported, painted)) {
            std::fprintf(stderr, "the unplugged keyboard was still shown after 5 s\n");
            return 1;
        }
        unplug_reported.push_back(reported);
        unplug_painted.push_back(painted);
    }
    std::printf("%d rounds, largest keyboard (platform %s), watcher gathering %d ms:\n", rounds,
                qPrintable(QGuiApplication::platformName()), AutorefreshThread::SETTLE_MS);
    std::printf("plug to the window's report               median %8.2f ms\n",
                median(plug_reported));
    std::printf(
        "plug to the end of its first paint         median %8.2f ms  worst %8.2f ms"
        "  (goal <= 200 ms)\n",
        median(plug_painted), *std::max_element(plug_painted.begin(), plug_painted.end()));
    std::printf("unplug to the window's report             median %8.2f ms\n",
                median(unplug_reported));
    std::printf(
        "unplug to the end of its first paint       median %8.2f ms  worst %8.2f ms"
        "  (goal <= 200 ms)\n",
        median(unplug_painted), *std::max_element(unplug_painted.begin(), unplug_painted.end()));
    set_hid_backend(nullptr);
    return 0;
}
