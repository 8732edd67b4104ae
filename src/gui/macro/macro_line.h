#pragma once

#include <QObject>

#include "gui/widgets/tabbed_keycodes.h"

class BasicActionUI;
class MacroTab;
class QComboBox;
class QGridLayout;
class QPushButton;
class QWidget;

// One row of a macro page: the arrow pair, the kind selector, the action editor and
// the remove button, in grid columns 0 to 3.
class MacroLine : public QObject {
    Q_OBJECT
public:
    // Takes ownership of action_ui; the page must already have restricted its keys.
    MacroLine(MacroTab* parent, BasicActionUI* action_ui);
    ~MacroLine() override;

    // Puts the row's widgets at grid row `row` / takes them out of the grid.
    void insert(int row);
    void remove();
    // Deletes the row's widgets (after remove()).
    void delete_widgets();

    MacroTab* parent;
    QGridLayout* container;
    BasicActionUI* action_ui;
    int row = -1;

    QWidget* w_arrows;
    QPushButton* btn_up;
    QPushButton* btn_down;
    QComboBox* select_type;
    QPushButton* btn_remove;

signals:
    void changed();

private:
    void on_change_type(int index);
    void attach(BasicActionUI* ui);
};
