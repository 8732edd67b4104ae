#include "gui/widgets/pressed_keycode.h"

#include <QString>

#include "core/keycodes/keycodes.h"
#include "core/recorder/recorder_key_names.h"

int scan_code_keycode(unsigned scan_code)
{
    // X11 and Wayland key codes are the kernel's input codes plus 8.
    if (scan_code < 8)
        return -1;
    const Keycode* keycode =
        Keycode::find_by_recorder_alias(QString::fromUtf8(recorder_key_name(int(scan_code - 8))));
    return keycode && keycode->code() < 256 ? keycode->code() : -1;
}
