#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include "core/keycodes/keymap/keymap_tables.h"

// The keyboard languages offered in the "键盘布局" menu, in menu order.
struct KeyboardLanguage {
    QString menu_name;  // untranslated; shown through the translation context KeyboardLayout
    const KeymapOverride* table;

    QString translated_menu_name() const;
};

class KeymapList {
public:
    constexpr KeymapList() = default;
    const std::vector<KeyboardLanguage>& list() const;
    std::vector<KeyboardLanguage>::const_iterator begin() const { return list().begin(); }
    std::vector<KeyboardLanguage>::const_iterator end() const { return list().end(); }
    std::size_t size() const { return list().size(); }
    const KeyboardLanguage& operator[](std::size_t i) const { return list()[i]; }
    // The entry with this menu name, or null.
    const KeyboardLanguage* find(const QString& menu_name) const;
};
extern const KeymapList KEYMAPS;

// Every name of the table must be a catalogue primary name; throws RuntimeError
// "Misconfigured - cannot find QMK keycode {}" otherwise.
void check_keymap_table(const KeymapOverride& table);
// The same for every built-in table.
void check_keymaps();

// Builds the catalogue and checks the built-in tables; on a fault prints the message to
// standard error and ends the program. Runs when the program loads; calling it again
// is harmless.
void keycodes_startup_check();
