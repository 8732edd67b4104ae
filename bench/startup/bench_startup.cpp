// Start-up against its floor: a bare Qt window (a QMainWindow holding a QTabWidget).
// Each run is a new process that quits at its window's first paint; this program
// starts the bare window and the real one (the main window with the demo keyboard
// loaded, as `KELO_EMULATOR=demo kelo-zq` starts) in turns and times process start to
// first paint, in wall time and in the CPU time of the process (all its threads), which
// holds up on a machine busy with other work. It also reports the widgets alive at first
// paint and, with --rss, the peak resident memory after 5 s of idling.
//
// Under callgrind (`valgrind --tool=callgrind bench_startup --child ours`, or `bare`),
// the profile part named "first paint" counts start-up to the first paint: instruction
// counts that a busy machine does not disturb.
//
//   bench_startup [runs] [--rss]     (default 7 runs of each; uses the platform plugin
//                                     QT_QPA_PLATFORM names, e.g. xcb under Xvfb)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QMap>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/callgrind.h"
#include "core/app/logger.h"
#include "emulator/demo_mode.h"
#include "gui/app_context.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"

namespace {

double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

long peak_rss_kb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Reports the first paint of `window` on standard output, then quits (at once, or after
// 5 s of idling when the peak memory is wanted).
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, bool idle) : window_(window), idle_(idle)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!seen_ && e->type() == QEvent::Paint && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window() == window_) {
            seen_ = true;
            // After this paint has been handled.
            QTimer::singleShot(0, this, [this] {
                // Under callgrind, start-up to the first paint, without the idling
                // and the teardown after it.
                callgrind_end("first paint");
                std::printf("cpu %.3f\n", process_cpu_ms());
                std::printf("painted %d\n", int(QApplication::allWidgets().size()));
                // KELO_BENCH_WIDGETS=1: which widgets exist at first paint, by window
                // page (top-level child chain), on standard error.
                if (qEnvironmentVariableIsSet("KELO_BENCH_WIDGETS")) {
                    QMap<QString, int> by_owner;
                    for (QWidget* w : QApplication::allWidgets()) {
                        QString owner = w->metaObject()->className();
                        for (QWidget* p = w; p; p = p->parentWidget()) {
                            // The editor's page, or the widget holding the editor
                            // until its page is first shown.
                            if (p->layout() && p->layout()->inherits("BasicEditor")) {
                                owner = p->layout()->metaObject()->className();
                                break;
                            }
                            if (p->inherits("TabbedKeycodes")) {
                                owner = "TabbedKeycodes " + p->objectName();
                                break;
                            }
                        }
                        ++by_owner[owner];
                    }
                    for (auto it = by_owner.begin(); it != by_owner.end(); ++it)
                        std::fprintf(stderr, "%6d %s\n", it.value(), qPrintable(it.key()));
                }
                std::fflush(stdout);
                if (!idle_) {
                    QCoreApplication::exit(0);
                    return;
                }
                QTimer::singleShot(5000, this, [] {
                    std::printf("rss %ld\n", peak_rss_kb());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            });
        }
        return false;
    }

private:
    QWidget* window_;
    bool idle_;
    bool seen_ = false;
};

// text: the tab widget holds one page under a Chinese title, so that the window draws
// text. The bare window draws none and so never starts the font system (fontconfig's
// set-up, the first font and its fallback for Chinese), which any window with text
// pays; this one shows how much of the difference that is.
//
// raster: the bare window declining the X11 GL driver stack as the program does (it
// draws with QPainter only); the program against this one is its own work alone.
int run_bare(int argc, char** argv, bool idle, bool text, bool raster)
{
    if (raster)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QMainWindow window;
    auto* tabs = new QTabWidget();
    if (text)
        tabs->addTab(new QWidget(), QStringLiteral("键位映射"));
    window.setCentralWidget(tabs);
    window.resize(1024, 768);
    FirstPaint probe(&window, idle);
    window.show();
    return app.exec();
}

int run_ours(int argc, char** argv, bool idle)
{
    // As main() does, with the demo keyboard.
    qputenv("KELO_EMULATOR", "demo");
    AppContext context(argc, argv);
    init_logger();
    install_emulators_from_env();
    UncaughtHook hook;
    MainWindow window(&context);
    FirstPaint probe(&window, idle);
    window.show();
    return context.app()->exec();
}

struct Child {
    double ms = 0;
    double cpu_ms = 0;
    int widgets = 0;
    long rss_kb = -1;
};

bool run_child(const QString& self, const char* kind, bool idle, Child& out)
{
    QProcess p;
    QStringList args{"--child", kind};
    if (idle)
        args << "--idle";
    QElapsedTimer t;
    t.start();
    p.start(self, args);
    if (!p.waitForStarted(10000))
        return false;
    QByteArray text;
    while (!text.contains("painted") && p.waitForReadyRead(30000))
        text += p.readAllStandardOutput();
    out.ms = t.nsecsElapsed() / 1e6;
    if (!p.waitForFinished(idle ? 30000 : 10000))
        p.kill();
    text += p.readAllStandardOutput();
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("cpu "))
            out.cpu_ms = line.mid(4).toDouble();
        if (line.startsWith("painted "))
            out.widgets = line.mid(8).toInt();
        if (line.startsWith("rss "))
            out.rss_kb = line.mid(4).toLong();
    }
    return text.contains("painted");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const bool idle = argc >= 4 && std::strcmp(argv[3], "--idle") == 0;
        int child_argc = 1;
        const bool text = std::strcmp(argv[2], "text") == 0;
        const bool raster = std::strcmp(argv[2], "raster") == 0;
        if (std::strcmp(argv[2], "bare") == 0 || text || raster)
            return run_bare(child_argc, argv, idle, text, raster);
        return run_ours(child_argc, argv, idle);
    }
    int runs = 7;
    bool rss = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rss") == 0)
            rss = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("platform: %s\n", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                      ? "(default)"
                                      : qgetenv("QT_QPA_PLATFORM").constData());

    std::vector<double> bare, ours, bare_cpu, ours_cpu, text_cpu, raster_cpu;
    Child b, o, t, g;
    for (int r = 0; r < runs; ++r) {
        // In turns, so that a busy machine weighs on all alike.
        if (!run_child(self, "bare", false, b) || !run_child(self, "ours", false, o) ||
            !run_child(self, "text", false, t) || !run_child(self, "raster", false, g)) {
            std::fprintf(stderr, "a child did not paint\n");
            return 1;
        }
        bare.push_back(b.ms);
        ours.push_back(o.ms);
        bare_cpu.push_back(b.cpu_ms);
        ours_cpu.push_back(o.cpu_ms);
        text_cpu.push_back(t.cpu_ms);
        raster_cpu.push_back(g.cpu_ms);
    }
    const double mb = median(bare), mo = median(ours);
    std::printf("process start to first paint, median of %d:\n", runs);
    std::printf("  bare window  %8.1f ms   widgets %5d\n", mb, b.widgets);
    std::printf("  Kelo-ZQ      %8.1f ms   widgets %5d   %.2fx the bare window (goal <= 1.5x)\n",
                mo, o.widgets, mo / mb);
    const double cb = median(bare_cpu), co = median(ours_cpu);
    std::printf("CPU to first paint, median of %d:\n", runs);
    std::printf("  bare window  %8.1f ms\n", cb);
    std::printf("  Kelo-ZQ      %8.1f ms   %.2fx the bare window (goal <= 1.15x)\n", co, co / cb);
    const double ct = median(text_cpu);
    std::printf(
        "  bare window with one Chinese tab title, for reference: %.1f ms, %.2fx the\n"
        "  bare window (the font system's start); Kelo-ZQ is %.2fx this one\n",
        ct, ct / cb, co / ct);
    const double cg = median(raster_cpu);
    std::printf(
        "  bare window without the GL driver stack, for reference: %.1f ms, %.2fx the\n"
        "  bare window; Kelo-ZQ is %.2fx this one (its own work, the fonts included)\n",
        cg, cg / cb, co / cg);
    if (rss) {
        if (!run_child(self, "bare", true, b) || !run_child(self, "ours", true, o)) {
            std::fprintf(stderr, "a child did not paint\n");
            return 1;
        }
        std::printf("peak RSS after 5 s idle: bare %ld KB, Kelo-ZQ %ld KB, %.2fx (goal <= 1.10x)\n",
                    b.rss_kb, o.rss_kb, double(o.rss_kb) / double(b.rss_kb));
    }
    return 0;
}
