#pragma once

#include <vector>

#include "gui/lighting/basic_handler.h"
#include "gui/lighting/lighting_effects.h"

// The facilities of the lighting tab, in the order they appear.

// QMK backlight: brightness and breathing.
class QmkBacklightHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkBacklightHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    QSlider* lighting_brightness;
    QCheckBox* backlight_breathing;
};

// QMK rgblight: effect, brightness and colour. Its brightness re-reads the whole tab.
class QmkRgblightHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit QmkRgblightHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    QComboBox* underglow_effect;
    QSlider* underglow_brightness;
    QLabel* underglow_color_label;
    ClickableLabel* underglow_color;

private:
    void on_effect_changed(int index);
    void on_color_click();
    QColor current_color() const;
};

// KeloRGB per-key lighting: effect, colour, brightness and speed.
class KeloRGBHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit KeloRGBHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    QComboBox* kelorgb_effect;
    ClickableLabel* kelorgb_color;
    QSlider* kelorgb_brightness;
    QSlider* kelorgb_speed;
    // What the effect combo box offers; position k is record k.
    std::vector<KeloRGBEffect> effects;

private:
    void on_effect_changed(int index);
    void on_color_click();
};

// The controller's switches: indicator override, key lights, underglow lights.
class ControllerRGBHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit ControllerRGBHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    QCheckBox* indicator_override;
    QCheckBox* key_rgb;
    QCheckBox* underglow_rgb;
};

// The controller's logo light switch, for keyboards that have a logo light.
class LogoRGBHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit LogoRGBHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    QCheckBox* logo_rgb;
};

// The underglow engine: effect, colour, brightness and speed.
class UnderglowRGBHandler : public BasicHandler {
    Q_OBJECT
public:
    explicit UnderglowRGBHandler(QGridLayout* container);
    void update_from_keyboard() override;
    bool valid() const override;

    QComboBox* ug_effect;
    ClickableLabel* ug_color;
    QSlider* ug_brightness;
    QSlider* ug_speed;
    std::vector<UnderglowRGBEffect> ug_effects;

private:
    void on_effect_changed(int index);
    void on_color_click();
};
