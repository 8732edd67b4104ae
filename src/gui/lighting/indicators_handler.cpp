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

QString tr(const char* text)
{
    return QCoreApplication::translate("IndicatorConfigurator", text);
}

QString tr_lock(const char* lock, const char* text)
{
    return tr(QString("%1 %2").arg(lock, QString::fromUtf8(text)).toUtf8().constData());
}

const char* const LOCK_NAMES[3] = {"Num Lock", "Caps Lock", "Scroll Lock"};

const QString ALL_LIGHTS = QString::fromUtf8("全部灯");
const QString KEY_LIGHTS = QString::fromUtf8("轴灯");
const QString UNDERGLOW_LIGHTS = QString::fromUtf8("底灯");
const QString LOGO_LIGHT = QString::fromUtf8("LOGO灯");

// One lock's fields and operations on the keyboard object.
struct LockAccess {
    int ProtocolLighting::*mode;
    Hsv ProtocolLighting::*hsv;
    int ProtocolLighting::*all_led;
    int ProtocolLighting::*key_led;
    int ProtocolLighting::*underglow_led;
    int ProtocolLighting::*logo_led;
    int ProtocolLighting::*led;
    void (ProtocolLighting::*set_mode)(int);
    void (ProtocolLighting::*set_brightness)(int);
    void (ProtocolLighting::*set_color)(int, int, int);
    void (ProtocolLighting::*set_all_led)(int);
    void (ProtocolLighting::*set_key_led)(int);
    void (ProtocolLighting::*set_underglow_led)(int);
    void (ProtocolLighting::*set_logo_led)(int);
    void (ProtocolLighting::*set_led)(int);
};

using PL = ProtocolLighting;
const LockAccess LOCKS[3] = {
    {&PL::num_lock_mode, &PL::num_lock_hsv, &PL::num_lock_all_led, &PL::num_lock_key_led,
     &PL::num_lock_underglow_led, &PL::num_lock_logo_led, &PL::num_lock_led, &PL::set_num_lock_mode,
     &PL::set_num_lock_brightness, &PL::set_num_lock_color, &PL::set_num_lock_all_led,
     &PL::set_num_lock_key_led, &PL::set_num_lock_underglow_led, &PL::set_num_lock_logo_led,
     &PL::set_num_lock_led},
    {&PL::caps_lock_mode, &PL::caps_lock_hsv, &PL::caps_lock_all_led, &PL::caps_lock_key_led,
     &PL::caps_lock_underglow_led, &PL::caps_lock_logo_led, &PL::caps_lock_led,
     &PL::set_caps_lock_mode, &PL::set_caps_lock_brightness, &PL::set_caps_lock_color,
     &PL::set_caps_lock_all_led, &PL::set_caps_lock_key_led, &PL::set_caps_lock_underglow_led,
     &PL::set_caps_lock_logo_led, &PL::set_caps_lock_led},
    {&PL::scroll_lock_mode, &PL::scroll_lock_hsv, &PL::scroll_lock_all_led,
     &PL::scroll_lock_key_led, &PL::scroll_lock_underglow_led, &PL::scroll_lock_logo_led,
     &PL::scroll_lock_led, &PL::set_scroll_lock_mode, &PL::set_scroll_lock_brightness,
     &PL::set_scroll_lock_color, &PL::set_scroll_lock_all_led, &PL::set_scroll_lock_key_led,
     &PL::set_scroll_lock_underglow_led, &PL::set_scroll_lock_logo_led, &PL::set_scroll_lock_led},
};

bool has_key_and_underglow_entries(const Keyboard& kb)
{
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
    add_row(tr("指示灯灯光设置"));
    for (int lock = 0; lock < 3; ++lock) {
        add_spacer(container);
        const char* name = LOCK_NAMES[lock];
        const QString key = QString(name).toLower().replace(' ', '_');
        add_row(tr_lock(name, "指示灯"));

        effect[size_t(lock)] = new QComboBox();
        effect[size_t(lock)]->addItems({"0", "1", "2", "3"});
        effect[size_t(lock)]->setObjectName(key + "_effect");
        connect(effect[size_t(lock)], qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, lock](int index) { on_effect_changed(lock, index); });
        add_row(tr_lock(name, "灯效"), effect[size_t(lock)]);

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

        const LockAccess& access = LOCKS[lock];
        brightness[size_t(lock)] =
            make_slider([&access](Keyboard& kb, int v) { (kb.*access.set_brightness)(v); });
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
    const LockAccess& a = LOCKS[lock];
    const QComboBox* combo = led[size_t(lock)];
    // The first flag that is on decides. A flag whose entry this keyboard does not offer
    // shows no selection rather than an entry the keyboard is not using.
    if (keyboard->*a.all_led == 1)
        return 0;
    if (keyboard->*a.key_led == 1)
        return combo->findText(KEY_LIGHTS);
    if (keyboard->*a.underglow_led == 1)
        return combo->findText(UNDERGLOW_LIGHTS);
    if (keyboard->*a.logo_led == 1)
        return combo->findText(LOGO_LIGHT);
    // An index at or beyond the keyboard's LED count has no entry.
    const int single = keyboard->*a.led;
    return single >= 0 && single < keyboard->indicator_led_num ? single + led_offset : -1;
}

void IndicatorsRGBHandler::update_from_keyboard()
{
    if (!valid() || !live_keyboard())
        return;
    const std::set<int> current = {keyboard->num_lock_mode, keyboard->caps_lock_mode,
                                   keyboard->scroll_lock_mode};
    ind_effects = offered_effects(INDICATORS_EFFECT, keyboard->ind_supported_effects, current,
                                  tr("未知灯效 (%1)"));
    const QStringList entries = led_entries();
    led_offset =
        1 + (has_key_and_underglow_entries(*keyboard) ? 2 : 0) + (keyboard->logo_rgb ? 1 : 0);
    const int maximum = qBound(0, keyboard->rgb_maximum_brightness, 255);
    for (int lock = 0; lock < 3; ++lock) {
        const LockAccess& a = LOCKS[lock];
        show_effects(effect[size_t(lock)], ind_effects, keyboard->*a.mode);
        led[size_t(lock)]->clear();
        led[size_t(lock)]->addItems(entries);
        led[size_t(lock)]->setCurrentIndex(led_position(lock));
        // The indicators share the key lights' brightness limit.
        brightness[size_t(lock)]->setMaximum(maximum);
        brightness[size_t(lock)]->setValue((keyboard->*a.hsv)[2]);
        paint_swatch(color[size_t(lock)], swatch_color(keyboard->*a.hsv, 1.0));
    }
}

void IndicatorsRGBHandler::on_effect_changed(int lock, int index)
{
    if (index < 0 || index >= int(ind_effects.size()))
        return;
    const LockAccess& a = LOCKS[lock];
    if (ProtocolLighting* kb = live_keyboard())
        (kb->*a.set_mode)(ind_effects[size_t(index)].idx);
}

void IndicatorsRGBHandler::on_led_changed(int lock, int index)
{
    Keyboard* kb = live_keyboard();
    if (!kb || index < 0)
        return;
    const LockAccess& a = LOCKS[lock];
    const QString text = led[size_t(lock)]->itemText(index);
    // The other flags are cleared without a request of their own: the one set operation
    // below sends all of them, so exactly one request goes out.
    if (text == LOGO_LIGHT) {
        kb->*a.all_led = kb->*a.key_led = kb->*a.underglow_led = 0;
        (kb->*a.set_logo_led)(1);
    } else if (text == KEY_LIGHTS) {
        kb->*a.all_led = kb->*a.underglow_led = kb->*a.logo_led = 0;
        (kb->*a.set_key_led)(1);
    } else if (text == UNDERGLOW_LIGHTS) {
        kb->*a.all_led = kb->*a.key_led = kb->*a.logo_led = 0;
        (kb->*a.set_underglow_led)(1);
    } else if (index == 0) {
        kb->*a.key_led = kb->*a.underglow_led = kb->*a.logo_led = 0;
        (kb->*a.set_all_led)(1);
    } else if (index >= led_offset) {
        kb->*a.all_led = kb->*a.key_led = kb->*a.underglow_led = kb->*a.logo_led = 0;
        (kb->*a.set_led)(index - led_offset);
    }
}

void IndicatorsRGBHandler::on_color_click(int lock)
{
    if (!live_keyboard())
        return;
    const LockAccess& a = LOCKS[lock];
    const std::optional<Hsv> hsv =
        pick_color(color[size_t(lock)], swatch_color(keyboard->*a.hsv, 1.0));
    if (!hsv)
        return;
    // The dialog's value is discarded: the lock keeps its brightness.
    if (Keyboard* kb = live_keyboard()) {
        (kb->*a.set_color)((*hsv)[0], (*hsv)[1], (kb->*a.hsv)[2]);
        emit update();
    }
}
