#pragma once

#include <QScrollArea>

class KeyboardWidget;

// Holds a keyboard view (inside `content`, which lays it out). Until the user zooms,
// the keyboard is drawn as large as the room allows, between MIN_ZOOM and its natural
// size, with no scroll bars (unless even MIN_ZOOM does not fit); after a zoom step the user's zoom stays and the keyboard
// scrolls when it does not fit. It asks for the room the keyboard needs at that size but
// takes any smaller height it is given, so it never makes a window outgrow the screen.
class KeyboardArea : public QScrollArea {
    Q_OBJECT

public:
    // The smallest zoom that still draws legible, clickable keys.
    static constexpr double MIN_ZOOM = 0.3;

    KeyboardArea(KeyboardWidget* keyboard, QWidget* content, QWidget* parent = nullptr);

    bool zoom_follows_size() const { return fit_; }
    // Changes the zoom by delta (kept on whole tenths, not below MIN_ZOOM); from then on
    // the zoom is the user's.
    void adjust_zoom(double delta);
    // Back to drawing the keyboard as large as the room allows (undoes adjust_zoom).
    void follow_room();
    // In fit mode, and once the area is on screen: the zoom at which the shown keys fill
    // the room; true when it changed (the keyboard then needs a new layout).
    bool fit_to_room();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardWidget* keyboard_;
    bool fit_ = true;
};
