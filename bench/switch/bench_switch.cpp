// Times the interface side of a device switch in the main window: every editor's
// rebuild (with the catalogue and both pickers), the tab refresh, then layout and
// paint, switching between the demo keyboard and the largest keyboard of bench_load.
// Opening and loading the keyboard is left out (bench_load measures it). The floor is
// what any switch pays at least: one repaint of the window as it stands.
//
//   bench_switch [rounds]     (default 10; offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/largest_keyboard.h"
#include "bench/support/settle.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/editor/basic_editor.h"
#include "gui/main_window.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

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
