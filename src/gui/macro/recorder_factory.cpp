/*
 * Picks the keystroke recorder at compile time: a LinuxRecorder on Linux, a WindowsRecorder on
 * Windows, and null on any other platform, each made with the given parent.
 */
#include "gui/macro/recorder_factory.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "gui/macro/linux_recorder.h"
#elif defined(Q_OS_WIN)
#include "gui/macro/windows_recorder.h"
#endif

KeystrokeRecorder* make_keystroke_recorder(QWidget* parent)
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
