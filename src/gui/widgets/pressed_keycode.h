#pragma once

class QKeyEvent;

// The basic keycode of the physical key behind a key press, as if no modifier were
// held (left and right modifiers told apart); -1 when the key has none. The platform's
// scan code decides where there is one; otherwise the key Qt reports.
int pressed_keycode(const QKeyEvent& event);

// The platform part: the keycode of a native scan code, -1 when unknown.
int scan_code_keycode(unsigned scan_code);
