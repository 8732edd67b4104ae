/*
 * Maps a Linux input key code to the lower-case name the recorder writes after "down:" or "up:",
 * using one switch over the codes from linux/input-event-codes.h. Each name is a string literal,
 * so the returned pointer stays valid for the whole run and the caller never frees it. Keypad
 * digits, Enter, minus, equal, comma, dot and slash share a case with their main-block key, so a
 * recording cannot tell the two apart. Keypad plus and asterisk get names of their own because no
 * main-block key shares a case with them. Codes outside the table, including negative ones, fall
 * to "unknown".
 */
#include "core/recorder/recorder_key_names.h"

#include <linux/input-event-codes.h>

// The name depends only on the code passed in, never on modifiers: KEY_A gives "a" whether or not
// shift is held.
const char* recorder_key_name(int code)
{
    switch (code) {
    case KEY_A:
        return "a";
    case KEY_B:
        return "b";
    case KEY_C:
        return "c";
    case KEY_D:
        return "d";
    case KEY_E:
        return "e";
    case KEY_F:
        return "f";
    case KEY_G:
        return "g";
    case KEY_H:
        return "h";
    case KEY_I:
        return "i";
    case KEY_J:
        return "j";
    case KEY_K:
        return "k";
    case KEY_L:
        return "l";
    case KEY_M:
        return "m";
    case KEY_N:
        return "n";
    case KEY_O:
        return "o";
    case KEY_P:
        return "p";
    case KEY_Q:
        return "q";
    case KEY_R:
        return "r";
    case KEY_S:
        return "s";
    case KEY_T:
        return "t";
    case KEY_U:
        return "u";
    case KEY_V:
        return "v";
    case KEY_W:
        return "w";
    case KEY_X:
        return "x";
    case KEY_Y:
        return "y";
    case KEY_Z:
        return "z";
    // Each digit key and its keypad twin fall through to one return, e.g. KEY_KP1 and KEY_1 both
    // give "1".
    case KEY_1:
    case KEY_KP1:
        return "1";
    case KEY_2:
    case KEY_KP2:
        return "2";
    case KEY_3:
    case KEY_KP3:
        return "3";
    case KEY_4:
    case KEY_KP4:
        return "4";
    case KEY_5:
    case KEY_KP5:
        return "5";
    case KEY_6:
    case KEY_KP6:
        return "6";
    case KEY_7:
    case KEY_KP7:
        return "7";
    case KEY_8:
    case KEY_KP8:
        return "8";
    case KEY_9:
    case KEY_KP9:
        return "9";
    case KEY_0:
    case KEY_KP0:
        return "0";
    case KEY_ENTER:
    case KEY_KPENTER:
        return "enter";
    case KEY_ESC:
        return "esc";
    case KEY_BACKSPACE:
        return "backspace";
    case KEY_TAB:
        return "tab";
    case KEY_SPACE:
        return "space";
    case KEY_MINUS:
    case KEY_KPMINUS:
        return "-";
    case KEY_EQUAL:
    case KEY_KPEQUAL:
        return "=";
    case KEY_LEFTBRACE:
        return "[";
    case KEY_RIGHTBRACE:
        return "]";
    case KEY_BACKSLASH:
        return "\\";
    case KEY_SEMICOLON:
        return ";";
    case KEY_APOSTROPHE:
        return "'";
    case KEY_GRAVE:
        return "`";
    case KEY_COMMA:
    case KEY_KPCOMMA:
        return ",";
    case KEY_DOT:
    case KEY_KPDOT:
        return ".";
    case KEY_SLASH:
    case KEY_KPSLASH:
        return "/";
    case KEY_KPPLUS:
        return "+";
    case KEY_KPASTERISK:
        return "*";
    // Some names have more than one word and keep the space ("caps lock", "page up"), so the
    // output line "down:caps lock" has to be split at the colon, not at spaces.
    case KEY_CAPSLOCK:
        return "caps lock";
    case KEY_F1:
        return "f1";
    case KEY_F2:
        return "f2";
    case KEY_F3:
        return "f3";
    case KEY_F4:
        return "f4";
    case KEY_F5:
        return "f5";
    case KEY_F6:
        return "f6";
    case KEY_F7:
        return "f7";
    case KEY_F8:
        return "f8";
    case KEY_F9:
        return "f9";
    case KEY_F10:
        return "f10";
    case KEY_F11:
        return "f11";
    case KEY_F12:
        return "f12";
    // KEY_SYSRQ is the code the Print Screen key sends on PC keyboards, hence this name.
    case KEY_SYSRQ:
        return "print screen";
    case KEY_SCROLLLOCK:
        return "scroll lock";
    case KEY_PAUSE:
        return "pause";
    case KEY_INSERT:
        return "insert";
    case KEY_HOME:
        return "home";
    case KEY_PAGEUP:
        return "page up";
    case KEY_DELETE:
        return "delete";
    case KEY_END:
        return "end";
    case KEY_PAGEDOWN:
        return "page down";
    case KEY_RIGHT:
        return "right";
    case KEY_LEFT:
        return "left";
    case KEY_DOWN:
        return "down";
    case KEY_UP:
        return "up";
    case KEY_NUMLOCK:
        return "num lock";
    case KEY_COMPOSE:
        return "menu";
    case KEY_LEFTCTRL:
        return "left ctrl";
    case KEY_LEFTSHIFT:
        return "left shift";
    // Left Alt is written as plain "alt", while right Alt is "right alt"; the other left modifiers
    // carry their side in the name.
    case KEY_LEFTALT:
        return "alt";
    // Both meta keys are named after the Windows key: "left windows" and "right windows".
    case KEY_LEFTMETA:
        return "left windows";
    case KEY_RIGHTCTRL:
        return "right ctrl";
    case KEY_RIGHTSHIFT:
        return "right shift";
    case KEY_RIGHTALT:
        return "right alt";
    case KEY_RIGHTMETA:
        return "right windows";
    // Keys not listed, such as F13 and above or media keys, all end here, so different keys can
    // produce the same "unknown" line.
    default:
        return "unknown";
    }
}
