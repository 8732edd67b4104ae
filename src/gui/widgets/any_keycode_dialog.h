#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Lets the user type any keycode: a number, a name or an expression such as
// LT(2, KC_SPACE). After acceptance the caller reads `value`.
class AnyKeycodeDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnyKeycodeDialog(int initial, QWidget* parent = nullptr);

    // -1 while the text is empty or does not give a keycode.
    int value = -1;

    QLineEdit* line_edit() const { return txt_entry; }
    QLabel* result_label() const { return lbl_computed; }
    // Says why OK is disabled when the result line alone does not (a number out of range).
    QLabel* reason_label() const { return lbl_reason; }
    QPushButton* ok_button() const;

private:
    void on_change();

    QLineEdit* txt_entry;
    QLabel* lbl_computed;
    QLabel* lbl_reason;
    QDialogButtonBox* buttons;
};
