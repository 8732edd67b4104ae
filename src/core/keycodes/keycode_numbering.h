#pragma once

#include <optional>

// Keyboards whose firmware reports VIA protocol 12 or later number most keycodes above
// 0xFF differently from the one numbering the rest of the program uses (quantum keys
// move from 0x5C00 to 0x7000 and up, mod-taps from 0x6000 to 0x2000, layer keys pack
// into 0x5200..0x52DF, mouse keys move inside the basic range). Keycodes are translated
// between the two where a keyboard's keycodes cross the wire, and nowhere else.
namespace keycode_numbering {

// The keycode in the newer numbering for a keycode of the program's numbering; none
// when the newer numbering has no key that does the same.
std::optional<int> to_newer(int code);
// The program's keycode for a keycode in the newer numbering; none when it has no
// equivalent.
std::optional<int> from_newer(int code);

}  // namespace keycode_numbering

// A keyboard's own keycode that has no equivalent in the program's numbering is held
// as this flag plus the code: it can never be mistaken for one of the program's
// keycodes, is shown as the keyboard's number, and is written back exactly as read.
constexpr int FOREIGN_KEYCODE_FLAG = 0x10000;

inline bool is_foreign_keycode(int code)
{
    return code >= FOREIGN_KEYCODE_FLAG && code <= (FOREIGN_KEYCODE_FLAG | 0xFFFF);
}

inline int foreign_keycode(int wire)
{
    return FOREIGN_KEYCODE_FLAG | (wire & 0xFFFF);
}

inline int foreign_wire_code(int code)
{
    return code & 0xFFFF;
}
