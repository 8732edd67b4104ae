/*
 * Evaluates keycode text into a number. The constructor fills names_ with every alias of the
 * listed keycode groups plus the MOD_ bit constants. functions() builds, once, a table of call
 * forms such as LCTL(k), MO(n) or LT(layer, k), each ORing a base code with its masked arguments.
 * decode hands both to an ExpressionEvaluator.
 */
#include "core/keycodes/any_keycode.h"

#include "core/keycodes/keycodes.h"

namespace {

using i64 = std::int64_t;
using Function = ExpressionEvaluator::Function;

}  // namespace

AnyKeycode::AnyKeycode()
{
    // QHash::insert replaces existing entries, so an alias found in two groups takes the code from
    // the later group in this list.
    for (const KeycodeGroup* g :
         {&KEYCODES_SPECIAL, &KEYCODES_BASIC, &KEYCODES_SHIFTED, &KEYCODES_ISO, &KEYCODES_BACKLIGHT,
          &KEYCODES_MEDIA, &KEYCODES_USER, &KEYCODES_DIAL_BASE, &KEYCODES_RGBLIGHT,
          &KEYCODES_RGBLIGHT_MODE, &KEYCODES_RGB_MATRIX_CONTROL_ADV,
          &KEYCODES_RGB_MATRIX_CONTROL_ADV_LOGO, &KEYCODES_RGB_MATRIX_CONTROL_BASE,
          &KEYCODES_UG_RGB_MATRIX_BASE, &KEYCODES_UG_RGB_MATRIX_ADV, &KEYCODES_RGB_MATRIX_IND,
          &KEYCODES_RGB_MATRIX_IND_ADV}) {
        for (const Keycode* k : *g)
            for (const QString& a : k->alias())
                names_.insert(a, k->code());
    }
    // Bare modifier masks, for arguments written as MOD_LCTL | MOD_LSFT.
    const std::pair<const char*, int> mods[] = {
        {"MOD_LCTL", MOD_LCTL}, {"MOD_LSFT", MOD_LSFT}, {"MOD_LALT", MOD_LALT},
        {"MOD_LGUI", MOD_LGUI}, {"MOD_RCTL", MOD_RCTL}, {"MOD_RSFT", MOD_RSFT},
        {"MOD_RALT", MOD_RALT}, {"MOD_RGUI", MOD_RGUI}, {"MOD_MEH", MOD_MEH},
        {"MOD_HYPR", MOD_HYPR},
    };
    for (const auto& m : mods)
        names_.insert(QLatin1String(m.first), m.second);
}

const QHash<QString, Function>& AnyKeycode::functions()
{
    // An immediately invoked lambda builds the table on the first call. C++ runs that
    // initialisation once, even across threads.
    static const QHash<QString, Function> table = [] {
        QHash<QString, Function> t;
        // Each name takes one argument, ORed in unmasked, so LCTL(LSFT(k)) gives QK_LCTL | QK_LSFT
        // | k. The count stored with every entry matches the arguments its lambda reads.
        auto wrapper = [&](std::initializer_list<const char*> names, int base) {
            for (const char* n : names)
                t.insert(QLatin1String(n),
                         {1, [base](const std::vector<i64>& a) { return base | a[0]; }});
        };
        wrapper({"LCTL", "C"}, QK_LCTL);
        wrapper({"LSFT", "S"}, QK_LSFT);
        wrapper({"LALT", "A", "LOPT"}, QK_LALT);
        wrapper({"LGUI", "G", "LCMD", "LWIN"}, QK_LGUI);
        wrapper({"RCTL"}, QK_RCTL);
        wrapper({"RSFT"}, QK_RSFT);
        wrapper({"RALT", "ALGR", "ROPT"}, QK_RALT);
        wrapper({"RGUI", "RCMD", "RWIN"}, QK_RGUI);
        // Combined bases let C_S(k) equal LCTL(LSFT(k)).
        wrapper({"C_S"}, QK_LCTL | QK_LSFT);
        wrapper({"HYPR"}, QK_LCTL | QK_LSFT | QK_LALT | QK_LGUI);
        wrapper({"MEH"}, QK_LCTL | QK_LSFT | QK_LALT);
        wrapper({"LCAG"}, QK_LCTL | QK_LALT | QK_LGUI);
        wrapper({"SGUI", "SCMD", "SWIN", "LSG"}, QK_LGUI | QK_LSFT);
        wrapper({"LCA"}, QK_LCTL | QK_LALT);
        wrapper({"LSA"}, QK_LSFT | QK_LALT);
        wrapper({"RSA", "SAGR"}, QK_RSFT | QK_RALT);
        wrapper({"RCS"}, QK_RCTL | QK_RSFT);
        wrapper({"LCG"}, QK_LCTL | QK_LGUI);
        wrapper({"RCG"}, QK_RCTL | QK_RGUI);

        // Only the low 8 bits of the argument are kept: MO(3) and MO(259) both give QK_MOMENTARY |
        // 3.
        auto layer = [&](const char* name, int base) {
            t.insert(QLatin1String(name),
                     {1, [base](const std::vector<i64>& a) { return base | (a[0] & 0xFF); }});
        };
        // TO's base already holds ON_PRESS shifted left by 4, beside the layer number in the low
        // bits.
        layer("TO", QK_TO | (ON_PRESS << 4));
        layer("MO", QK_MOMENTARY);
        layer("DF", QK_DEF_LAYER);
        layer("TG", QK_TOGGLE_LAYER);
        layer("OSL", QK_ONE_SHOT_LAYER);
        layer("OSM", QK_ONE_SHOT_MOD);
        layer("TT", QK_LAYER_TAP_TOGGLE);
        layer("TD", QK_TAP_DANCE);
        // The layer takes 4 bits at bit 8 and the key takes the low byte: LT(2, k) gives
        // QK_LAYER_TAP | 0x200 | (k & 0xFF).
        t.insert(QStringLiteral("LT"), {2, [](const std::vector<i64>& a) {
                                            return QK_LAYER_TAP | ((a[0] & 0xF) << 8) |
                                                   (a[1] & 0xFF);
                                        }});
        // The layer sits in bits 4 to 7 and the modifiers in the low 4 bits: LM(1, m) gives
        // QK_LAYER_MOD | 0x10 | (m & 0xF).
        t.insert(QStringLiteral("LM"), {2, [](const std::vector<i64>& a) {
                                            return QK_LAYER_MOD | ((a[0] & 0xF) << 4) |
                                                   (a[1] & 0xF);
                                        }});
        // Five modifier bits sit at bit 8 above an 8-bit key, so any modifier bits carried by the
        // key itself are dropped.
        t.insert(QStringLiteral("MT"), {2, [](const std::vector<i64>& a) {
                                            return QK_MOD_TAP | ((a[0] & 0x1F) << 8) |
                                                   (a[1] & 0xFF);
                                        }});

        // MT with the modifiers fixed by the name; as in MT, only their low five bits are kept.
        auto mod_tap = [&](std::initializer_list<const char*> names, int mods) {
            for (const char* n : names)
                t.insert(QLatin1String(n), {1, [mods](const std::vector<i64>& a) {
                                                return QK_MOD_TAP | ((mods & 0x1F) << 8) |
                                                       (a[0] & 0xFF);
                                            }});
        };
        mod_tap({"LCTL_T", "CTL_T"}, MOD_LCTL);
        mod_tap({"RCTL_T"}, MOD_RCTL);
        mod_tap({"LSFT_T", "SFT_T"}, MOD_LSFT);
        mod_tap({"RSFT_T"}, MOD_RSFT);
        mod_tap({"LALT_T", "LOPT_T", "ALT_T", "OPT_T"}, MOD_LALT);
        mod_tap({"RALT_T", "ROPT_T", "ALGR_T"}, MOD_RALT);
        mod_tap({"LGUI_T", "LCMD_T", "LWIN_T", "GUI_T", "CMD_T", "WIN_T"}, MOD_LGUI);
        mod_tap({"RGUI_T", "RCMD_T", "RWIN_T"}, MOD_RGUI);
        mod_tap({"C_S_T"}, MOD_LCTL | MOD_LSFT);
        mod_tap({"MEH_T"}, MOD_LCTL | MOD_LSFT | MOD_LALT);
        mod_tap({"LCAG_T"}, MOD_LCTL | MOD_LALT | MOD_LGUI);
        mod_tap({"RCAG_T"}, MOD_RCTL | MOD_RALT | MOD_RGUI);
        mod_tap({"HYPR_T", "ALL_T"}, MOD_LCTL | MOD_LSFT | MOD_LALT | MOD_LGUI);
        mod_tap({"SGUI_T", "SCMD_T", "SWIN_T", "LSG_T"}, MOD_LGUI | MOD_LSFT);
        mod_tap({"LCA_T"}, MOD_LCTL | MOD_LALT);
        mod_tap({"LSA_T"}, MOD_LSFT | MOD_LALT);
        mod_tap({"RSA_T", "SAGR_T"}, MOD_RSFT | MOD_RALT);
        mod_tap({"RCS_T"}, MOD_RCTL | MOD_RSFT);
        mod_tap({"LCG_T"}, MOD_LCTL | MOD_LGUI);
        mod_tap({"RCG_T"}, MOD_RCTL | MOD_RGUI);
        return t;
    }();
    return table;
}

AnyKeycodeValue AnyKeycode::decode(const QString& text) const
{
    // A new evaluator is built for each call over names_ and the shared table. Nothing it throws
    // is caught here.
    return ExpressionEvaluator(names_, functions()).evaluate(text);
}
