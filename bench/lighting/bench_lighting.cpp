// Drags lighting sliders of the lighting tab against an emulated keyboard that answers
// every request late, and reports the interface thread's time per slider step and the
// requests one drag of 100 steps sends. Two paces: the user's steps come one at a time
// (the keyboard keeps up), or all 100 are already waiting when the interface gets to
// them (the keyboard was too slow to keep up).
//
//   bench_lighting [reply_delay_ms]   (default 2; offscreen unless QT_QPA_PLATFORM says
//                                      otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "emulator/demo_keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/editor/rgb_configurator.h"

namespace {

// Each drag ends STEPS values below where it starts, so the slider needs at least STEPS values
// under its starting value; otherwise drag prints where it really ended.
constexpr int STEPS = 100;

// Mouse positions that drag a slider's handle by whole values, the way QSlider maps
// pixels to values.
class SliderDrag {
public:
    // Builds a style option that mirrors the slider's current state and asks the slider's own
    // style for the handle and groove rectangles. The geometry is read once here, so the slider
    // must already have its final width; drag builds this only after setFixedWidth and settle.
    explicit SliderDrag(QSlider* slider) : slider_(slider)
    {
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        opt.singleStep = slider->singleStep();
        opt.pageStep = slider->pageStep();
        opt.upsideDown = false;
        opt.subControls = QStyle::SC_All;
        QStyle* style = slider->style();
        handle_ = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        const QRect groove =
            style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
        min_px_ = groove.x();
        // The pixels the handle's left edge can travel. For example, a groove from x 0 to 439 with
        // a 20-pixel handle gives 439 - 20 + 1 - 0 = 420.
        span_ = groove.right() - handle_.width() + 1 - min_px_;
        // The press lands on the handle's centre, so every move point keeps the same distance from
        // the handle's left edge, and that edge lands on the pixel for the wanted value.
        offset_ = handle_.center().x() - handle_.x();
    }

    // Pressing on the handle itself grabs it for dragging rather than paging the slider.
    QPoint press_point() const { return handle_.center(); }
    QPoint point_for(int value) const
    {
        // sliderPositionFromValue maps the value linearly onto 0..span_; adding the groove start
        // and the handle's centre offset turns that into a mouse x, while y stays at the handle's
        // centre.
        const int x =
            QStyle::sliderPositionFromValue(slider_->minimum(), slider_->maximum(), value, span_) +
            min_px_ + offset_;
        return {x, handle_.center().y()};
    }

private:
    QSlider* slider_;
    QRect handle_;
    int min_px_ = 0;
    int span_ = 0;
    int offset_ = 0;
};

// The caller owns the returned event. Press and move carry the left button as held and release
// carries none; moves name no triggering button, while press and release name the left one.
QMouseEvent* mouse(QEvent::Type type, const QPoint& p)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return new QMouseEvent(type, p, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                           buttons, Qt::NoModifier);
}

// Three rounds of processEvents, so events posted while earlier ones were handled also get their
// turn before timing stops.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Result {
    std::vector<double> step_ms;  // interface time per step (paced) or per drag (burst)
    int writes = 0;
    int reads = 0;
    // Stays -1 until drag reads the emulated keyboard's value after the release.
    int last_sent = -1;
};

// Counts log entries from index from onwards whose first byte is first. drag passes the log's size
// from before the press, so only that drag's traffic counts.
int count_with(const EmulatorBackend& bus, int from, char first)
{
    int n = 0;
    const QList<EmulatorLogEntry> log = bus.log();
    for (int i = from; i < log.size(); ++i)
        n += log[i].bytes.at(0) == first ? 1 : 0;
    return n;
}

// One drag of STEPS steps from the slider's value downwards.
Result drag(QSlider* slider, EmulatorBackend& bus, bool burst, EmulatedKeyboard* emu,
            int (*keyboard_value)(EmulatedKeyboard*))
{
    Result r;
    // Wide enough that every value has pixels of its own, so each move is one step.
    slider->setFixedWidth(4 * (slider->maximum() - slider->minimum()) + 40);
    settle();
    SliderDrag geometry(slider);
    const int start = slider->value();
    // Log size before the press: the counts below cover only this drag.
    const int from = bus.log().size();
    std::unique_ptr<QMouseEvent> press(mouse(QEvent::MouseButtonPress, geometry.press_point()));
    QApplication::sendEvent(slider, press.get());
    QElapsedTimer t;
    // Burst pace: every move is posted before any is handled, and one settle delivers them, so
    // step_ms gets a single entry for the whole drag.
    if (burst) {
        for (int i = 1; i <= STEPS; ++i)
            QCoreApplication::postEvent(slider,
                                        mouse(QEvent::MouseMove, geometry.point_for(start - i)));
        t.start();
        settle();
        r.step_ms.push_back(t.nsecsElapsed() / 1e6);
    } else {
        // Paced: each move is delivered synchronously and settled on its own, giving STEPS timed
        // entries.
        for (int i = 1; i <= STEPS; ++i) {
            std::unique_ptr<QMouseEvent> move(
                mouse(QEvent::MouseMove, geometry.point_for(start - i)));
            t.start();
            QApplication::sendEvent(slider, move.get());
            settle();
            r.step_ms.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    // The release goes to the final point, and the counts are taken after its settle, so requests
    // caused by the release are included.
    std::unique_ptr<QMouseEvent> release(
        mouse(QEvent::MouseButtonRelease, geometry.point_for(start - STEPS)));
    QApplication::sendEvent(slider, release.get());
    settle();
    r.writes = count_with(bus, from, 0x07);
    r.reads = count_with(bus, from, 0x08);
    // Reads the value the emulated keyboard holds, which shows whether the last step reached it.
    r.last_sent = keyboard_value(emu);
    if (slider->value() != start - STEPS)
        std::printf("  (the drag ended on %d, not %d)\n", slider->value(), start - STEPS);
    return r;
}

void report(const char* name, const Result& r, bool burst, int target)
{
    std::vector<double> s = r.step_ms;
    std::sort(s.begin(), s.end());
    double sum = 0;
    for (double v : s)
        sum += v;
    // A burst run has one entry, so front() is the whole drag. Paced runs take s[size / 2], which
    // for 100 entries is the 51st smallest.
    if (burst)
        std::printf("%-44s whole drag %7.2f ms", name, s.front());
    else
        std::printf("%-44s per step median %6.2f  mean %6.2f  max %6.2f ms", name, s[s.size() / 2],
                    sum / s.size(), s.back());
    std::printf("  | %3d writes %4d reads | keyboard ends on %d (drag target %d)\n", r.writes,
                r.reads, r.last_sent, target);
}

// bus is declared before device and host, so it outlives them. The destructor body clears the
// global backend before any member is destroyed.
struct Board {
    EmulatorBackend bus;
    EmulatedKeyboard* emu = nullptr;
    std::shared_ptr<KeloDevice> device;
    QWidget host;
    RGBConfigurator* tab = nullptr;

    // The backend is installed before the keyboard is added and the devices are listed, so the
    // lookup finds the emulated keyboard. The reply delay is set last, so the initial load runs at
    // full speed and only the drags meet a late keyboard.
    explicit Board(const EmulatedKeyboardConfig& config, int delay_ms)
    {
        set_hid_backend(&bus);
        emu = bus.add_keyboard(config);
        device = find_kelo_devices(nlohmann::json(), true).value(0);
        device->open();
        tab = new RGBConfigurator();
        // The configurator is a layout that host takes over, which is why tab is a raw pointer.
        host.setLayout(tab);
        host.resize(900, 700);
        host.show();
        tab->rebuild(device);
        settle();
        emu->set_reply_delay_ms(delay_ms);
    }
    ~Board() { set_hid_backend(nullptr); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int delay = argc > 1 ? std::max(0, atoi(argv[1])) : 2;
    // Any sleep the HID layer asks for returns at once.
    set_hid_sleep([](int) {});
    std::printf("reply delay %d ms, %d steps per drag\n", delay, STEPS);

    {
        Board demo(demo_keyboard_config(), delay);
        QSlider* slider = demo.host.findChild<QSlider*>("kelorgb_brightness");
        // The third component of the keyboard's rgb_hsv, which the brightness slider drives.
        auto value = [](EmulatedKeyboard* e) { return int(e->lighting().rgb_hsv[2]); };
        for (bool burst : {false, true}) {
            // Both paces start from the top, so each drag target is the maximum minus STEPS.
            slider->setValue(slider->maximum());
            settle();
            const int target = slider->value() - STEPS;
            Result r = drag(slider, demo.bus, burst, demo.emu, value);
            report(burst ? "KeloRGB brightness, steps queued" : "KeloRGB brightness, paced", r,
                   burst, target);
        }
    }
    {
        // The demo definition, switched to rgblight lighting and without its kelo entry, so that
        // the tab shows the rgblight sliders instead.
        nlohmann::json def = nlohmann::json::parse(DEMO_DEFINITION_JSON);
        def["lighting"] = "qmk_backlight_rgblight";
        def.erase("kelo");
        Board rgblight(design_keyboard_config(def, "bench"), delay);
        QSlider* slider = rgblight.host.findChild<QSlider*>("rgblight_brightness");
        auto value = [](EmulatedKeyboard* e) { return int(e->lighting().rgblight_brightness); };
        for (bool burst : {false, true}) {
            slider->setValue(slider->maximum());
            settle();
            const int target = slider->value() - STEPS;
            Result r = drag(slider, rgblight.bus, burst, rgblight.emu, value);
            report(burst ? "rgblight brightness (re-reads), steps queued"
                         : "rgblight brightness (re-reads), paced",
                   r, burst, target);
        }
    }
    return 0;
}
