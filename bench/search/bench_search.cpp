// Times one keystroke in the keycode picker's search field on the largest catalogue:
// the key event, the search, the hit buttons and the layout and paint that follow,
// all on the interface thread. The field has the focus first, as a click or Ctrl+F gives
// it. The floor is one frame at 60 Hz (16 ms): a keystroke must not take longer. Each
// keystroke is timed on the wall clock and in the interface thread's CPU time; the CPU
// figures hold up on a machine busy with other work.
//
// Under `valgrind --tool=callgrind --collect-atstart=no` each keystroke but Escape is one
// profile part, named by the field's text.
//
//   bench_search [rounds]     (default 10; offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/big_catalogue.h"
#include "bench/support/callgrind.h"
#include "bench/support/settle.h"
#include "gui/widgets/keycode_search_results.h"
#include "gui/widgets/tabbed_keycodes.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60;

// What users type, a character at a time; each word starts from an empty field.
const char* const WORDS[] = {"kc_volu", "音量", "LT(", "0x7C", "ctrl", "rgb", "macro", "a"};

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

void press(QWidget* field, const QString& text, int key = 0)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &event);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    recreate_keyboard_keycodes(big_keyboard());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* picker = new TabbedKeycodes();
    layout->addWidget(picker);
    window.resize(1024, 500);
    window.show();
    settle();
    QLineEdit* field = picker->search_field();
    // A user clicks into the field (or presses Ctrl+F) before typing.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::MouseFocusReason);
    settle();

    std::vector<double> strokes, cpu;
    double worst = 0, worst_cpu = 0;
    QString worst_text, worst_cpu_text;
    int most_hits = 0;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        for (const char* word : WORDS) {
            for (const QChar c : QString::fromUtf8(word)) {
                t.start();
                const double c0 = thread_cpu_ms();
                callgrind_begin();
                press(field, QString(c));
                settle();
                callgrind_end(qPrintable(field->text()));
                const double ms = t.nsecsElapsed() / 1e6;
                const double cpu_ms = thread_cpu_ms() - c0;
                strokes.push_back(ms);
                cpu.push_back(cpu_ms);
                if (ms > worst) {
                    worst = ms;
                    worst_text = field->text();
                }
                if (cpu_ms > worst_cpu) {
                    worst_cpu = cpu_ms;
                    worst_cpu_text = field->text();
                }
                most_hits = std::max(most_hits, picker->search_results()->hit_count());
            }
            // Escape: back to the tabs.
            t.start();
            const double c0 = thread_cpu_ms();
            press(field, QString(), Qt::Key_Escape);
            settle();
            strokes.push_back(t.nsecsElapsed() / 1e6);
            cpu.push_back(thread_cpu_ms() - c0);
        }
    }

    std::sort(strokes.begin(), strokes.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = strokes[strokes.size() / 2];
    const double p95 = strokes[strokes.size() * 95 / 100];
    std::printf("catalogue entries: %zu; most hits for one text: %d; keystrokes: %zu\n",
                KEYCODES.size(), most_hits, strokes.size());
    std::printf("floor: one frame                  %8.2f ms\n", FRAME_MS);
    std::printf("keystroke, median                 %8.2f ms  (%.2fx the frame)\n", median,
                median / FRAME_MS);
    std::printf("keystroke, 95th percentile        %8.2f ms  (%.2fx the frame)\n", p95,
                p95 / FRAME_MS);
    std::printf("keystroke, worst (\"%s\")  %8.2f ms  (%.2fx the frame, goal <= 1x)\n",
                qPrintable(worst_text), worst, worst / FRAME_MS);
    std::printf("keystroke CPU, median             %8.2f ms\n", cpu[cpu.size() / 2]);
    std::printf("keystroke CPU, 95th percentile    %8.2f ms\n", cpu[cpu.size() * 95 / 100]);
    std::printf("keystroke CPU, worst (\"%s\")  %8.2f ms  (goal <= 8 ms)\n",
                qPrintable(worst_cpu_text), worst_cpu);
    return 0;
}
