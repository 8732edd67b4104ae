/*
 * Supplies what every lighting facility shares: rows appended to the tab's grid, controls whose
 * actions reach only the live keyboard object, and colour and effect helpers. set_device drops
 * pending slider values, records the device, and shows or hides the rows according to valid().
 * Sliders pass their values through a SliderSender, which flush_pending and set_device drive;
 * check boxes act directly on toggle. The free functions convert between stored HSV and QColor and
 * fill effect combo boxes.
 */
#include "gui/lighting/basic_handler.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/dialogs/dialogs.h"
#include "gui/lighting/slider_sender.h"
#include "gui/widgets/clickable_label.h"

namespace {

// A lighting slider with a label beside it that shows its value, also when the value is
// set with the slider's signals blocked (as every refresh does).
class ValueSlider : public QSlider {
public:
    ValueSlider() : QSlider(Qt::Horizontal), value_label(new QLabel())
    {
        setRange(0, 255);
        // One pixel per step: every value can be set with the mouse.
        setMinimumWidth(256 + style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this));
        // The value label stays wide enough for three digits, so the row does not shift as the
        // value moves between 9 and 255.
        value_label->setMinimumWidth(value_label->fontMetrics().horizontalAdvance("888"));
        value_label->setNum(value());
    }

    QLabel* value_label;

protected:
    void sliderChange(SliderChange change) override
    {
        QSlider::sliderChange(change);
        // Only value changes update the label; range or orientation changes leave it as it is.
        if (change == SliderValueChange)
            value_label->setNum(value());
    }
};

}  // namespace

BasicHandler::BasicHandler(QGridLayout* container) : container(container) {}

BasicHandler::~BasicHandler() = default;

void BasicHandler::set_device(std::shared_ptr<KeloDevice> dev)
{
    for (SliderSender* s : senders_)
        s->drop();
    device = std::move(dev);
    // valid() reads through device_keyboard(), so it must see the new device, which is why the
    // assignment comes first.
    if (valid()) {
        keyboard = device_keyboard();
        show();
    } else {
        keyboard = nullptr;
        hide();
    }
}

void BasicHandler::show()
{
    for (QWidget* w : widgets)
        w->show();
}

void BasicHandler::hide()
{
    for (QWidget* w : widgets)
        w->hide();
}

void BasicHandler::block_signals()
{
    for (QWidget* w : widgets)
        w->blockSignals(true);
}

void BasicHandler::unblock_signals()
{
    for (QWidget* w : widgets)
        w->blockSignals(false);
}

void BasicHandler::flush_pending()
{
    for (SliderSender* s : senders_)
        s->flush();
}

Keyboard* BasicHandler::device_keyboard() const
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    // A null device, or one that is not a KeloKeyboard, yields nullptr.
    return kb ? kb->keyboard.get() : nullptr;
}

Keyboard* BasicHandler::live_keyboard() const
{
    // Comparing with what the device holds now also catches a keyboard object that was replaced
    // while the device stayed the same.
    return keyboard && device_keyboard() == keyboard ? keyboard : nullptr;
}

QLabel* BasicHandler::add_row(const QString& text, QWidget* control, Qt::Alignment alignment)
{
    // An empty grid places the first row at 0; otherwise the new row goes after every row the grid
    // has.
    const int row = container->count() == 0 ? 0 : container->rowCount();
    auto* label = new QLabel(text);
    container->addWidget(label, row, 0);
    widgets << label;
    if (control) {
        container->addWidget(control, row, 1, alignment);
        widgets << control;
    }
    // Only sliders from make_slider carry a value label. It goes in column 2 and takes its name
    // from the slider's, so the slider must be named before add_row.
    if (auto* slider = dynamic_cast<ValueSlider*>(control)) {
        slider->value_label->setObjectName(slider->objectName() + "_value");
        container->addWidget(slider->value_label, row, 2);
        widgets << slider->value_label;
    }
    return label;
}

QSlider* BasicHandler::make_slider(std::function<void(Keyboard&, int)> action)
{
    auto* slider = new ValueSlider();
    senders_ << new SliderSender(
        slider,
        [this, action = std::move(action)](int value) {
            // The keyboard is looked up when the sender fires, not when the slider was made, so a
            // later device switch is respected.
            if (Keyboard* kb = live_keyboard())
                action(*kb, value);
        },
        this);
    return slider;
}

QCheckBox* BasicHandler::make_check_box(std::function<void(Keyboard&, bool)> action)
{
    auto* box = new QCheckBox();
    connect(box, &QCheckBox::toggled, this, [this, action = std::move(action)](bool checked) {
        if (Keyboard* kb = live_keyboard())
            action(*kb, checked);
    });
    return box;
}

QComboBox* BasicHandler::make_scrolling_combo_box(const QStringList& items)
{
    auto* combo = new QComboBox();
    combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // combobox-popup: 0 makes the pop-up a list instead of a menu-style pop-up, which together
    // with the scroll bar policy lets long lists scroll.
    combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
    combo->addItems(items);
    // Sized for the effects of the keyboard, not for the first items it held.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

ClickableLabel* BasicHandler::make_swatch()
{
    return new ClickableLabel(" ");
}

void paint_swatch(QLabel* swatch, const QColor& color)
{
    swatch->setStyleSheet(QString("QWidget { background-color: %1}").arg(color.name()));
}

QColor swatch_color(const Hsv& hsv, double value)
{
    auto fraction = [](double v) { return qBound(0.0, v, 1.0); };
    // Stored components run 0..255, and each is scaled to a fraction and clamped. For example, hsv
    // (128, 255, x) with value 1.0 gives a hue of about 0.5 at full saturation and value; the
    // stored third component is ignored.
    return QColor::fromHsvF(fraction(hsv[0] / 255.0), fraction(hsv[1] / 255.0), fraction(value));
}

Hsv hsv_of(const QColor& color)
{
    // hsvHueF() is -1 for achromatic colours, and qMax turns that into 0.
    const double hue = qMax(0.0, color.hsvHueF());
    return {int(hue * 255), int(color.hsvSaturationF() * 255), int(color.valueF() * 255)};
}

std::optional<Hsv> pick_color(QLabel* swatch, const QColor& initial)
{
    const QColor chosen = Dialogs::color(initial);
    // An invalid colour is taken as a cancel, so the swatch keeps its paint.
    if (!chosen.isValid())
        return std::nullopt;
    paint_swatch(swatch, chosen);
    return hsv_of(chosen);
}

void show_effects(QComboBox* combo, const std::vector<KeloRGBEffect>& effects, int current)
{
    combo->clear();
    for (const KeloRGBEffect& e : effects)
        combo->addItem(e.name);
    combo->setCurrentIndex(effect_position(effects, current));
}
