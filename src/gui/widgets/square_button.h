#pragma once

#include <QPushButton>
#include <QString>

class Keycode;

// A push button whose size hint is a square of (font height x scale) pixels. Picker
// buttons also carry the catalogue entry they stand for, so a relabel can find the
// entry's primary name and label.
class SquareButton : public QPushButton {
    Q_OBJECT

public:
    explicit SquareButton(QWidget* parent = nullptr);
    explicit SquareButton(const QString& text, QWidget* parent = nullptr);

    void setRelSize(double scale);
    double rel_size() const { return scale_; }

    void set_keycode(Keycode* keycode) { keycode_ = keycode; }
    Keycode* keycode() const { return keycode_; }

    QSize sizeHint() const override;

private:
    double scale_ = 1.2;
    Keycode* keycode_ = nullptr;
};
