#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class SquareButton;

// A keyboard picture: one button per key of a KLE layout whose first legends are
// catalogue primary names, on a grid of quarter key units.
class DisplayKeyboard : public QWidget {
    Q_OBJECT

public:
    explicit DisplayKeyboard(const nlohmann::json& kle, QWidget* parent = nullptr);

    const QList<SquareButton*>& buttons() const { return buttons_; }

signals:
    void keycode_changed(int code);

private:
    QList<SquareButton*> buttons_;
};

// The width of a built-in keyboard picture whose buttons have the given side, as the
// built picture would ask for it; worked out once per (picture, side) without buttons.
int keycode_picture_width(const QString& picture, int side);
