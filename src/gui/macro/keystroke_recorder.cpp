/*
 * The base recorder places its window and turns recorder key names into KeyDown or KeyUp records
 * for subclasses.
 */
#include "gui/macro/keystroke_recorder.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/keycodes/keycodes.h"

KeystrokeRecorder::KeystrokeRecorder(QWidget* parent) : QWidget(parent)
{
    // Registering KeyPtr lets keystroke() travel through queued connections.
    qRegisterMetaType<KeyPtr>("KeyPtr");
}

void KeystrokeRecorder::show_at_top_centre()
{
    show();
    // Showing first and then adjusting the size makes width() reliable for centring.
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the window stays wherever show() put it.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center().x() - width() / 2, 0);
}

void KeystrokeRecorder::report(bool down, const QString& name)
{
    Keycode* keycode = Keycode::find_by_recorder_alias(name);
    if (!keycode)
        return;
    if (down)
        emit keystroke(std::make_shared<KeyDown>(keycode));
    else
        emit keystroke(std::make_shared<KeyUp>(keycode));
}
