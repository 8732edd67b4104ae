/*
 * Builds the rows of each lighting facility in the shared grid and keeps them in step with the
 * keyboard object. Each constructor creates its controls, ties them to Keyboard setter calls, and
 * adds labelled rows. valid() reads capability fields of the device's keyboard.
 * update_from_keyboard copies the keyboard's cached state into the controls, returning early when
 * the facility is absent or no live keyboard is attached. User edits flow the other way through
 * the slots, which call setters; colour edits then emit update. The Kelo and underglow combo boxes
 * map positions to effect ids through the effect vectors that each refresh rebuilds.
 */
#include "gui/lighting/lighting_handlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>

#include "core/protocol/keyboard.h"
#include "gui/widgets/clickable_label.h"

namespace {

QString tr_lighting(const char* text)
{
    // A fixed context makes every handler's strings share one translation context.
    return QCoreApplication::translate("RGBConfigurator", text);
}

QString unknown_effect()
{
    // Built on each call so the current language applies; offered_effects fills %1 with the id.
    return tr_lighting("未知灯效 (%1)");
}

// Placeholders until the first refresh names the keyboard's effects.
const QStringList PLACEHOLDERS = {"0", "1", "2", "3"};

}  // namespace

// ---- QMK backlight

QmkBacklightHandler::QmkBacklightHandler(QGridLayout* container) : BasicHandler(container)
{
    lighting_brightness =
        make_slider([](Keyboard& kb, int v) { kb.set_qmk_backlight_brightness(v); });
    lighting_brightness->setObjectName("backlight_brightness");
    add_row(tr_lighting("背光亮度"), lighting_brightness);
    backlight_breathing =
        make_check_box([](Keyboard& kb, bool on) { kb.set_qmk_backlight_effect(on ? 1 : 0); });
    backlight_breathing->setObjectName("backlight_breathing");
    add_row(tr_lighting("背光呼吸"), backlight_breathing, Qt::AlignHCenter);
}

bool QmkBacklightHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    return kb && kb->lighting_qmk_backlight;
}

void QmkBacklightHandler::update_from_keyboard()
{
    // Both checks must pass before the keyboard member is read below.
    if (!valid() || !live_keyboard())
        return;
    lighting_brightness->setValue(keyboard->backlight_brightness);
    backlight_breathing->setChecked(keyboard->backlight_effect == 1);
}

// ---- QMK rgblight

QmkRgblightHandler::QmkRgblightHandler(QGridLayout* container) : BasicHandler(container)
{
    underglow_effect = new QComboBox();
    underglow_effect->setObjectName("rgblight_effect");
    // Items go in in table order, so a combo position equals the rgblight index and
    // on_effect_changed can send the position itself.
    for (const QmkRgblightEffect& e : QMK_RGBLIGHT_EFFECTS)
        underglow_effect->addItem(e.name);
    // Connected after the items are added, so the index change caused by the first addItem sends
    // nothing.
    connect(underglow_effect, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QmkRgblightHandler::on_effect_changed);
    add_row(tr_lighting("底灯灯效"), underglow_effect);

    // The brightness is also the value of the rgblight colour: re-read everything.
    underglow_brightness = make_slider([this](Keyboard& kb, int v) {
        kb.set_qmk_rgblight_brightness(v);
        emit update();
    });
    underglow_brightness->setObjectName("rgblight_brightness");
    add_row(tr_lighting("底灯亮度"), underglow_brightness);

    underglow_color = make_swatch();
    underglow_color->setObjectName("rgblight_color");
    connect(underglow_color, &ClickableLabel::clicked, this, &QmkRgblightHandler::on_color_click);
    // The label is kept so on_effect_changed can hide it together with the swatch.
    underglow_color_label = add_row(tr_lighting("底灯颜色"), underglow_color);
}

bool QmkRgblightHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    return kb && kb->lighting_qmk_rgblight;
}

QColor QmkRgblightHandler::current_color() const
{
    if (!keyboard)
        return QColor();
    // The third component passed is 0, and the brightness is instead given as a factor from 0 to
    // 1; a brightness of 128, for example, gives about 0.502.
    return swatch_color({keyboard->underglow_color[0], keyboard->underglow_color[1], 0},
                        keyboard->underglow_brightness / 255.0);
}

void QmkRgblightHandler::update_from_keyboard()
{
    if (!valid() || !live_keyboard())
        return;
    underglow_brightness->setValue(keyboard->underglow_brightness);
    // An index the table does not know leaves the box without a selection.
    const int effect = keyboard->underglow_effect;
    // The table has 37 entries: index 36 is selected, while 37 or a negative index clears the
    // selection.
    underglow_effect->setCurrentIndex(
        effect >= 0 && effect < int(QMK_RGBLIGHT_EFFECTS.size()) ? effect : -1);
    paint_swatch(underglow_color, current_color());
}

void QmkRgblightHandler::on_effect_changed(int index)
{
    // Ignores the -1 the box emits when its selection is cleared.
    if (index < 0 || index >= int(QMK_RGBLIGHT_EFFECTS.size()))
        return;
    const bool colour = QMK_RGBLIGHT_EFFECTS[size_t(index)].color_picker;
    // Visibility follows color_picker: position 7 hides the label and swatch, position 15 shows
    // them. The change happens even without a live keyboard, because only the send needs one.
    underglow_color_label->setVisible(colour);
    underglow_color->setVisible(colour);
    if (Keyboard* kb = live_keyboard())
        kb->set_qmk_rgblight_effect(index);
}

void QmkRgblightHandler::on_color_click()
{
    if (!live_keyboard())
        return;
    const std::optional<Hsv> hsv = pick_color(underglow_color, current_color());
    // An empty result from pick_color sends nothing and leaves the swatch as it was.
    if (!hsv)
        return;
    // Here the dialog's value is the new brightness.
    if (Keyboard* kb = live_keyboard()) {
        kb->set_qmk_rgblight_color((*hsv)[0], (*hsv)[1], (*hsv)[2]);
        emit update();
    }
}

// ---- KeloRGB

KeloRGBHandler::KeloRGBHandler(QGridLayout* container) : BasicHandler(container)
{
    add_row(tr_lighting("全局灯光设置"));

    // Shows placeholders until the first refresh. It is connected afterwards, so filling it at
    // construction sends nothing.
    kelorgb_effect = make_scrolling_combo_box(PLACEHOLDERS);
    kelorgb_effect->setObjectName("kelorgb_effect");
    connect(kelorgb_effect, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &KeloRGBHandler::on_effect_changed);
    add_row(tr_lighting("灯光效果"), kelorgb_effect);

    kelorgb_color = make_swatch();
    kelorgb_color->setObjectName("kelorgb_color");
    connect(kelorgb_color, &ClickableLabel::clicked, this, &KeloRGBHandler::on_color_click);
    add_row(tr_lighting("灯光颜色"), kelorgb_color);

    kelorgb_brightness = make_slider([](Keyboard& kb, int v) { kb.set_kelorgb_brightness(v); });
    kelorgb_brightness->setObjectName("kelorgb_brightness");
    add_row(tr_lighting("灯光亮度"), kelorgb_brightness);

    kelorgb_speed = make_slider([](Keyboard& kb, int v) { kb.set_kelorgb_speed(v); });
    kelorgb_speed->setObjectName("kelorgb_speed");
    add_row(tr_lighting("灯光速度"), kelorgb_speed);
}

bool KeloRGBHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    return kb && kb->lighting_kelorgb;
}

void KeloRGBHandler::update_from_keyboard()
{
    if (!valid() || !live_keyboard())
        return;
    // The running mode is the only current id, so an effect missing from rgb_supported_effects
    // still appears instead of the box showing a different one.
    effects = offered_effects(KELORGB_EFFECTS, keyboard->rgb_supported_effects,
                              {keyboard->rgb_mode}, unknown_effect());
    show_effects(kelorgb_effect, effects, keyboard->rgb_mode);
    // The maximum is clamped to 0..255, so a reported 300 gives 255. It is set before the value
    // because QSlider clamps setValue to its range: with an old maximum of 128, a value of 200
    // would otherwise land on 128.
    kelorgb_brightness->setMaximum(qBound(0, keyboard->rgb_maximum_brightness, 255));
    kelorgb_brightness->setValue(keyboard->rgb_hsv[2]);
    kelorgb_speed->setValue(keyboard->rgb_speed);
    // The swatch shows hue and saturation only; the brightness has its slider.
    paint_swatch(kelorgb_color, swatch_color(keyboard->rgb_hsv, 1.0));
}

void KeloRGBHandler::on_effect_changed(int index)
{
    // A position maps to an id through effects: with offered ids {0, 3, 5}, position 2 sends mode
    // 5.
    if (index < 0 || index >= int(effects.size()))
        return;
    if (Keyboard* kb = live_keyboard())
        kb->set_kelorgb_mode(effects[size_t(index)].idx);
}

void KeloRGBHandler::on_color_click()
{
    if (!live_keyboard())
        return;
    // The swatch is seeded at full value, so the dialog starts from hue and saturation alone.
    const std::optional<Hsv> hsv = pick_color(kelorgb_color, swatch_color(keyboard->rgb_hsv, 1.0));
    if (!hsv)
        return;
    if (Keyboard* kb = live_keyboard()) {
        // Keeps the keyboard's current brightness rather than the dialog's value, since the
        // brightness slider owns that component.
        kb->set_kelorgb_color((*hsv)[0], (*hsv)[1], kb->rgb_hsv[2]);
        emit update();
    }
}

// ---- controller switches

ControllerRGBHandler::ControllerRGBHandler(QGridLayout* container) : BasicHandler(container)
{
    // A row labelled only with spaces separates this block from the rows above.
    add_row("  ");
    add_row(tr_lighting("灯光设置"));
    indicator_override =
        make_check_box([](Keyboard& kb, bool on) { kb.set_indicator_override(on ? 1 : 0); });
    indicator_override->setObjectName("indicator_override");
    add_row(tr_lighting("指示灯常亮"), indicator_override, Qt::AlignHCenter);
    key_rgb = make_check_box([](Keyboard& kb, bool on) { kb.set_key_rgb(on ? 1 : 0); });
    key_rgb->setObjectName("key_rgb");
    add_row(tr_lighting("轴灯开关"), key_rgb, Qt::AlignHCenter);
    underglow_rgb = make_check_box([](Keyboard& kb, bool on) { kb.set_underglow_rgb(on ? 1 : 0); });
    underglow_rgb->setObjectName("underglow_rgb");
    add_row(tr_lighting("底灯开关"), underglow_rgb, Qt::AlignHCenter);
}

bool ControllerRGBHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    // A plain string comparison: any other value, including an empty one, hides these switches.
    return kb && kb->rgb_matrix_control == "advanced";
}

void ControllerRGBHandler::update_from_keyboard()
{
    if (!valid() || !live_keyboard())
        return;
    // Each box is checked only for exactly 1.
    key_rgb->setChecked(keyboard->key_rgb_enable == 1);
    underglow_rgb->setChecked(keyboard->underglow_rgb_enable == 1);
    indicator_override->setChecked(keyboard->indicator_override == 1);
}

// ---- logo light

LogoRGBHandler::LogoRGBHandler(QGridLayout* container) : BasicHandler(container)
{
    logo_rgb = make_check_box([](Keyboard& kb, bool on) { kb.set_logo_rgb(on ? 1 : 0); });
    logo_rgb->setObjectName("logo_rgb");
    add_row(tr_lighting("LOGO灯开关"), logo_rgb, Qt::AlignHCenter);
}

bool LogoRGBHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    // Needs both the advanced controller and the logo flag.
    return kb && kb->rgb_matrix_control == "advanced" && kb->logo_rgb;
}

void LogoRGBHandler::update_from_keyboard()
{
    if (!valid() || !live_keyboard())
        return;
    logo_rgb->setChecked(keyboard->logo_rgb_enable == 1);
}

// ---- underglow engine

UnderglowRGBHandler::UnderglowRGBHandler(QGridLayout* container) : BasicHandler(container)
{
    add_row("  ");
    add_row(tr_lighting("底灯灯光设置"));

    ug_effect = make_scrolling_combo_box(PLACEHOLDERS);
    ug_effect->setObjectName("ug_effect");
    connect(ug_effect, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UnderglowRGBHandler::on_effect_changed);
    add_row(tr_lighting("底灯效果"), ug_effect);

    ug_color = make_swatch();
    ug_color->setObjectName("ug_color");
    connect(ug_color, &ClickableLabel::clicked, this, &UnderglowRGBHandler::on_color_click);
    add_row(tr_lighting("底灯颜色"), ug_color);

    ug_brightness = make_slider([](Keyboard& kb, int v) { kb.set_ugrgb_brightness(v); });
    ug_brightness->setObjectName("ug_brightness");
    add_row(tr_lighting("底灯亮度"), ug_brightness);

    ug_speed = make_slider([](Keyboard& kb, int v) { kb.set_ugrgb_speed(v); });
    ug_speed->setObjectName("ug_speed");
    add_row(tr_lighting("底灯速度"), ug_speed);
}

bool UnderglowRGBHandler::valid() const
{
    const Keyboard* kb = device_keyboard();
    // Reads underglow_rgb_matrix rather than rgb_matrix_control, so this block can show without
    // the controller switches.
    return kb && kb->underglow_rgb_matrix == "advanced";
}

void UnderglowRGBHandler::update_from_keyboard()
{
    if (!valid() || !live_keyboard())
        return;
    ug_effects = offered_effects(UNDERGLOWRGB_EFFECTS, keyboard->ug_rgb_supported_effects,
                                 {keyboard->ug_rgb_mode}, unknown_effect());
    // As in KeloRGBHandler, the running ug_rgb_mode is offered even when it is unsupported.
    show_effects(ug_effect, ug_effects, keyboard->ug_rgb_mode);
    ug_brightness->setMaximum(qBound(0, keyboard->ug_rgb_maximum_brightness, 255));
    // The maximum is set on the line before, so this value is not clipped by an older, smaller
    // maximum.
    ug_brightness->setValue(keyboard->ug_rgb_hsv[2]);
    ug_speed->setValue(keyboard->ug_rgb_speed);
    paint_swatch(ug_color, swatch_color(keyboard->ug_rgb_hsv, 1.0));
}

void UnderglowRGBHandler::on_effect_changed(int index)
{
    // A position maps to an id through ug_effects, the list rebuilt on each refresh.
    if (index < 0 || index >= int(ug_effects.size()))
        return;
    if (Keyboard* kb = live_keyboard())
        kb->set_ugrgb_mode(ug_effects[size_t(index)].idx);
}

void UnderglowRGBHandler::on_color_click()
{
    if (!live_keyboard())
        return;
    const std::optional<Hsv> hsv = pick_color(ug_color, swatch_color(keyboard->ug_rgb_hsv, 1.0));
    if (!hsv)
        return;
    if (Keyboard* kb = live_keyboard()) {
        // The brightness stays at ug_rgb_hsv[2]; only hue and saturation come from the dialog.
        kb->set_ugrgb_color((*hsv)[0], (*hsv)[1], kb->ug_rgb_hsv[2]);
        emit update();
    }
}
