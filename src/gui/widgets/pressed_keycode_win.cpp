#include "gui/widgets/pressed_keycode.h"

int scan_code_keycode(unsigned)
{
    // Windows scan codes are left to the key Qt reports.
    return -1;
}
