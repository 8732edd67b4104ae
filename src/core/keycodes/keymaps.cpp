/*
 * Lists the offered keyboard languages with their label tables and checks at startup that each
 * table names only keys the keycode catalogue knows. KEYMAPS has a constexpr constructor and
 * reaches its entries only through list(), a function-local static built on first use, so it can
 * be used before other static objects are initialised. keycodes_startup_check builds the catalogue
 * before checking and ends the program on a bad name.
 */
#include "core/keycodes/keymaps.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"

const KeymapList KEYMAPS;

QString KeyboardLanguage::translated_menu_name() const
{
    // The untranslated name is the source text; Qt returns it unchanged when no translation for it
    // is loaded.
    return QCoreApplication::translate("KeyboardLayout", menu_name.toUtf8().constData());
}

const std::vector<KeyboardLanguage>& KeymapList::list() const
{
    static const std::vector<KeyboardLanguage> all = {
        {QStringLiteral("QWERTY"), &keymap_qwerty()},
        {QStringLiteral("丹麦(QWERTY)"), &keymap_danish()},
        {QStringLiteral("欧盟(QWERTY)"), &keymap_eurkey()},
        {QStringLiteral("法国(AZERTY)"), &keymap_french()},
        {QStringLiteral("德国(QWERTZ)"), &keymap_german()},
        {QStringLiteral("以色列(Standard)"), &keymap_hebrew()},
        {QStringLiteral("匈牙利(QWERTZ)"), &keymap_hungarian()},
        {QStringLiteral("拉丁美洲(QWERTY)"), &keymap_latam()},
        {QStringLiteral("挪威(QWERTY)"), &keymap_norwegian()},
        {QStringLiteral("俄罗斯(ЙЦУКЕН)"), &keymap_russian()},
        {QStringLiteral("斯洛伐克(QWERTY)"), &keymap_slovak()},
        {QStringLiteral("西班牙(QWERTY)"), &keymap_spanish()},
        {QStringLiteral("瑞典(QWERTY)"), &keymap_swedish()},
        {QStringLiteral("瑞典(SWERTY)"), &keymap_swedish_swerty()},
        {QStringLiteral("瑞士(QWERTZ)"), &keymap_swiss()},
    };
    return all;
}

const KeyboardLanguage* KeymapList::find(const QString& menu_name) const
{
    // Linear, exact, case-sensitive match on the untranslated name; the first match wins.
    for (const KeyboardLanguage& k : list())
        if (k.menu_name == menu_name)
            return &k;
    return nullptr;
}

void check_keymap_table(const KeymapOverride& table)
{
    // Stops at the first unknown name; QHash order decides which one is reported.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!Keycode::find_by_qmk_id(it.key()))
            throw RuntimeError(
                QStringLiteral("Misconfigured - cannot find QMK keycode %1").arg(it.key()));
    }
}

void check_keymaps()
{
    for (const KeyboardLanguage& k : KEYMAPS)
        check_keymap_table(*k.table);
}

void keycodes_startup_check()
{
    // Must come first: the check looks names up in the catalogue this builds.
    Keycode::initialize();
    try {
        check_keymaps();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        std::exit(1);
    }
}
