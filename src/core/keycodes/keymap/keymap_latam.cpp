/*
 * Holds the Latin American key-cap labels, built once on first call and keyed by catalogue primary
 * name; each gives the shifted sign, a line break and the unshifted one, with AltGr signs after
 * three blanks, while KC_SCOLON has one legend only.
 */
#include "core/keycodes/keymap/keymap_tables.h"

// Latin American (ISO): Ñ beside L, ¿ ¡ after the digits, @ on AltGr+Q.
const KeymapOverride& keymap_latam()
{
    static const KeymapOverride t = {
        {"KC_GRAVE", "°\n|   ¬"},  {"KC_2", "\"\n2"},        {"KC_6", "&\n6"},
        {"KC_7", "/\n7"},          {"KC_8", "(\n8"},         {"KC_9", ")\n9"},
        {"KC_0", "=\n0"},          {"KC_Q", "Q\n   @"},      {"KC_MINUS", "?\n'   \\"},
        {"KC_EQUAL", "¡\n¿"},      {"KC_LBRACKET", "¨\n´"},  {"KC_RBRACKET", "*\n+   ~"},
        {"KC_SCOLON", "Ñ"},        {"KC_QUOTE", "[\n{   ^"}, {"KC_NONUS_BSLASH", ">\n<"},
        {"KC_BSLASH", "]\n}   `"}, {"KC_COMMA", ";\n,"},     {"KC_DOT", ":\n."},
        {"KC_SLASH", "_\n-"},
    };
    return t;
}
