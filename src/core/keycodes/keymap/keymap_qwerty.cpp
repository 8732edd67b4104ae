#include "core/keycodes/keymap/keymap_tables.h"

// The catalogue's own labels are the US layout.
const KeymapOverride& keymap_qwerty()
{
    static const KeymapOverride t;
    return t;
}
