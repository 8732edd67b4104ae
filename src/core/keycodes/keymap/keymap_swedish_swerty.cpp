#include "core/keycodes/keymap/keymap_tables.h"

// Swedish SWERTY: the US layout with Å Ö Ä in place of [ ; ' (those signs move to
// AltGr) and a few more AltGr signs.
const KeymapOverride& keymap_swedish_swerty()
{
    static const KeymapOverride t = {
        {"KC_GRAVE", "~\n`   §"}, {"KC_2", "@\n2   ²"},        {"KC_3", "#\n3   ³"},
        {"KC_4", "$\n4   £"},     {"KC_5", "%\n5   €"},        {"KC_6", "^\n6   ¨"},
        {"KC_7", "&\n7   {"},     {"KC_8", "*\n8   ["},        {"KC_9", "(\n9   ]"},
        {"KC_0", ")\n0   }"},     {"KC_MINUS", "_\n-   \\"},   {"KC_EQUAL", "+\n=   ´"},
        {"KC_E", "E\n   é"},      {"KC_O", "O\n   ø"},         {"KC_P", "P\n   ¶"},
        {"KC_LBRACKET", "Å   ["}, {"KC_RBRACKET", "^\n¨   ]"}, {"KC_SCOLON", "Ö   ;"},
        {"KC_QUOTE", "Ä   '"},    {"KC_M", "M\n   µ"},         {"KC_DOT", ">\n.   …"},
    };
    return t;
}
