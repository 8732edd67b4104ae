/*
 * Finds the basic keycode of a key press. The platform scan code is tried first; failing that,
 * Qt's key code is turned into a recorder alias for letters, digits, F1 to F12 and the keys named
 * below, and that alias is looked up in the catalogue. Only codes below 256 count; anything else
 * gives -1.
 */
#include "gui/widgets/pressed_keycode.h"

#include <QKeyEvent>

#include "core/keycodes/keycodes.h"

namespace {

// Keys Qt names alike on every platform, by the keycode's recorder name.
const char* recorder_name_of(int key)
{
    // Qt keys not listed here, and not handled as letters, digits or function keys, give no name,
    // and the caller returns -1.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "enter";
    case Qt::Key_Escape:
        return "esc";
    case Qt::Key_Tab:
        return "tab";
    case Qt::Key_Backspace:
        return "backspace";
    case Qt::Key_Space:
        return "space";
    case Qt::Key_Left:
        return "left";
    case Qt::Key_Right:
        return "right";
    case Qt::Key_Up:
        return "up";
    case Qt::Key_Down:
        return "down";
    default:
        return nullptr;
    }
}

int basic_code(const Keycode* keycode)
{
    // A missing entry, or one with a code of 256 or more, gives -1.
    return keycode && keycode->code() < 256 ? keycode->code() : -1;
}

}  // namespace

int pressed_keycode(const QKeyEvent& event)
{
    // A scan code of 0 means the platform gave none, so the lookup is skipped.
    if (event.nativeScanCode() != 0) {
        const int code = scan_code_keycode(event.nativeScanCode());
        if (code >= 0)
            return code;
    }
    const int key = event.key();
    // Qt's letter, digit and F-key codes are contiguous, so offsets give the alias: Key_C gives
    // "c", Key_7 gives "7", Key_F5 gives "f5".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return basic_code(Keycode::find_by_recorder_alias(QString(QChar('a' + (key - Qt::Key_A)))));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return basic_code(Keycode::find_by_recorder_alias(QString(QChar('0' + (key - Qt::Key_0)))));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return basic_code(
            Keycode::find_by_recorder_alias(QString("f%1").arg(key - Qt::Key_F1 + 1)));
    if (const char* name = recorder_name_of(key))
        return basic_code(Keycode::find_by_recorder_alias(name));
    return -1;
}
