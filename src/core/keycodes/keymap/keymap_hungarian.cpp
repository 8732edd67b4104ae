/*
 * Holds the key-cap labels for the Hungarian layout, built once on first call and keyed by
 * catalogue primary name. Letters trade places against the US caps: KC_Y shows Z and KC_Z shows Y.
 * Keys whose cap holds a single letter, such as KC_0 with Ö, have no line break and give the AltGr
 * sign after three blanks.
 */
#include "core/keycodes/keymap/keymap_tables.h"

// Hungarian (QWERTZ, ISO): 0 left of 1, Ö Ü Ó after the digits, accented vowels beside
// L and Enter, AltGr signs on most letters.
const KeymapOverride& keymap_hungarian()
{
    // Every key name here must exist in the keycode catalogue; keycodes_startup_check ends the
    // program otherwise.
    static const KeymapOverride t = {
        {"KC_GRAVE", "§\n0"},
        {"KC_1", "'\n1   ~"},
        {"KC_2", "\"\n2   ˇ"},
        {"KC_3", "+\n3   ^"},
        {"KC_4", "!\n4   ˘"},
        {"KC_5", "%\n5   °"},
        {"KC_6", "/\n6   ˛"},
        {"KC_7", "=\n7   `"},
        {"KC_8", "(\n8   ˙"},
        {"KC_9", ")\n9   ´"},
        {"KC_0", "Ö   ˝"},
        {"KC_MINUS", "Ü   ¨"},
        {"KC_EQUAL", "Ó   ¸"},
        {"KC_Q", "Q\n   \\"},
        {"KC_W", "W\n   |"},
        {"KC_E", "E\n   Ä"},
        {"KC_Y", "Z"},
        {"KC_U", "U\n   €"},
        {"KC_I", "I\n   Í"},
        {"KC_LBRACKET", "Ő   ÷"},
        {"KC_RBRACKET", "Ú   ×"},
        {"KC_A", "A\n   ä"},
        {"KC_S", "S\n   đ"},
        {"KC_D", "D\n   Đ"},
        {"KC_F", "F\n   ["},
        {"KC_G", "G\n   ]"},
        {"KC_J", "J\n   í"},
        {"KC_K", "K\n   ł"},
        {"KC_L", "L\n   Ł"},
        {"KC_SCOLON", "É   $"},
        {"KC_QUOTE", "Á   ß"},
        {"KC_NONUS_HASH", "Ű   ¤"},
        {"KC_NONUS_BSLASH", "Í   <"},
        {"KC_Z", "Y\n   >"},
        {"KC_X", "X\n   #"},
        {"KC_C", "C\n   &"},
        {"KC_V", "V\n   @"},
        {"KC_B", "B\n   {"},
        {"KC_N", "N\n   }"},
        {"KC_COMMA", "?\n,   ;"},
        {"KC_DOT", ":\n.   >"},
        {"KC_SLASH", "_\n-   *"},
    };
    return t;
}
