#pragma once

#include <QPushButton>
#include <QString>

#include "gui/widgets/keycode_display.h"

class Keycode;

// A push button whose size hint is a square of (font height x scale) pixels. Picker
// buttons also carry the catalogue entry they stand for, so a relabel can find the
// entry's primary name and label.
class SquareButton : public QPushButton, public KeycodeButtonItem {
    Q_OBJECT

public:
    explicit SquareButton(QWidget* parent = nullptr);
    explicit SquareButton(const QString& text, QWidget* parent = nullptr);

    void setRelSize(double scale);
    double rel_size() const { return scale_; }

    void set_keycode(const Keycode* keycode) { keycode_ = keycode; }
    const Keycode* keycode() const override { return keycode_; }
    void set_button_text(const QString& text) override { setText(text); }
    // Setting a style sheet repolishes the button even when it is unchanged. The plain
    // label's empty rule set ("QPushButton {}") looks exactly like no sheet at all, so
    // such buttons keep none and only overridden labels pay for a sheet.
    void set_button_style_sheet(const QString& style_sheet) override;

    QSize sizeHint() const override;

private:
    double scale_ = 1.2;
    const Keycode* keycode_ = nullptr;
};
