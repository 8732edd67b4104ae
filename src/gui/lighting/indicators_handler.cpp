/*
 * Builds and drives the lock-indicator section. For Num, Caps and Scroll Lock it adds a spacer and
 * a heading, then an effect box, an LED box, a colour swatch and a brightness slider.
 * update_from_keyboard rebuilds the effect and LED lists from the keyboard object and selects each
 * lock's current settings; the slots then write single changes back through the live keyboard
 * object. The LED list starts with group entries whose presence depends on the keyboard, followed
 * by one entry per indicator LED, and led_offset counts the group entries.
 */
#include "gui/lighting/indicators_handler.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "core/protocol/keyboard.h"
#include "gui/widgets/clickable_label.h"

namespace {

QString tr_indicators(const char* text)
{
    return QCoreApplication::translate("IndicatorConfigurator", text);
}

QString tr_lock(const char* lock, const char* text)
{
    // The translation key is the lock name and the text joined by a space, so each lock's labels
    // are translated as whole phrases.
    return tr_indicators(QString("%1 %2").arg(lock, QString::fromUtf8(text)).toUtf8().constData());
}

const char* const LOCK_NAMES[3] = {"Num Lock", "Caps Lock", "Scroll Lock"};

const QString ALL_LIGHTS = QString::fromUtf8("全部灯");
const QString KEY_LIGHTS = QString::fromUtf8("轴灯");
const QString UNDERGLOW_LIGHTS = QString::fromUtf8("底灯");
const QString LOGO_LIGHT = QString::fromUtf8("LOGO灯");

bool has_key_and_underglow_entries(const Keyboard& kb)
{
    // Key and underglow group entries are offered for both "advanced" and "base" matrix control.
    return kb.rgb_matrix_control == "advanced" || kb.rgb_matrix_control == "base";
}

// A spacer row that stays when the section hides: it is not one of the section's widgets.
void add_spacer(QGridLayout* container)
{
    const int row = container->count() == 0 ? 0 : container->rowCount();
    container->addWidget(new QLabel("    "), row, 0);
}

}  // namespace

IndicatorsRGBHandler::IndicatorsRGBHandler(QGridLayout* container) : BasicHandler(container)
{
    add_row(tr_indicators("指示灯灯光设置"));
    for (int lock = 0; lock < 3; ++lock) {
        add_spacer(container);
        const char* name = LOCK_NAMES[lock];
        // Object names are lower case with underscores; for example, "Caps Lock" gives
        // caps_lock_effect, caps_lock_led and so on.
        const QString key = QString(name).toLower().replace(' ', '_');
        add_row(tr_lock(name, "指示灯"));

        effect[size_t(lock)] = new QComboBox();
        // show_effects clears these placeholder items on every refresh.
        effect[size_t(lock)]->addItems({"0", "1", "2", "3"});
        // Sized for the keyboard's effects, not for these first items.
        effect[size_t(lock)]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        effect[size_t(lock)]->setObjectName(key + "_effect");
        connect(effect[size_t(lock)], qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, lock](int index) { on_effect_changed(lock, index); });
        add_row(tr_lock(name, "灯效"), effect[size_t(lock)]);

        // These placeholders are likewise replaced by led_entries() on every refresh.
        led[size_t(lock)] = make_scrolling_combo_box({"LED0", "LED1", "LED2", "LED3"});
        led[size_t(lock)]->setObjectName(key + "_led");
        connect(led[size_t(lock)], qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, lock](int index) { on_led_changed(lock, index); });
        add_row(tr_lock(name, "LED"), led[size_t(lock)]);

        color[size_t(lock)] = make_swatch();
        color[size_t(lock)]->setObjectName(key + "_color");
        connect(color[size_t(lock)], &ClickableLabel::clicked, this,
                [this, lock] { on_color_click(lock); });
        add_row(tr_lock(name, "颜色"), color[size_t(lock)]);

        brightness[size_t(lock)] =
            make_slider([lock](Keyboard& kb, int v) { kb.set_lock_brightness(LockKey(lock), v); });
        brightness[size_t(lock)]->setObjectName(key + "_brightness");
        add_row(tr_lock(name, "亮度"), brightness[size_t(lock)]);
    }
}

bool IndicatorsRGBHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    return kb && kb->rgb_indicators == "advanced";
}

QStringList IndicatorsRGBHandler::led_entries() const
{
    // For example, a keyboard with "base" matrix control, a logo and 2 indicator LEDs gets all
    // lights, key lights, underglow lights, logo light, LED0 and LED1, and led_offset is then 4.
    QStringList entries = {ALL_LIGHTS};
    if (has_key_and_underglow_entries(*keyboard))
        entries << KEY_LIGHTS << UNDERGLOW_LIGHTS;
    if (keyboard->logo_rgb)
        entries << LOGO_LIGHT;
    for (int i = 0; i < keyboard->indicator_led_num; ++i)
        entries << QString("LED%1").arg(i);
    return entries;
}

int IndicatorsRGBHandler::led_position(int lock) const
{
    const LockIndicator& indicator = keyboard->lock_indicators[size_t(lock)];
    const QComboBox* combo = led[size_t(lock)];
    // The first flag that is on decides. A flag whose entry this keyboard does not offer
    // shows no selection rather than an entry the keyboard is not using.
    if (indicator.all_led == 1)
        return 0;
    if (indicator.key_led == 1)
        return combo->findText(KEY_LIGHTS);
    if (indicator.underglow_led == 1)
        return combo->findText(UNDERGLOW_LIGHTS);
    if (indicator.logo_led == 1)
        return combo->findText(LOGO_LIGHT);
    // An index at or beyond the keyboard's LED count has no entry.
    const int single = indicator.led;
    // In that example led 1 maps to row 5, while led 2 or a negative led gives -1, which leaves
    // the box without a selection.
    return single >= 0 && single < keyboard->indicator_led_num ? single + led_offset : -1;
}

void IndicatorsRGBHandler::update_from_keyboard()
{
    // A keyboard without advanced indicators, or a keyboard object that is no longer live, gets no
    // refresh, since led_entries and led_position read keyboard directly.
    if (!valid() || !live_keyboard())
        return;
    std::set<int> current;
    // The set gathers the mode of each lock, with duplicates merged, for offered_effects.
    for (const LockIndicator& indicator : keyboard->lock_indicators)
        current.insert(indicator.mode);
    ind_effects = offered_effects(INDICATORS_EFFECT, keyboard->ind_supported_effects, current,
                                  tr_indicators("未知灯效 (%1)"));
    const QStringList entries = led_entries();
    // This must match led_entries(): one entry for all lights, two for key and underglow lights,
    // and one for the logo.
    led_offset =
        1 + (has_key_and_underglow_entries(*keyboard) ? 2 : 0) + (keyboard->logo_rgb ? 1 : 0);
    // A limit outside 0..255 is clamped to the slider's range.
    const int maximum = qBound(0, keyboard->rgb_maximum_brightness, 255);
    for (int lock = 0; lock < 3; ++lock) {
        const LockIndicator& indicator = keyboard->lock_indicators[size_t(lock)];
        show_effects(effect[size_t(lock)], ind_effects, indicator.mode);
        led[size_t(lock)]->clear();
        led[size_t(lock)]->addItems(entries);
        // The clear and refill above run with the section's signals blocked, so these selection
        // changes write nothing.
        led[size_t(lock)]->setCurrentIndex(led_position(lock));
        // The indicators share the key lights' brightness limit.
        brightness[size_t(lock)]->setMaximum(maximum);
        // The third stored component is the brightness. The swatch below is painted at full value
        // regardless of it.
        brightness[size_t(lock)]->setValue(indicator.hsv[2]);
        paint_swatch(color[size_t(lock)], swatch_color(indicator.hsv, 1.0));
    }
}

void IndicatorsRGBHandler::on_effect_changed(int lock, int index)
{
    // A cleared box reports -1. The index refers to the effect list built in the last refresh, and
    // the record's idx is what the keyboard takes.
    if (index < 0 || index >= int(ind_effects.size()))
        return;
    if (ProtocolLighting* kb = live_keyboard())
        kb->set_lock_mode(LockKey(lock), ind_effects[size_t(index)].idx);
}

void IndicatorsRGBHandler::on_led_changed(int lock, int index)
{
    Keyboard* kb = live_keyboard();
    // -1 comes from clearing the box or from a position with no matching entry.
    if (!kb || index < 0)
        return;
    LockIndicator& indicator = kb->lock_indicators[size_t(lock)];
    const QString text = led[size_t(lock)]->itemText(index);
    // Every flag but the chosen one is cleared without a request of its own: the one set
    // operation below sends all of them, so exactly one request goes out.
    int LockIndicator::*chosen = nullptr;
    int value = 1;
    // Group entries are matched by text because their rows move with the keyboard's features; only
    // all lights has a fixed row, 0.
    if (text == LOGO_LIGHT) {
        chosen = &LockIndicator::logo_led;
    } else if (text == KEY_LIGHTS) {
        chosen = &LockIndicator::key_led;
    } else if (text == UNDERGLOW_LIGHTS) {
        chosen = &LockIndicator::underglow_led;
    } else if (index == 0) {
        chosen = &LockIndicator::all_led;
    } else if (index >= led_offset) {
        chosen = &LockIndicator::led;
        // With led_offset 4, row 5 writes led 1.
        value = index - led_offset;
    } else {
        // A row below led_offset that matches no group text changes nothing.
        return;
    }
    for (int LockIndicator::*flag : {&LockIndicator::all_led, &LockIndicator::key_led,
                                     &LockIndicator::underglow_led, &LockIndicator::logo_led}) {
        if (flag != chosen)
            indicator.*flag = 0;
    }
    // The chosen member itself is left to set_lock_led, which receives it together with value.
    kb->set_lock_led(LockKey(lock), chosen, value);
}

void IndicatorsRGBHandler::on_color_click(int lock)
{
    if (!live_keyboard())
        return;
    // The dialog starts from the lock's hue and saturation at full value.
    const std::optional<Hsv> hsv = pick_color(
        color[size_t(lock)], swatch_color(keyboard->lock_indicators[size_t(lock)].hsv, 1.0));
    // After the dialog, the keyboard object is looked up again, since the device may have changed
    // while the dialog was open.
    if (!hsv)
        return;
    // The dialog's value is discarded: the lock keeps its brightness.
    if (Keyboard* kb = live_keyboard()) {
        kb->set_lock_color(LockKey(lock), (*hsv)[0], (*hsv)[1],
                           kb->lock_indicators[size_t(lock)].hsv[2]);
        emit update();
    }
}
