#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/editor/basic_editor.h"
#include "gui/widgets/keyboard_widget.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class Keyboard;
class KeyboardWidget;

// One layout option: a label and a control in one row of the editor's grid, stored as a
// fixed-width bit field of the layout-options word.
class Choice : public QObject {
    Q_OBJECT
public:
    ~Choice() override;

    // The bits of this choice as "0"/"1" characters, at least the choice's width.
    virtual QString pack() const = 0;
    // Sets the choice from such a text.
    virtual void unpack(const QString& value) = 0;
    // Sets the value and the control.
    virtual void change(int value) = 0;
    // Hides and deletes the two widgets.
    void delete_widgets();

    int choice = 0;

signals:
    // The control changed (by the user or by unpack).
    void changed();

protected:
    Choice(QGridLayout* container, const QString& title);
    QLabel* widget_label = nullptr;
    QWidget* widget = nullptr;
};

// An on/off option: one bit.
class BooleanChoice : public Choice {
    Q_OBJECT
public:
    BooleanChoice(QGridLayout* container, const QString& title);
    QString pack() const override;
    void unpack(const QString& value) override;
    void change(int value) override;

private:
    QCheckBox* checkbox;
};

// A choice among options: as many bits as the largest option index needs, at least one.
class SelectChoice : public Choice {
    Q_OBJECT
public:
    SelectChoice(QGridLayout* container, const QString& title, const QStringList& options);
    QString pack() const override;
    void unpack(const QString& value) override;
    void change(int value) override;
    int bit_width() const { return width; }

private:
    QComboBox* combo;
    QStringList options;
    int width;
    // A stored index beyond the options, kept as read until the user picks one, so
    // that showing it never rewrites the keyboard's word.
    std::optional<int> stored_out_of_range;
};

// The layout options tab: one control per layout label, packed into the keyboard's
// layout-options word; every keyboard widget asks it which variant to draw.
class LayoutEditor : public BasicEditor {
    Q_OBJECT
public:
    explicit LayoutEditor(QWidget* parent = nullptr);
    ~LayoutEditor() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // The layout-options word of the current choices; 0 without choices.
    quint64 pack() const;
    void unpack(quint64 value);
    // Value of choice number index (0/1 for a checkbox, the option index for a list);
    // 0 for an index the keyboard's labels do not have.
    int get_choice(int index) const;
    // get_choice for keyboard pictures; answers option 0 once this editor is gone.
    LayoutChoice layout_choice();

    // Replaces the controls by those of a label list (texts and lists); no `changed`.
    void set_labels(const nlohmann::json& labels);
    const std::vector<std::unique_ptr<Choice>>& get_choices() const { return choices; }

    Keyboard* keyboard = nullptr;
    KeyboardWidget* keyboard_preview;

signals:
    void changed();

private:
    void on_choice_changed();
    void update_preview();
    Keyboard* device_keyboard() const;

    std::vector<std::unique_ptr<Choice>> choices;
    QWidget* container_widget;
    QGridLayout* container;
};
