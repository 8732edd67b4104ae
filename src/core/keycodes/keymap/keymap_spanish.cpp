/*
 * Holds the Spanish key-cap labels, built once on first call and keyed by catalogue primary name.
 */
#include "core/keycodes/keymap/keymap_tables.h"

// Spanish (ISO): º/ª left of 1, Ñ beside L, Ç next to Enter, € on AltGr+E.
const KeymapOverride& keymap_spanish()
{
    // Shifted sign first, unshifted after the line break, AltGr sign after the blanks: KC_2 reads
    // " over 2 with @ on AltGr.
    static const KeymapOverride t = {
        {"KC_GRAVE", "ª\nº   \\"},
        {"KC_1", "!\n1   |"},
        {"KC_2", "\"\n2   @"},
        {"KC_3", "·\n3   #"},
        {"KC_6", "&\n6   ¬"},
        {"KC_7", "/\n7"},
        {"KC_8", "(\n8"},
        {"KC_9", ")\n9"},
        {"KC_0", "=\n0"},
        {"KC_E", "E\n     €"},
        {"KC_MINUS", "?\n'"},
        {"KC_EQUAL", "¿\n¡"},
        {"KC_LBRACKET", "^\n`   ["},
        {"KC_RBRACKET", "*\n+   ]"},
        {"KC_SCOLON", "Ñ"},
        {"KC_QUOTE", "¨\n´   {"},
        {"KC_NONUS_BSLASH", ">\n<"},
        {"KC_BSLASH", "Ç   }"},
        {"KC_COMMA", ";\n,"},
        {"KC_DOT", ":\n."},
        {"KC_SLASH", "_\n-"},
    };
    return t;
}
