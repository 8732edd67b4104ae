#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/protocol/protocol_lighting.h"
#include "gui/lighting/lighting_effects.h"

class ClickableLabel;
class KeloDevice;
class Keyboard;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QWidget;
class SliderSender;

// One lighting facility of a lighting tab: a group of label and control rows in the
// tab's grid, shown only for keyboards that have the facility.
class BasicHandler : public QObject {
    Q_OBJECT
public:
    explicit BasicHandler(QGridLayout* container);
    ~BasicHandler() override;

    // Takes the tab's device; shows the rows when the facility applies to it, else hides
    // them. Values a slider had not sent yet belonged to the previous keyboard: dropped.
    void set_device(std::shared_ptr<KeloDevice> device);
    void show();
    void hide();
    void block_signals();
    void unblock_signals();

    // Fills the controls from the keyboard object (called with signals blocked).
    virtual void update_from_keyboard() = 0;
    virtual bool valid() const = 0;

    // Sends what a slider still holds (before a refresh or a save, so they see it).
    void flush_pending();

    std::shared_ptr<KeloDevice> device;
    // The device's keyboard object; set only while the facility applies.
    Keyboard* keyboard = nullptr;
    // Every label and control of the facility.
    QList<QWidget*> widgets;

signals:
    // The facility changed something that makes the whole tab re-read the keyboard.
    void update();

protected:
    // The device's keyboard object, or null (no keyboard, or not loaded).
    Keyboard* device_keyboard() const;
    // keyboard, while its device still holds it; writes go through this only.
    Keyboard* live_keyboard() const;

    // Appends a row below the grid's rows: a label, and a control in column 1 when
    // given. Both join widgets.
    QLabel* add_row(const QString& label, QWidget* control = nullptr,
                    Qt::Alignment alignment = Qt::Alignment());
    // Controls; their actions run only while the keyboard object is live. A slider
    // (0..255) brings a label showing its value, which add_row puts beside it.
    QSlider* make_slider(std::function<void(Keyboard&, int)> action);
    QCheckBox* make_check_box(std::function<void(Keyboard&, bool)> action);
    // An effect combo box whose pop-up is a scrolling list; it keeps the width of its
    // widest item.
    static QComboBox* make_scrolling_combo_box(const QStringList& items);
    static ClickableLabel* make_swatch();

    QGridLayout* container;

private:
    QList<SliderSender*> senders_;
};

// The swatch background "QWidget { background-color: #rrggbb}".
void paint_swatch(QLabel* swatch, const QColor& color);
// A stored colour as a swatch shows it: hue and saturation of hsv, value given 0..1.
QColor swatch_color(const Hsv& hsv, double value);
// A picked colour as the keyboard takes it: each of hue, saturation and value as a
// fraction times 255, truncated; a colour without hue counts as hue 0.
Hsv hsv_of(const QColor& color);
// Runs the colour dialog from initial; on acceptance paints swatch and returns the
// converted colour, on cancel changes nothing and returns nothing.
std::optional<Hsv> pick_color(QLabel* swatch, const QColor& initial);
// Refills an effect combo box with the names of effects and selects the record with id
// current (no selection when none has it).
void show_effects(QComboBox* combo, const std::vector<KeloRGBEffect>& effects, int current);
