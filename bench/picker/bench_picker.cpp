// Times what a keyboard switch costs the keycode pickers: the catalogue rebuild for a
// large keyboard, then the recreation of the buttons of the keymap editor's picker and
// of the tray (each a full and a basic-only tab set).
//
//   bench_picker [rounds]     (default 20; runs on the offscreen platform unless
//                              QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/big_catalogue.h"
#include "core/keycodes/keycodes.h"
#include "gui/widgets/square_button.h"
#include "gui/widgets/tabbed_keycodes.h"

namespace {

struct Series {
    const char* name;
    std::vector<double> ms;

    void print() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        double sum = 0;
        for (double v : s)
            sum += v;
        std::printf("%-34s min %8.2f  median %8.2f  mean %8.2f  max %8.2f ms\n", name, s.front(),
                    s[s.size() / 2], sum / s.size(), s.back());
    }
};

double elapsed_ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

int count_buttons(const QWidget& w)
{
    return w.findChildren<SquareButton*>().size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const KeyboardKeycodeInfo info = big_keyboard();
    KeyboardKeycodeInfo small;
    small.layers = 4;

    // The two pickers as the program has them: the editor's visible, the tray hidden.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor_picker = new TabbedKeycodes();
    auto* tray = new TabbedKeycodes();
    layout->addWidget(editor_picker);
    layout->addWidget(tray);
    tray->make_tray();
    tray->hide();
    window.resize(1400, 900);
    window.show();
    app.processEvents();

    Series catalogue{"catalogue rebuild", {}};
    Series pickers{"both pickers' buttons", {}};
    Series total{"catalogue + pickers", {}};
    Series deletes{"deleting the replaced buttons", {}};
    Series settle{"layout and paint after a switch", {}};

    for (int r = 0; r < rounds; ++r) {
        // Alternate with a small keyboard so that every round really changes the groups.
        recreate_keyboard_keycodes(small);
        editor_picker->recreate_keycode_buttons();
        tray->recreate_keycode_buttons();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.processEvents();

        QElapsedTimer t;
        t.start();
        recreate_keyboard_keycodes(info);
        const double c = elapsed_ms(t);
        editor_picker->recreate_keycode_buttons();
        tray->recreate_keycode_buttons();
        const double all = elapsed_ms(t);
        catalogue.ms.push_back(c);
        pickers.ms.push_back(all - c);
        total.ms.push_back(all);

        t.restart();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        deletes.ms.push_back(elapsed_ms(t));
        t.restart();
        app.processEvents();
        settle.ms.push_back(elapsed_ms(t));
    }

    std::printf(
        "keyboard: 16 layers, 255 macros, MIDI advanced, all lighting groups, 64 custom "
        "keycodes\n");
    std::printf("catalogue entries: %zu; buttons in the two pickers: %d; rounds: %d\n",
                KEYCODES.size(), count_buttons(*editor_picker) + count_buttons(*tray), rounds);
    catalogue.print();
    pickers.print();
    total.print();
    deletes.print();
    settle.print();
    return 0;
}
