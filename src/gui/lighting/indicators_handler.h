#pragma once

#include <array>
#include <vector>

#include "gui/lighting/basic_handler.h"
#include "gui/lighting/lighting_effects.h"

// The lock-indicator lighting: for each of Num, Caps and Scroll Lock an effect, the LEDs
// that show it, a colour and a brightness.
class IndicatorsRGBHandler : public BasicHandler {
    Q_OBJECT
public:
    enum Lock { NUM, CAPS, SCROLL };

    explicit IndicatorsRGBHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    // Controls per lock, in the order Num, Caps, Scroll.
    std::array<QComboBox*, 3> effect;
    std::array<QComboBox*, 3> led;
    std::array<ClickableLabel*, 3> color;
    std::array<QSlider*, 3> brightness;
    // What the three effect combo boxes offer; position k is record k.
    std::vector<IndicatorRGBEffect> ind_effects;
    // Named entries ahead of "LED0" in each LED combo box.
    int led_offset = 1;

private:
    void on_effect_changed(int lock, int index);
    void on_led_changed(int lock, int index);
    void on_color_click(int lock);
    QStringList led_entries() const;
    int led_position(int lock) const;
};
