// Times the interface side of a device switch in the main window: every editor's
// rebuild (with the catalogue and both pickers), the tab refresh, then layout and
// paint, switching between the demo keyboard and the largest keyboard of bench_load.
// Opening and loading the keyboard is left out (bench_load measures it). The floor is
// what any switch pays at least: one repaint of the window as it stands.
//
// With --window the switch goes through the device list of a running window, as a user
// makes it: the selection (opening and loading included), the rebuild and the tabs, then
// every paint the window gets until it has been quiet for 300 ms. It reports the paint
// passes (the goal is one) and the interface thread's CPU time to the end of the first.
// Run it under Xvfb with QT_QPA_PLATFORM=xcb to see what a real window gets. Under
// `valgrind --tool=callgrind --collect-atstart=no` each switch to the largest keyboard,
// from the selection to the end of its first paint, is one profile part.
//
//   bench_switch [rounds] [--window]    (default 10; offscreen unless QT_QPA_PLATFORM says
//                                        otherwise)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/callgrind.h"
#include "bench/support/largest_keyboard.h"
#include "bench/support/settle.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/editor/basic_editor.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Every paint of a widget in one window. Paints delivered without a return to the event
// loop in between belong to one pass (one backing-store flush paints them in a row).
class PaintLog : public QObject {
public:
    struct Pass {
        double start_ms = 0, end_ms = 0, cpu_end_ms = 0;
        int widgets = 0;
        qint64 area = 0;
        QStringList largest;  // the widgets with the largest painted area, by class name
        qint64 largest_area = 0;
    };

    explicit PaintLog(QWidget* window) : window_(window) { qApp->installEventFilter(this); }

    void begin()
    {
        passes.clear();
        open_ = false;
        clock_.start();
    }
    double now_ms() const { return clock_.nsecsElapsed() / 1e6; }
    double last_paint_ms() const { return passes.empty() ? 0 : passes.back().end_ms; }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->window() != window_)
            return false;
        // KELO_BENCH_TRACE=1: what the window's widgets get between the paint passes, on
        // standard error, to find what causes a pass.
        static const bool trace = qEnvironmentVariableIsSet("KELO_BENCH_TRACE");
        if (trace && clock_.isValid() && !open_) {
            const QEvent::Type t = e->type();
            if (t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide ||
                t == QEvent::LayoutRequest || t == QEvent::UpdateRequest || t == QEvent::Move ||
                t == QEvent::Timer || t == QEvent::MetaCall || t == QEvent::Expose ||
                t == QEvent::Polish || t == QEvent::FontChange || t == QEvent::StyleChange) {
                QString size;
                if (t == QEvent::Resize)
                    size = QString(" %1x%2")
                               .arg(static_cast<QResizeEvent*>(e)->size().width())
                               .arg(static_cast<QResizeEvent*>(e)->size().height());
                std::fprintf(stderr, "%8.2f ms  event %d on %s '%s'%s\n", now_ms(), int(t),
                             w->metaObject()->className(), qPrintable(w->objectName()),
                             qPrintable(size));
            }
        }
        if (e->type() != QEvent::Paint)
            return false;
        if (!open_) {
            if (trace)
                std::fprintf(stderr, "%8.2f ms  --- pass %zu\n", now_ms(), passes.size() + 1);
            open_ = true;
            passes.push_back(Pass{now_ms(), 0, 0, 0, 0});
            // Runs once the loop has control again: the pass is over.
            QTimer::singleShot(0, this, [this] {
                open_ = false;
                passes.back().end_ms = now_ms();
                passes.back().cpu_end_ms = thread_cpu_ms();
                if (counting) {
                    counting = false;
                    callgrind_end("switch to the largest keyboard");
                }
            });
        }
        Pass& p = passes.back();
        if (trace && passes.size() > 1)
            std::fprintf(stderr, "          painted %s '%s'\n", w->metaObject()->className(),
                         qPrintable(w->objectName()));
        const QRect r = static_cast<QPaintEvent*>(e)->rect();
        const qint64 area = qint64(r.width()) * r.height();
        p.area += area;
        ++p.widgets;
        if (area > p.largest_area) {
            p.largest_area = area;
            p.largest = QStringList{QString("%1 %2x%3")
                                        .arg(w->metaObject()->className())
                                        .arg(r.width())
                                        .arg(r.height())};
        }
        return false;
    }

    std::vector<Pass> passes;
    // Under callgrind: counting instructions until the end of the next pass.
    bool counting = false;

private:
    QWidget* window_;
    QElapsedTimer clock_;
    bool open_ = false;
};

// Picks `index` in the window's device list and runs the event loop until no paint came
// for 300 ms.
void switch_through_list(MainWindow& window, PaintLog& log, int index, double& cpu_start,
                         bool count)
{
    QEventLoop loop;
    double started = 0;
    QTimer quiet;
    quiet.setInterval(50);
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
        if (log.now_ms() - std::max(log.last_paint_ms(), started) > 300)
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        log.begin();
        cpu_start = thread_cpu_ms();
        if (count) {
            log.counting = true;
            callgrind_begin();
        }
        window.combobox_devices->setCurrentIndex(index);
        started = log.now_ms();
        quiet.start();
    });
    loop.exec();
}

int run_window(MainWindow& window, int largest, int demo, int rounds)
{
    PaintLog log(&window);
    // Opening and loading alone, for reference: part of what the user waits for.
    std::vector<double> load;
    for (int r = 0; r < rounds; ++r) {
        const double c = thread_cpu_ms();
        window.autorefresh->select_device(largest);
        load.push_back(thread_cpu_ms() - c);
    }
    // The editors' device was closed above: open the demo again.
    window.combobox_devices->setCurrentIndex(demo);
    window.on_device_selected();
    settle(3);

    std::vector<double> first_cpu, first_wall, settled_wall;
    std::vector<int> passes;
    for (int r = 0; r < rounds; ++r) {
        for (int target : {largest, demo}) {
            double cpu_start = 0;
            switch_through_list(window, log, target, cpu_start, target == largest);
            if (target != largest || log.passes.empty())
                continue;
            first_cpu.push_back(log.passes.front().cpu_end_ms - cpu_start);
            first_wall.push_back(log.passes.front().end_ms);
            settled_wall.push_back(log.passes.back().end_ms);
            passes.push_back(int(log.passes.size()));
            if (r == 0) {
                std::printf("paint passes of the first switch to the largest keyboard:\n");
                for (const PaintLog::Pass& p : log.passes)
                    std::printf("  %8.2f .. %8.2f ms  %4d widgets  %9lld px  largest %s\n",
                                p.start_ms, p.end_ms, p.widgets, static_cast<long long>(p.area),
                                qPrintable(p.largest.join(' ')));
            }
        }
    }
    if (passes.empty()) {
        std::fprintf(stderr, "no paint came after a switch\n");
        return 1;
    }
    std::printf("through the device list, %d rounds (platform %s):\n", rounds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("paint passes per switch to the largest   median %8d     (goal 1)\n",
                int(median(std::vector<double>(passes.begin(), passes.end()))));
    std::printf("open and load alone, CPU                 median %8.2f ms\n", median(load));
    std::printf("selection to end of first paint, CPU     median %8.2f ms\n", median(first_cpu));
    std::printf("  the same less opening and loading      median %8.2f ms  (goal <= 20 ms)\n",
                median(first_cpu) - median(load));
    std::printf("selection to end of first paint, wall    median %8.2f ms\n", median(first_wall));
    std::printf("selection to last paint, wall            median %8.2f ms\n", median(settled_wall));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's application object: it decides when a window paints.
    KeloApplication app(argc, argv);
    int rounds = 10;
    bool through_window = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            through_window = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }

    QmkSettings::initialize_from(settings_definition());
    EmulatorBackend backend;
    set_hid_backend(&backend);
    set_hid_sleep([](int) {});
    backend.add_keyboard(demo_keyboard_config());
    backend.add_keyboard(largest_keyboard());

    MainWindow window(nullptr, nullptr, false);
    window.resize(1024, 768);
    window.show();
    settle(3);
    const int count = window.combobox_devices->count();
    if (count < 2) {
        std::fprintf(stderr, "expected two emulated keyboards, found %d\n", count);
        return 1;
    }
    int largest = -1;
    for (int i = 0; i < count && largest < 0; ++i) {
        window.autorefresh->select_device(i);
        auto* kb = dynamic_cast<KeloKeyboard*>(window.autorefresh->current_device.get());
        if (kb && kb->keyboard && kb->keyboard->layers == LAYERS)
            largest = i;
    }
    if (largest < 0) {
        std::fprintf(stderr, "the largest keyboard did not load\n");
        return 1;
    }
    const int demo = largest == 0 ? 1 : 0;
    if (through_window) {
        const int result = run_window(window, largest, demo, rounds);
        set_hid_backend(nullptr);
        return result;
    }

    std::vector<double> to_largest, to_demo, floor;
    // Widgets alive after each round: flat when a switch leaves nothing behind.
    std::vector<int> alive;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        for (int target : {largest, demo}) {
            // Opening and loading: not the interface's time.
            window.autorefresh->select_device(target);
            t.start();
            window.rebuild();
            window.refresh_tabs();
            settle(3);
            (target == largest ? to_largest : to_demo).push_back(t.nsecsElapsed() / 1e6);

            t.start();
            window.update();
            for (QWidget* w : window.findChildren<QWidget*>())
                if (w->isVisible())
                    w->update();
            settle(3);
            floor.push_back(t.nsecsElapsed() / 1e6);
        }
        alive.push_back(int(QApplication::allWidgets().size()));
    }

    // Where a switch to the largest keyboard goes: each editor's rebuild alone, then the
    // tab refresh with layout and paint.
    window.autorefresh->select_device(largest);
    std::printf("one switch to the largest keyboard, step by step:\n");
    for (BasicEditor* editor : window.rebuild_order()) {
        t.start();
        editor->rebuild(window.autorefresh->current_device);
        std::printf("  %-28s %8.2f ms\n", editor->metaObject()->className(),
                    t.nsecsElapsed() / 1e6);
    }
    t.start();
    window.refresh_tabs();
    settle(3);
    std::printf("  %-28s %8.2f ms\n", "tabs, layout and paint", t.nsecsElapsed() / 1e6);

    const double fl = median(floor);
    std::printf("tabs for the largest keyboard: %d; widgets alive: %d; rounds: %d\n",
                window.tabs->count(), int(QApplication::allWidgets().size()), rounds);
    std::printf("widgets alive after each round:");
    for (int n : alive)
        std::printf(" %d", n);
    std::printf("\n");
    std::printf("floor: repaint of the whole window      median %8.2f ms\n", fl);
    std::printf(
        "switch to the largest keyboard          median %8.2f ms  (%.1fx floor, goal "
        "<= 50 ms)\n",
        median(to_largest), median(to_largest) / fl);
    std::printf("switch to the demo keyboard             median %8.2f ms  (%.1fx floor)\n",
                median(to_demo), median(to_demo) / fl);
    set_hid_backend(nullptr);
    return 0;
}
