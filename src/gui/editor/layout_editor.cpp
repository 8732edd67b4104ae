/*
 * Builds the layout-options tab: each entry of the keyboard's layout_labels becomes a Choice, a
 * checkbox or a drop-down, placed as a label and control on one grid row. Together the choices
 * encode the layout_options word as a binary text: each packs its value into its own run of bits,
 * the runs are joined in label order with the first choice at the most significant end, and
 * LayoutEditor::pack and unpack convert between that text and the integer. A KeyboardWidget
 * preview asks get_choice, through the callback from layout_choice, which variant of each key
 * group to draw, and is redrawn after every choice change.
 */
#include "gui/editor/layout_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "gui/widgets/keyboard_widget.h"

namespace {

QString json_text(const nlohmann::json& v)
{
    // String labels are used as their text; any other JSON value is shown as its dump.
    return v.is_string() ? QString::fromStdString(v.get<std::string>())
                         : QString::fromStdString(v.dump());
}

QString to_binary(quint64 value, int width)
{
    // Example: value 5 with width 3 gives "101"; a value needing more bits than width is not cut,
    // so the text can be longer.
    return QString::number(value, 2).rightJustified(width, '0');
}

quint64 from_binary(const QString& text)
{
    // Any character other than '1' counts as a 0 bit; beyond 64 characters the leading bits shift
    // out.
    quint64 v = 0;
    for (QChar c : text)
        v = (v << 1) | (c == '1' ? 1 : 0);
    return v;
}

}  // namespace

Choice::Choice(QGridLayout* container, const QString& title)
{
    widget_label = new QLabel(title);
    // The label starts a new bottom row; subclasses put their control at rowCount() - 1, the row
    // just added.
    container->addWidget(widget_label, container->rowCount(), 0);
}

Choice::~Choice() = default;

void Choice::delete_widgets()
{
    // The widgets are hidden at once and deleted on a later event-loop pass; clearing the pointers
    // makes a second call do nothing.
    for (QWidget* w : {static_cast<QWidget*>(widget_label), widget}) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    }
    widget_label = nullptr;
    widget = nullptr;
}

BooleanChoice::BooleanChoice(QGridLayout* container, const QString& title)
    : Choice(container, title)
{
    checkbox = new QCheckBox();
    widget = checkbox;
    container->addWidget(checkbox, container->rowCount() - 1, 1);
    // A toggle sets choice and emits changed; change() also goes through setChecked, so a call
    // that flips the box emits changed as well.
    connect(checkbox, &QCheckBox::stateChanged, this, [this](int state) {
        choice = state == Qt::Checked ? 1 : 0;
        emit changed();
    });
}

QString BooleanChoice::pack() const
{
    return choice ? "1" : "0";
}

void BooleanChoice::unpack(const QString& value)
{
    // Any non-zero bit pattern counts as on.
    change(from_binary(value) != 0 ? 1 : 0);
}

void BooleanChoice::change(int value)
{
    choice = value ? 1 : 0;
    checkbox->setChecked(choice != 0);
}

SelectChoice::SelectChoice(QGridLayout* container, const QString& title, const QStringList& options)
    : Choice(container, title), options(options)
{
    combo = new QComboBox();
    widget = combo;
    combo->addItems(options);
    container->addWidget(combo, container->rowCount() - 1, 1);
    // Bits for the largest index, at least one.
    width = 1;
    // Example: 5 options have largest index 4, so width goes 1 to 2 (4 >= 2) to 3 (4 >= 4) and
    // stops (4 < 8); zero, one or two options keep width 1.
    while (options.size() - 1 >= (1 << width))
        ++width;
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Index -1 (no current item) is stored as 0, and a pick by the user drops any remembered
        // out-of-range index.
        choice = std::max(0, index);
        stored_out_of_range.reset();
        emit changed();
    });
}

QString SelectChoice::pack() const
{
    // The remembered out-of-range index, when there is one, is packed instead of the shown option,
    // so the bits read from the keyboard go back unchanged.
    return to_binary(static_cast<quint64>(stored_out_of_range.value_or(choice)), width);
}

void SelectChoice::unpack(const QString& value)
{
    // Clamped to INT_MAX so a long bit run cannot wrap to a negative int.
    change(static_cast<int>(std::min<quint64>(from_binary(value), INT_MAX)));
}

void SelectChoice::change(int value)
{
    // A stored index beyond the list (a keyboard written by something else) shows the
    // first option rather than an empty drop-down that would pack as garbage.
    stored_out_of_range.reset();
    // Example: with 3 options (width 2) a stored 3 is kept in stored_out_of_range, the combo shows
    // option 0, and pack still writes "11".
    if (value < 0 || value >= options.size()) {
        stored_out_of_range = value;
        value = 0;
    }
    choice = value;
    // Moving the drop-down is not a pick by the user: it must not clear the stored index.
    const bool moved = combo->currentIndex() != value;
    {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(value);
    }
    if (moved)
        emit changed();
}

LayoutEditor::LayoutEditor(QWidget* parent) : BasicEditor(parent)
{
    // The preview reads the choices through layout_choice and is shown disabled at 0.7 scale, as a
    // picture only.
    keyboard_preview = new KeyboardWidget(layout_choice());
    keyboard_preview->set_enabled(false);
    keyboard_preview->set_scale(0.7);

    container_widget = new QWidget();
    // A fixed size policy keeps the grid at its natural size, centred between the stretches.
    container_widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    container = new QGridLayout(container_widget);

    addStretch();
    addWidget(keyboard_preview, 0, Qt::AlignHCenter);
    addWidget(container_widget, 0, Qt::AlignHCenter);
    addStretch();
}

LayoutEditor::~LayoutEditor() = default;

Keyboard* LayoutEditor::device_keyboard() const
{
    // Only a KeloKeyboard device has a keyboard object; any other device, or none, gives nullptr.
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    return kb ? kb->keyboard.get() : nullptr;
}

bool LayoutEditor::valid()
{
    Keyboard* kb = device_keyboard();
    // The tab is usable only when the keyboard has a non-empty array of layout labels.
    return kb && kb->layout_labels.is_array() && !kb->layout_labels.empty();
}

void LayoutEditor::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    // An invalid device leaves keyboard, the controls and the preview as they were.
    if (!valid())
        return;
    keyboard = device_keyboard();
    set_labels(keyboard->layout_labels);
    keyboard_preview->set_keys(keyboard->keys, keyboard->encoders);
    update_preview();
}

void LayoutEditor::set_labels(const nlohmann::json& labels)
{
    // Setting up the controls is not a user change: opening a keyboard must not write
    // its layout options back.
    bool was_blocked = blockSignals(true);
    for (auto& c : choices)
        c->delete_widgets();
    choices.clear();

    if (labels.is_array()) {
        for (const auto& label : labels) {
            std::unique_ptr<Choice> choice;
            // An array label is [title, option...] and becomes a drop-down, an empty array one
            // with no title and no options; any other label becomes a checkbox titled by it.
            if (label.is_array()) {
                QString title = label.empty() ? QString() : json_text(label.at(0));
                QStringList options;
                for (size_t i = 1; i < label.size(); ++i)
                    options << json_text(label.at(i));
                choice = std::make_unique<SelectChoice>(container, title, options);
            } else {
                choice = std::make_unique<BooleanChoice>(container, json_text(label));
            }
            connect(choice.get(), &Choice::changed, this, &LayoutEditor::on_choice_changed);
            choices.push_back(std::move(choice));
        }
    }
    // A negative layout_options word is read as 0.
    if (keyboard)
        unpack(keyboard->layout_options < 0 ? 0 : static_cast<quint64>(keyboard->layout_options));
    blockSignals(was_blocked);
}

quint64 LayoutEditor::pack() const
{
    QString bits;
    // The first choice's bits end up most significant: a checkbox that is on, then a 3-option list
    // at 2, give "1" + "10" = "110" = 6.
    for (const auto& c : choices)
        bits += c->pack();
    return from_binary(bits);
}

void LayoutEditor::unpack(quint64 value)
{
    // The 100 leading zeros let bits.right(n) always give n characters. Choices are read from the
    // last one, which takes the lowest bits: 6 = "110" gives the list "10" (2) and the checkbox
    // "1".
    QString bits = QString(100, '0') + QString::number(value, 2);
    for (auto it = choices.rbegin(); it != choices.rend(); ++it) {
        // The width comes from the choice's current packed text.
        int n = (*it)->pack().size();
        (*it)->unpack(bits.right(n));
        bits.chop(n);
    }
}

LayoutChoice LayoutEditor::layout_choice()
{
    // The QPointer turns null when the editor is destroyed, so a preview that outlives it gets 0
    // for every group.
    return [editor = QPointer<LayoutEditor>(this)](int group) {
        return editor ? editor->get_choice(group) : 0;
    };
}

int LayoutEditor::get_choice(int index) const
{
    // An index outside the choices yields 0.
    if (index < 0 || index >= static_cast<int>(choices.size()))
        return 0;
    return choices[index]->choice;
}

void LayoutEditor::on_choice_changed()
{
    // Listeners hear of the change first, then the preview is redrawn with the new choice.
    emit changed();
    update_preview();
}

void LayoutEditor::update_preview()
{
    keyboard_preview->update_layout();
    keyboard_preview->update();
}
