#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/editor/basic_editor.h"

class Keyboard;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

// One field of the settings definition shown as a row of a page: its title, then its
// control. Several options may show bits of the same setting id.
class GenericOption : public QObject {
    Q_OBJECT
public:
    ~GenericOption() override;

    // Shows the keyboard's current value of the id, with the control's signals blocked so
    // that refilling is not an edit. An id whose read failed has no value: its control is
    // disabled, and the option takes no part in comparing or saving.
    void reload(const Keyboard& keyboard);
    // What this option contributes to the id's value.
    virtual qint64 value() const = 0;
    bool has_value() const { return has_value_; }
    // Hides the label and the control and schedules both for deletion.
    void delete_widgets();

    nlohmann::json option;
    int qsid = 0;
    QGridLayout* container = nullptr;
    int row = 0;
    QLabel* lbl = nullptr;

signals:
    void changed();

protected:
    GenericOption(const nlohmann::json& option, QGridLayout* container, QObject* parent);
    // Puts the control in column 1 of the option's row.
    void place(QWidget* control);
    virtual void show_value(qint64 value) = 0;
    virtual void show_no_value() = 0;

    QWidget* control_ = nullptr;
    bool has_value_ = false;
};

// One bit of a setting, as a check box.
class BooleanOption : public GenericOption {
    Q_OBJECT
public:
    BooleanOption(const nlohmann::json& option, QGridLayout* container, QObject* parent);
    qint64 value() const override;

    int qsid_bit = 0;
    QCheckBox* checkbox = nullptr;

protected:
    void show_value(qint64 value) override;
    void show_no_value() override;
};

// A whole setting value, as a spin box limited to the field's "min".."max".
class IntegerOption : public GenericOption {
    Q_OBJECT
public:
    IntegerOption(const nlohmann::json& option, QGridLayout* container, QObject* parent);
    qint64 value() const override;

    QSpinBox* spinbox = nullptr;

protected:
    void show_value(qint64 value) override;
    void show_no_value() override;

private:
    int min_ = 0;
    int max_ = 0;
};

// The QMK settings tab: one inner page per definition tab that has a setting the
// keyboard supports. Edits stay in the controls until Save; pages with pending changes
// carry a "*".
class QmkSettingsEditor : public BasicEditor {
    Q_OBJECT
public:
    explicit QmkSettingsEditor(QWidget* parent = nullptr);
    ~QmkSettingsEditor() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // Re-reads every setting from the keyboard and builds the pages anew (once the
    // editor's page was shown).
    void reload_settings();
    // The value to write for each shown id that has a value, in the order the ids are
    // first met (pages in order, options in order).
    std::vector<std::pair<int, qint64>> prepare_settings() const;
    // Marks the changed pages and enables Save and Undo when anything changed.
    void on_change();
    // Writes every shown id that has a value, changed or not.
    void save_settings();
    // Asks, then restores the keyboard's defaults and re-reads them.
    void reset_settings();

    Keyboard* keyboard = nullptr;
    QTabWidget* tabs_widget = nullptr;
    // One entry per shown page: its options in order.
    QList<QList<GenericOption*>> tabs;
    QList<QWidget*> misc_widgets;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_undo = nullptr;
    QPushButton* btn_reset = nullptr;

protected:
    void fill_page() override;

private:
    // Builds the pages anew from the values the keyboard object holds.
    void show_settings();
    void recreate_gui();
    void clear_gui();
    // The keyboard object while the current device still holds it; nullptr once the
    // device dropped it or another device was selected.
    Keyboard* live_keyboard() const;
};
