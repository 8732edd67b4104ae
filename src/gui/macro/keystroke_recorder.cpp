#include "gui/macro/keystroke_recorder.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/keycodes/keycodes.h"

#if defined(Q_OS_LINUX)
#include "gui/macro/linux_recorder.h"
#elif defined(Q_OS_WIN)
#include "gui/macro/windows_recorder.h"
#endif

KeystrokeRecorder::KeystrokeRecorder(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<KeyPtr>("KeyPtr");
}

KeystrokeRecorder* KeystrokeRecorder::create(QWidget* parent)
{
#if defined(Q_OS_LINUX)
    return new LinuxRecorder(parent);
#elif defined(Q_OS_WIN)
    return new WindowsRecorder(parent);
#else
    Q_UNUSED(parent);
    return nullptr;
#endif
}

void KeystrokeRecorder::show_at_top_centre()
{
    show();
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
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
