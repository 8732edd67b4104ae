// The fixed part of the catalogue: every static group with its entries, in the order
// the picker shows them.

#include "core/keycodes/keycodes_internal.h"

namespace {

using Id = KeycodeGroup::Id;
using keycodes_internal::group_storage;

// One table row. Text arguments are UTF-8; a null description means none.
Keycode* K(int code, const char* qmk_id, const char* label, const char* tooltip = nullptr,
           const QStringList& alias = {}, const QStringList& recorder = {},
           const char* printable = nullptr)
{
    // Converts the UTF-8 arguments and passes them in Keycode::create's order. That order is
    // printable, then recorder names, then alias, which differs from K's own parameter order. The
    // fifth argument is false for every K row.
    return Keycode::create(
        code, QString::fromUtf8(qmk_id), QString::fromUtf8(label),
        tooltip ? std::optional<QString>(QString::fromUtf8(tooltip)) : std::nullopt, false,
        printable ? std::optional<QString>(QString::fromUtf8(printable)) : std::nullopt, recorder,
        alias);
}

// Same as K but passes true as the fifth argument. It is used below for the "(kc)" templates,
// whose low byte is 0.
Keycode* M(int code, const char* qmk_id, const char* label, const char* tooltip)
{
    return Keycode::create(code, QString::fromUtf8(qmk_id), QString::fromUtf8(label),
                           QString::fromUtf8(tooltip), true);
}

// Appends to the group's storage, so within a group the order of the add calls is the order of its
// entries.
void add(Id id, Keycode* k)
{
    group_storage(id).push_back(k);
}

void build_special()
{
    // KC_NO has an empty label.
    add(Id::SPECIAL, K(0x00, "KC_NO", ""));
    add(Id::SPECIAL, K(0x01, "KC_TRNS", "▽", nullptr, {"KC_TRANSPARENT"}));
}

// Fills BASIC, BASIC_NUMPAD and BASIC_NAV, then copies the numpad and navigation entries onto the
// end of BASIC.
void build_basic()
{
    const Id B = Id::BASIC;
    // Letters map A to 0x04 through Z to 0x1D. The lowercase letter serves as both the printable
    // text and the recorder name; the alias list is empty.
    for (int i = 0; i < 26; ++i) {
        const QChar upper(QLatin1Char(char('A' + i)));
        const QString lower = QString(upper).toLower();
        add(B, Keycode::create(0x04 + i, QStringLiteral("KC_") + upper, upper,
                               QString(upper) + QStringLiteral("键"), false, lower, {lower}, {}));
    }
    // Index i pairs with digit (i + 1) % 10. For i = 0, code 0x1E is "1" under "!"; for i = 9,
    // code 0x27 is "0" under ")". The label holds the shifted character on the upper line.
    static const char* const shifted_digits = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i) {
        const int digit = (i + 1) % 10;
        const QString d = QString::number(digit);
        add(B, Keycode::create(0x1E + i, QStringLiteral("KC_") + d,
                               QString(QLatin1Char(shifted_digits[i])) + QLatin1Char('\n') + d,
                               d + QStringLiteral("键"), false, d, {d}, {}));
    }
    add(B, K(0x28, "KC_ENTER", "Enter", "回车键", {"KC_ENT"}, {"enter"}));
    add(B, K(0x29, "KC_ESCAPE", "Esc", "Esc键", {"KC_ESC"}, {"esc"}));
    add(B, K(0x2A, "KC_BSPACE", "Bksp", "退格键", {"KC_BSPC"}, {"backspace"}));
    add(B, K(0x2B, "KC_TAB", "Tab", "制表键", {}, {"tab"}));
    add(B, K(0x2C, "KC_SPACE", "Space", "空格键", {"KC_SPC"}, {"space"}));
    // Symbol keys carry a printable character, and their two-line label shows the shifted
    // character above the plain one.
    add(B, K(0x2D, "KC_MINUS", "_\n-", nullptr, {"KC_MINS"}, {"-"}, "-"));
    add(B, K(0x2E, "KC_EQUAL", "+\n=", nullptr, {"KC_EQL"}, {"="}, "="));
    add(B, K(0x2F, "KC_LBRACKET", "{\n[", nullptr, {"KC_LBRC"}, {"["}, "["));
    add(B, K(0x30, "KC_RBRACKET", "}\n]", nullptr, {"KC_RBRC"}, {"]"}, "]"));
    add(B, K(0x31, "KC_BSLASH", "|\n\\", nullptr, {"KC_BSLS"}, {"\\"}, "\\"));
    add(B, K(0x33, "KC_SCOLON", ":\n;", nullptr, {"KC_SCLN"}, {";"}, ";"));
    add(B, K(0x34, "KC_QUOTE", "\"\n'", nullptr, {"KC_QUOT"}, {"'"}, "'"));
    add(B, K(0x35, "KC_GRAVE", "~\n`", nullptr, {"KC_GRV", "KC_ZKHK"}, {"`"}, "`"));
    add(B, K(0x36, "KC_COMMA", "<\n,", nullptr, {"KC_COMM"}, {","}, ","));
    add(B, K(0x37, "KC_DOT", ">\n.", nullptr, {}, {"."}, "."));
    add(B, K(0x38, "KC_SLASH", "?\n/", nullptr, {"KC_SLSH"}, {"/"}, "/"));
    add(B, K(0x39, "KC_CAPSLOCK", "Caps\nLock", "大小写锁定键", {"KC_CLCK", "KC_CAPS"},
             {"caps lock"}));
    // F1..F12 take codes 0x3A..0x45. Each recorder name is the lowercase key name, and there is no
    // printable text.
    for (int i = 1; i <= 12; ++i) {
        const QString f = QStringLiteral("F%1").arg(i);
        add(B, Keycode::create(0x3A + i - 1, QStringLiteral("KC_") + f, f, f + QStringLiteral("键"),
                               false, std::nullopt, {f.toLower()}, {}));
    }
    add(B, K(0x65, "KC_APPLICATION", "Menu", "菜单键", {"KC_APP"},
             {"menu", "left menu", "right menu"}));
    // The eight modifiers occupy 0xE0..0xE7. Some also carry the bare recorder name ("ctrl",
    // "shift", "alt", "windows") besides the sided one.
    add(B, K(0xE0, "KC_LCTRL", "LCtrl", nullptr, {"KC_LCTL"}, {"left ctrl", "ctrl"}));
    add(B, K(0xE1, "KC_LSHIFT", "LShift", nullptr, {"KC_LSFT"}, {"left shift", "shift"}));
    add(B, K(0xE2, "KC_LALT", "LAlt", nullptr, {"KC_LOPT"}, {"alt"}));
    add(B,
        K(0xE3, "KC_LGUI", "LGui", nullptr, {"KC_LCMD", "KC_LWIN"}, {"left windows", "windows"}));
    add(B, K(0xE4, "KC_RCTRL", "RCtrl", nullptr, {"KC_RCTL"}, {"right ctrl"}));
    add(B, K(0xE5, "KC_RSHIFT", "RShift", nullptr, {"KC_RSFT"}, {"right shift"}));
    add(B, K(0xE6, "KC_RALT", "RAlt", nullptr, {"KC_ALGR", "KC_ROPT"}));
    add(B, K(0xE7, "KC_RGUI", "RGui", nullptr, {"KC_RCMD", "KC_RWIN"}, {"right windows"}));

    // Numpad keys get their own group; build_basic also appends them to BASIC at its end.
    const Id N = Id::BASIC_NUMPAD;
    add(N, K(0x53, "KC_NUMLOCK", "Num\nLock", "小键盘锁定键", {"KC_NLCK"}, {"num lock"}));
    add(N, K(0x54, "KC_KP_SLASH", "/", "小键盘除号键", {"KC_PSLS"}));
    add(N, K(0x55, "KC_KP_ASTERISK", "*", "小键盘乘号键", {"KC_PAST"}));
    add(N, K(0x56, "KC_KP_MINUS", "-", "小键盘减号键", {"KC_PMNS"}));
    add(N, K(0x57, "KC_KP_PLUS", "+", "小键盘加号键", {"KC_PPLS"}));
    add(N, K(0x58, "KC_KP_ENTER", "Num\nEnter", "小键盘回车键", {"KC_PENT"}));
    // i runs 1..10 and the digit is i % 10, so codes 0x59..0x61 are 1..9 and i = 10 gives 0x62 for
    // 0. The short name KC_P<d> goes in as an alias.
    for (int i = 1; i <= 10; ++i) {
        const QString d = QString::number(i % 10);
        add(N, Keycode::create(0x59 + i - 1, QStringLiteral("KC_KP_") + d, d,
                               QStringLiteral("小键盘数字%1键").arg(d), false, std::nullopt, {},
                               {QStringLiteral("KC_P") + d}));
    }
    add(N, K(0x63, "KC_KP_DOT", ".", "小键盘点键", {"KC_PDOT"}));
    add(N, K(0x67, "KC_KP_EQUAL", "=", "小键盘等号键", {"KC_PEQL"}));
    add(N, K(0x85, "KC_KP_COMMA", ",", "小键盘COMMA键", {"KC_PCMM"}));

    // Navigation keys also get their own group and are later appended to BASIC.
    const Id V = Id::BASIC_NAV;
    add(V, K(0x46, "KC_PSCREEN", "Print\nScreen", "截屏键", {"KC_PSCR"}));
    add(V, K(0x47, "KC_SCROLLLOCK", "Scroll\nLock", "滚动锁定键", {"KC_SLCK", "KC_BRMD"},
             {"scroll lock"}));
    add(V, K(0x48, "KC_PAUSE", "Pause", "暂停键", {"KC_PAUS", "KC_BRK", "KC_BRMU"},
             {"pause", "break"}));
    add(V, K(0x49, "KC_INSERT", "Insert", "插入键", {"KC_INS"}, {"insert"}));
    add(V, K(0x4A, "KC_HOME", "Home", "HOME键", {}, {"home"}));
    add(V, K(0x4B, "KC_PGUP", "Page\nUp", "上翻键", {}, {"page up"}));
    add(V, K(0x4C, "KC_DELETE", "Del", "删除键", {"KC_DEL"}, {"delete"}));
    add(V, K(0x4D, "KC_END", "End", "END键", {}, {"end"}));
    add(V, K(0x4E, "KC_PGDOWN", "Page\nDown", "下翻键", {"KC_PGDN"}, {"page down"}));
    add(V, K(0x4F, "KC_RIGHT", "→", "右键", {"KC_RGHT"}, {"right"}));
    add(V, K(0x50, "KC_LEFT", "←", "左键", {}, {"left"}));
    add(V, K(0x51, "KC_DOWN", "↓", "下键", {}, {"down"}));
    add(V, K(0x52, "KC_UP", "↑", "上键", {}, {"up"}));

    // The same Keycode pointers now sit in two groups. KeycodeSearch::find skips repeated
    // pointers, so a search lists each only once.
    KeycodeList& basic = group_storage(B);
    basic.insert(basic.end(), group_storage(N).begin(), group_storage(N).end());
    basic.insert(basic.end(), group_storage(V).begin(), group_storage(V).end());
}

// Shifted symbols are LSFT (0x0200) plus a basic key. For example, 0x0235 is Shift with KC_GRAVE
// (0x35), giving "~".
void build_shifted()
{
    struct Row {
        int code;
        const char* name;
        const char* label;
    };
    // The rows follow the picker's order, not numeric order.
    static const Row rows[] = {
        {0x0235, "KC_TILD", "~"}, {0x021E, "KC_EXLM", "!"}, {0x021F, "KC_AT", "@"},
        {0x0220, "KC_HASH", "#"}, {0x0221, "KC_DLR", "$"},  {0x0222, "KC_PERC", "%"},
        {0x0223, "KC_CIRC", "^"}, {0x0224, "KC_AMPR", "&"}, {0x0225, "KC_ASTR", "*"},
        {0x0226, "KC_LPRN", "("}, {0x0227, "KC_RPRN", ")"}, {0x022D, "KC_UNDS", "_"},
        {0x022E, "KC_PLUS", "+"}, {0x022F, "KC_LCBR", "{"}, {0x0230, "KC_RCBR", "}"},
        {0x0236, "KC_LT", "<"},   {0x0237, "KC_GT", ">"},   {0x0233, "KC_COLN", ":"},
        {0x0231, "KC_PIPE", "|"}, {0x0238, "KC_QUES", "?"}, {0x0234, "KC_DQUO", "\""},
    };
    for (const Row& r : rows)
        add(Id::SHIFTED, K(r.code, r.name, r.label));
}

// JIS and ISO keys go in ISO; the Korean language keys go in ISO_KR and are then appended to ISO
// as well.
void build_iso()
{
    const Id I = Id::ISO;
    add(I, K(0x32, "KC_NONUS_HASH", "~\n#", "Non-US # and ~", {"KC_NUHS"}));
    add(I, K(0x64, "KC_NONUS_BSLASH", "|\n\\", "Non-US \\ and |", {"KC_NUBS"}));
    add(I, K(0x87, "KC_RO", "_\n\\", "JIS \\ and _", {"KC_INT1"}));
    add(I, K(0x88, "KC_KANA", "カタカナ\nひらがな", "JIS 片假名/平假名切换键", {"KC_INT2"}));
    add(I, K(0x89, "KC_JYEN", "|\n¥", "JIS ¥ and |", {"KC_INT3"}));
    add(I, K(0x8A, "KC_HENK", "変換", "JIS 变换键", {"KC_INT4"}));
    add(I, K(0x8B, "KC_MHEN", "無変換", "JIS 无变换键", {"KC_INT5"}));
    const Id R = Id::ISO_KR;
    add(R, K(0x90, "KC_LANG1", "한영\nかな", "韩文汉/英切换键, 日文假名键", {"KC_HAEN"}));
    add(R, K(0x91, "KC_LANG2", "漢字\n英数", "韩文汉字键, 日文英数键", {"KC_HANJ"}));
    KeycodeList& iso = group_storage(I);
    iso.insert(iso.end(), group_storage(R).begin(), group_storage(R).end());
}

void build_boot()
{
    // RESET keeps the older number 0x5C00. keycode_numbering pairs it with QK_BOOTLOADER in the
    // newer numbering.
    add(Id::BOOT, K(0x5C00, "RESET", "复位", "复位至引导加载程序"));
}

// Holds one-shot modifiers, modifier-plus-key templates, mod-tap templates and the space-cadet
// keys, in picker order.
void build_modifiers()
{
    const Id G = Id::MODIFIERS;
    // OSM codes are 0x5500 plus modifier bits: 1 Ctrl, 2 Shift, 4 Alt, 8 Gui, and 0x10 for the
    // right side. So 0x5512 is right Shift, and 0x5503 (1 | 2) is Ctrl and Shift.
    add(G, K(0x5502, "OSM(MOD_LSFT)", "OSM\nLSft", "按下激活左Shift键"));
    add(G, K(0x5501, "OSM(MOD_LCTL)", "OSM\nLCtl", "按下激活左Ctrl键"));
    add(G, K(0x5504, "OSM(MOD_LALT)", "OSM\nLAlt", "按下激活左Alt键"));
    add(G, K(0x5508, "OSM(MOD_LGUI)", "OSM\nLGUI", "按下激活左Gui键"));
    add(G, K(0x5512, "OSM(MOD_RSFT)", "OSM\nRSft", "按下激活右Shift键"));
    add(G, K(0x5511, "OSM(MOD_RCTL)", "OSM\nRCtl", "按下激活右Ctrl键"));
    add(G, K(0x5514, "OSM(MOD_RALT)", "OSM\nRAlt", "按下激活右Alt键"));
    add(G, K(0x5518, "OSM(MOD_RGUI)", "OSM\nRGUI", "按下激活右Gui键"));
    add(G, K(0x5503, "OSM(MOD_LCTL|MOD_LSFT)", "OSM\nCS", "按下激活左Ctrl键和左Shift键"));
    add(G, K(0x5505, "OSM(MOD_LCTL|MOD_LALT)", "OSM\nCA", "按下激活左Ctrl键和左Alt键"));
    add(G, K(0x5509, "OSM(MOD_LCTL|MOD_LGUI)", "OSM\nCG", "按下激活左Ctrl键和左Gui键"));
    add(G, K(0x5506, "OSM(MOD_LSFT|MOD_LALT)", "OSM\nSA", "按下激活左Shift键和左Alt键"));
    add(G, K(0x550A, "OSM(MOD_LSFT|MOD_LGUI)", "OSM\nSG", "按下激活左Shift键和左Gui键"));
    add(G, K(0x550C, "OSM(MOD_LALT|MOD_LGUI)", "OSM\nAG", "按下激活左Alt键和左Gui键"));
    add(G, K(0x550B, "OSM(MOD_LCTL|MOD_LSFT|MOD_LGUI)", "OSM\nCSG",
             "按下激活左Ctrl键,左Shift键和左Gui键"));
    add(G, K(0x550D, "OSM(MOD_LCTL|MOD_LALT|MOD_LGUI)", "OSM\nCAG",
             "按下激活左Ctrl键,左Alt键和左Gui键"));
    add(G, K(0x550E, "OSM(MOD_LSFT|MOD_LALT|MOD_LGUI)", "OSM\nSAG",
             "按下激活左Shift键,左Alt键和左Gui键"));
    // MEH is 1 | 2 | 4 = 0x5507, and HYPR adds Gui for 0x550F.
    add(G, K(0x5507, "OSM(MOD_MEH)", "OSM\nMeh", "按下激活Ctrl键,Shift键和Alt键"));
    add(G, K(0x550F, "OSM(MOD_HYPR)", "OSM\nHyper", "按下激活Ctrl键,Shift键,Alt键和Gui键"));

    // The modifier bits sit in the high byte and the wrapped key in the low byte, here 0. LSFT is
    // 0x02 << 8 and the right-hand ones add 0x10 << 8.
    add(G, M(0x0200, "LSFT(kc)", "LSft\n(kc)", "按下左Shift键并且按下(KC)键"));
    add(G, M(0x0100, "LCTL(kc)", "LCtl\n(kc)", "按下左Ctrl键并且按下(KC)键"));
    add(G, M(0x0400, "LALT(kc)", "LAlt\n(kc)", "按下左Alt键并且按下(KC)键"));
    add(G, M(0x0800, "LGUI(kc)", "LGui\n(kc)", "按下左Gui键并且按下(KC)键"));
    add(G, M(0x1200, "RSFT(kc)", "RSft\n(kc)", "按下右Shift键并且按下(KC)键"));
    add(G, M(0x1100, "RCTL(kc)", "RCtl\n(kc)", "按下右Ctrl键并且按下(KC)键"));
    add(G, M(0x1400, "RALT(kc)", "RAlt\n(kc)", "按下右Alt键并且按下(KC)键"));
    add(G, M(0x1800, "RGUI(kc)", "RGui\n(kc)", "按下右Gui键并且按下(KC)键"));

    // Mod-taps are 0x6000 | mods << 8, so right Shift is 0x6000 | 0x1200 = 0x7200.
    // keycode_numbering moves this whole range to 0x2000.. for newer keyboards.
    add(G, M(0x6200, "LSFT_T(kc)", "LSft_T\n(kc)", "长按触发左Shift键,单击触发(KC)键"));
    add(G, M(0x6100, "LCTL_T(kc)", "LCtl_T\n(kc)", "长按触发左Ctrl键,单击触发(KC)键"));
    add(G, M(0x6400, "LALT_T(kc)", "LAlt_T\n(kc)", "长按触发左Alt键,单击触发(KC)键"));
    add(G, M(0x6800, "LGUI_T(kc)", "LGui_T\n(kc)", "长按触发左Gui键,单击触发(KC)键"));
    add(G, M(0x7200, "RSFT_T(kc)", "RSft_T\n(kc)", "长按触发右Shift键,单击触发(KC)键"));
    add(G, M(0x7100, "RCTL_T(kc)", "RCtl_T\n(kc)", "长按触发右Ctrl键,单击触发(KC)键"));
    add(G, M(0x7400, "RALT_T(kc)", "RAlt_T\n(kc)", "长按触发右Alt键,单击触发(KC)键"));
    add(G, M(0x7800, "RGUI_T(kc)", "RGui_T\n(kc)", "长按触发右Gui键,单击触发(KC)键"));
    add(G, M(0x6300, "C_S_T(kc)", "C_S_T\n(kc)", "长按触发左Ctrl键和左Shift键,单击触发(KC)键"));
    add(G, M(0x6F00, "ALL_T(kc)", "All_T\n(kc)",
             "长按触发左Ctrl键,左Shift键,左Alt键和左Gui键,单击触发(KC)键"));
    add(G, M(0x6700, "MEH_T(kc)", "Meh_T\n(kc)",
             "长按触发左Ctrl键,左Shift键和左Alt键,单击触发(KC)键"));
    add(G, M(0x6D00, "LCAG_T(kc)", "LCAG_T\n(kc)",
             "长按触发左Ctrl键,左Alt键和左Gui键,单击触发(KC)键"));
    add(G, M(0x7D00, "RCAG_T(kc)", "RCAG_T\n(kc)",
             "长按触发右Ctrl键,右Alt键和右Gui键,单击触发(KC)键"));
    add(G, M(0x6A00, "SGUI_T(kc)", "SGUI_T\n(kc)", "长按触发左Shift键和左Gui键,单击触发(KC)键"));
    add(G, M(0x6500, "LCA_T(kc)", "LCA_T\n(kc)", "长按触发左Ctrl键和左Alt键,单击触发(KC)键"));
    add(G, M(0x6600, "LSA_T(kc)", "LSA_T\n(kc)", "长按触发左Shift键和左Alt键,单击触发(KC)键"));
    add(G, M(0x6900, "LCG_T(kc)", "LCG_T\n(kc)", "长按触发左Ctrl键和左Gui键,单击触发(KC)键"));
    add(G, M(0x7900, "RCG_T(kc)", "RCG_T\n(kc)", "长按触发右Ctrl键和右Gui键,单击触发(KC)键"));

    // Combined modifier wrappers OR the single bits together: HYPR is 0x0F00 = 1 | 2 | 4 | 8
    // shifted by 8.
    add(G, M(0x0F00, "HYPR(kc)", "Hyper\n(kc)", "LCTL + LSFT + LALT + LGUI"));
    add(G, M(0x0700, "MEH(kc)", "Meh\n(kc)", "LCTL + LSFT + LALT"));
    add(G, M(0x0D00, "LCAG(kc)", "LCAG\n(kc)", "LCTL + LALT + LGUI"));
    add(G, M(0x0A00, "SGUI(kc)", "SGUI\n(kc)", "LGUI + LSFT"));
    add(G, M(0x0500, "LCA(kc)", "LCA\n(kc)", "LCTL + LALT"));
    add(G, M(0x0600, "LSA(kc)", "LSA\n(kc)", "LSFT + LALT"));
    add(G, M(0x0300, "C_S(kc)", "C_S\n(kc)", "LCTL + LSFT"));
    add(G, M(0x0900, "LCG(kc)", "LCG\n(kc)", "LCTL + LGUI"));
    add(G, M(0x1900, "RCG(kc)", "RCG\n(kc)", "RCTL + RGUI"));

    // Grave-escape and the space-cadet keys belong to the 0x5C.. quantum range, yet are listed
    // with the modifiers.
    add(G, K(0x5C16, "KC_GESC", "~\nEsc", "单独按下时为Esc, 在按下Shift键或Gui键后为~"));
    add(G, K(0x5CD7, "KC_LSPO", "LS\n(", "长按触发左Shift键,单击触发'('键"));
    add(G, K(0x5CD8, "KC_RSPC", "RS\n)", "长按触发右Shift键,单击触发')'键"));
    add(G, K(0x5CD9, "KC_SFTENT", "RS\nEnter", "长按触发右Shift键,单击触发回车键"));
    add(G, K(0x5CF3, "KC_LCPO", "LC\n(", "长按触发左Ctrl键,单击触发'('键"));
    add(G, K(0x5CF4, "KC_RCPC", "RC\n)", "长按触发右Ctrl键,单击触发')'键"));
    add(G, K(0x5CF5, "KC_LAPO", "LA\n(", "长按触发左Alt键,单击触发'('键"));
    add(G, K(0x5CF6, "KC_RAPC", "RA\n)", "长按触发右Alt键,单击触发')'键"));
}

// The picker order differs from numeric order. Each magic key in 0x5C02..0x5C15 is paired one by
// one with a newer code, because that numbering orders them differently.
void build_quantum()
{
    const Id G = Id::QUANTUM;
    add(G, K(0x5C09, "MAGIC_HOST_NKRO", "全键\n无冲\n开启", "启用全键无冲", {"NK_ON"}));
    add(G, K(0x5C12, "MAGIC_UNHOST_NKRO", "全键\n无冲\n关闭", "关闭全键无冲", {"NK_OFF"}));
    add(G, K(0x5C14, "MAGIC_TOGGLE_NKRO", "切换\n全键\n无冲", "切换全键无冲开关", {"NK_TOGG"}));
    add(G, K(0x5C02, "MAGIC_SWAP_CONTROL_CAPSLOCK", "交换\nCtrl\nCaps",
             "交换左Ctrl键和大小写锁定键", {"CL_SWAP"}));
    add(G, K(0x5C0B, "MAGIC_UNSWAP_CONTROL_CAPSLOCK", "恢复\nCtrl\nCaps",
             "恢复左Ctrl键和大小写锁定键", {"CL_NORM"}));
    add(G, K(0x5C03, "MAGIC_CAPSLOCK_TO_CONTROL", "Caps\nto\nCtrl", "把大小写锁定键当作左Ctrl键",
             {"CL_CTRL"}));
    add(G, K(0x5C0C, "MAGIC_UNCAPSLOCK_TO_CONTROL", "Caps\nnot to\nCtrl",
             "不再把大小写锁定键当作左Ctrl键", {"CL_CAPS"}));
    add(G, K(0x5CFA, "MAGIC_SWAP_LCTL_LGUI", "交换\nLCtl\nLGui", "交换左Ctrl键和左Gui键",
             {"LCG_SWP"}));
    add(G, K(0x5CFC, "MAGIC_UNSWAP_LCTL_LGUI", "恢复\nLCtl\nLGui", "恢复左Ctrl键和左Gui键",
             {"LCG_NRM"}));
    add(G, K(0x5CFB, "MAGIC_SWAP_RCTL_RGUI", "交换\nRCtl\nRGui", "交换右Ctrl键和右Gui键",
             {"RCG_SWP"}));
    add(G, K(0x5CFD, "MAGIC_UNSWAP_RCTL_RGUI", "恢复\nRCtl\nRGui", "恢复右Ctrl键和右Gui键",
             {"RCG_NRM"}));
    add(G,
        K(0x5CFE, "MAGIC_SWAP_CTL_GUI", "交换\nCtl\nGui", "交换两侧的Ctrl键和Gui键", {"CG_SWAP"}));
    add(G, K(0x5CFF, "MAGIC_UNSWAP_CTL_GUI", "恢复\nCtl\nGui", "恢复两侧的Ctrl键和Gui键",
             {"CG_NORM"}));
    add(G, K(0x5D00, "MAGIC_TOGGLE_CTL_GUI", "切换\nCtl\nGui", "切换两侧Ctrl键和Gui键的交换状态",
             {"CG_TOGG"}));
    add(G,
        K(0x5C04, "MAGIC_SWAP_LALT_LGUI", "交换\nLAlt\nLGui", "交换左Alt键和左Gui键", {"LAG_SWP"}));
    add(G, K(0x5C0D, "MAGIC_UNSWAP_LALT_LGUI", "恢复\nLAlt\nLGui", "恢复左Alt键和左Gui键",
             {"LAG_NRM"}));
    add(G,
        K(0x5C05, "MAGIC_SWAP_RALT_RGUI", "交换\nRAlt\nRGui", "交换右Alt键和右Gui键", {"RAG_SWP"}));
    add(G, K(0x5C0E, "MAGIC_UNSWAP_RALT_RGUI", "恢复\nRAlt\nRGui", "恢复右Alt键和右Gui键",
             {"RAG_NRM"}));
    add(G,
        K(0x5C0A, "MAGIC_SWAP_ALT_GUI", "交换\nAlt\nGui", "交换两侧的Alt键和Gui键", {"AG_SWAP"}));
    add(G,
        K(0x5C13, "MAGIC_UNSWAP_ALT_GUI", "恢复\nAlt\nGui", "恢复两侧的Alt键和Gui键", {"AG_NORM"}));
    add(G, K(0x5C15, "MAGIC_TOGGLE_ALT_GUI", "切换\nAlt\nGui", "切换两侧Alt键和Gui键的交换状态",
             {"AG_TOGG"}));
    add(G, K(0x5C06, "MAGIC_NO_GUI", "GUI\nOff", "禁用Gui键", {"GUI_OFF"}));
    add(G, K(0x5C0F, "MAGIC_UNNO_GUI", "GUI\nOn", "启用Gui键", {"GUI_ON"}));
    add(G, K(0x5C07, "MAGIC_SWAP_GRAVE_ESC", "交换\n`\nEsc", "交换`键和Esc键", {"GE_SWAP"}));
    add(G, K(0x5C10, "MAGIC_UNSWAP_GRAVE_ESC", "恢复\n`\nEsc", "恢复`键和Esc键", {"GE_NORM"}));
    add(G, K(0x5C08, "MAGIC_SWAP_BACKSLASH_BACKSPACE", "交换\n\\\nBS", "交换\\键和退格键",
             {"BS_SWAP"}));
    add(G, K(0x5C11, "MAGIC_UNSWAP_BACKSLASH_BACKSPACE", "恢复\n\\\nBS", "恢复\\键和退格键",
             {"BS_NORM"}));
    add(G, K(0x5D01, "MAGIC_EE_HANDS_LEFT", "EEH\nLeft", "把这一半键盘设为左手(EE_HANDS)",
             {"EH_LEFT"}));
    add(G, K(0x5D02, "MAGIC_EE_HANDS_RIGHT", "EEH\nRight", "把这一半键盘设为右手(EE_HANDS)",
             {"EH_RGHT"}));
    // Audio and clicky keys. 0x5C21 and 0x5C22 are skipped, which matches the separate AU and
    // CLICKY spans in keycode_numbering.
    add(G, K(0x5C1D, "AU_ON", "Audio\nON", "打开声音"));
    add(G, K(0x5C1E, "AU_OFF", "Audio\nOFF", "关闭声音"));
    add(G, K(0x5C1F, "AU_TOG", "Audio\nToggle", "切换声音开关"));
    add(G, K(0x5C20, "CLICKY_TOGGLE", "Clicky\nToggle", "切换按键音开关", {"CK_TOGG"}));
    add(G, K(0x5C23, "CLICKY_UP", "Clicky\nUp", "提高按键音频率", {"CK_UP"}));
    add(G, K(0x5C24, "CLICKY_DOWN", "Clicky\nDown", "降低按键音频率", {"CK_DOWN"}));
    add(G, K(0x5C25, "CLICKY_RESET", "Clicky\nReset", "恢复默认按键音频率", {"CK_RST"}));
    add(G, K(0x5C26, "MU_ON", "Music\nOn", "打开音乐模式"));
    add(G, K(0x5C27, "MU_OFF", "Music\nOff", "关闭音乐模式"));
    add(G, K(0x5C28, "MU_TOG", "Music\nToggle", "切换音乐模式开关"));
    add(G, K(0x5C29, "MU_MOD", "Music\nCycle", "循环切换音乐模式"));
    // The 13 haptic keys fill 0x5CE6..0x5CF2, one block that keycode_numbering moves together.
    add(G, K(0x5CE6, "HPT_ON", "Haptic\nOn", "打开触觉反馈"));
    add(G, K(0x5CE7, "HPT_OFF", "Haptic\nOff", "关闭触觉反馈"));
    add(G, K(0x5CE8, "HPT_TOG", "Haptic\nToggle", "切换触觉反馈开关"));
    add(G, K(0x5CE9, "HPT_RST", "Haptic\nReset", "恢复默认触觉反馈设置"));
    add(G, K(0x5CEA, "HPT_FBK", "Haptic\nFeed\nback", "切换触觉反馈的触发时机(按下/抬起)"));
    add(G, K(0x5CEB, "HPT_BUZ", "Haptic\nBuzz", "切换蜂鸣反馈"));
    add(G, K(0x5CEC, "HPT_MODI", "Haptic\nNext", "转到下一个 DRV2605L 波形"));
    add(G, K(0x5CED, "HPT_MODD", "Haptic\nPrev", "转到上一个 DRV2605L 波形"));
    add(G, K(0x5CEE, "HPT_CONT", "Haptic\nCont.", "切换连续触觉反馈"));
    add(G, K(0x5CEF, "HPT_CONI", "Haptic\n+", "增加连续触觉反馈强度"));
    add(G, K(0x5CF0, "HPT_COND", "Haptic\n-", "降低连续触觉反馈强度"));
    add(G, K(0x5CF1, "HPT_DWLI", "Haptic\nDwell+", "增加电磁线圈保持时间"));
    add(G, K(0x5CF2, "HPT_DWLD", "Haptic\nDwell-", "减少电磁线圈保持时间"));
    // Listed as down, up, report, on, off, toggle; their codes run 0x5C17..0x5C1C in a different
    // order.
    add(G, K(0x5C18, "KC_ASDN", "Auto-\nshift\nDown", "缩短自动Shift的等待时间"));
    add(G, K(0x5C17, "KC_ASUP", "Auto-\nshift\nUp", "延长自动Shift的等待时间"));
    add(G, K(0x5C19, "KC_ASRP", "Auto-\nshift\nReport", "报告自动Shift的等待时间"));
    add(G, K(0x5C1B, "KC_ASON", "Auto-\nshift\nOn", "开启自动Shift"));
    add(G, K(0x5C1C, "KC_ASOFF", "Auto-\nshift\nOff", "关闭自动Shift"));
    add(G, K(0x5C1A, "KC_ASTG", "Auto-\nshift\nToggle", "切换自动Shift开关"));
    add(G, K(0x5CF7, "CMB_ON", "Combo\nOn", "开启组合键功能"));
    add(G, K(0x5CF8, "CMB_OFF", "Combo\nOff", "关闭组合键功能"));
    add(G, K(0x5CF9, "CMB_TOG", "Combo\nToggle", "切换组合键功能开关"));
}

// Listed by use, not by code. The codes 0x5CBB..0x5CC1 are paired with newer codes in several
// small spans.
void build_backlight()
{
    const Id G = Id::BACKLIGHT;
    add(G, K(0x5CBF, "BL_TOGG", "背光\n开关", "切换LED背光开关"));
    add(G, K(0x5CC0, "BL_STEP", "背光\n循环", "循环切换LED背光亮度"));
    add(G, K(0x5CC1, "BL_BRTG", "背光\n呼吸", "切换LED背光呼吸效果"));
    add(G, K(0x5CBB, "BL_ON", "背光\n打开", "打开LED背光"));
    add(G, K(0x5CBC, "BL_OFF", "背光\n关闭", "关闭LED背光"));
    add(G, K(0x5CBE, "BL_INC", "背光\n亮度+", "增加LED背光亮度"));
    add(G, K(0x5CBD, "BL_DEC", "背光\n亮度-", "降低LED背光亮度"));
}

// Together with the mode keys below, RGB_TOG..RGB_M_T cover 0x5CC2..0x5CD5, which is the 20 codes
// moved as one span.
void build_rgblight()
{
    const Id G = Id::RGBLIGHT;
    add(G, K(0x5CC2, "RGB_TOG", "RGB\n开关", "切换RGB灯光开关"));
    add(G, K(0x5CC3, "RGB_MOD", "RGB\n灯效+", "下一个RGB灯效"));
    add(G, K(0x5CC4, "RGB_RMOD", "RGB\n灯效-", "上一个RGB灯效"));
    add(G, K(0x5CC5, "RGB_HUI", "RGB\n色相+", "增加RGB色相"));
    add(G, K(0x5CC6, "RGB_HUD", "RGB\n色相-", "降低RGB色相"));
    add(G, K(0x5CC7, "RGB_SAI", "RGB\n饱和+", "增加RGB饱和度"));
    add(G, K(0x5CC8, "RGB_SAD", "RGB\n饱和-", "降低RGB饱和度"));
    add(G, K(0x5CC9, "RGB_VAI", "RGB\n亮度+", "增加RGB亮度"));
    add(G, K(0x5CCA, "RGB_VAD", "RGB\n亮度-", "降低RGB亮度"));
    add(G, K(0x5CCB, "RGB_SPI", "RGB\n速度+", "增加RGB灯效速度"));
    add(G, K(0x5CCC, "RGB_SPD", "RGB\n速度-", "降低RGB灯效速度"));

    // The mode keys go into a separate group, RGBLIGHT_MODE.
    const Id M_ = Id::RGBLIGHT_MODE;
    add(M_, K(0x5CCD, "RGB_M_P", "RGB\n单色", "RGB灯效: Plain"));
    add(M_, K(0x5CCE, "RGB_M_B", "RGB\n呼吸", "RGB灯效: Breathe"));
    add(M_, K(0x5CCF, "RGB_M_R", "RGB\n彩虹", "RGB灯效: Rainbow"));
    add(M_, K(0x5CD0, "RGB_M_SW", "RGB\n漩涡", "RGB灯效: Swirl"));
    add(M_, K(0x5CD1, "RGB_M_SN", "RGB\n蜿蜒", "RGB灯效: Snake"));
    add(M_, K(0x5CD2, "RGB_M_K", "RGB\n霹雳\n游侠", "RGB灯效: Knight Rider"));
    add(M_, K(0x5CD3, "RGB_M_X", "RGB\n圣诞", "RGB灯效: Christmas"));
    add(M_, K(0x5CD4, "RGB_M_G", "RGB\n梯度", "RGB灯效: Gradient"));
    add(M_, K(0x5CD5, "RGB_M_T", "RGB\n测试", "RGB灯效: Test"));
}

// Holds F13..F24, system, editing, media and browser keys, mouse keys, locking keys and joystick
// buttons.
void build_media()
{
    const Id G = Id::MEDIA;
    // F13..F24 take 0x68..0x73. They are created with only a code, a name and a label, so they
    // have no description and no aliases.
    for (int i = 13; i <= 24; ++i) {
        const QString f = QStringLiteral("F%1").arg(i);
        add(G, Keycode::create(0x68 + i - 13, QStringLiteral("KC_") + f, f));
    }
    add(G, K(0xA5, "KC_PWR", "电源", "系统断电", {"KC_SYSTEM_POWER"}));
    add(G, K(0xA6, "KC_SLEP", "休眠", "系统休眠", {"KC_SYSTEM_SLEEP"}));
    add(G, K(0xA7, "KC_WAKE", "唤醒", "系统唤醒", {"KC_SYSTEM_WAKE"}));
    add(G, K(0x74, "KC_EXEC", "执行", "执行键", {"KC_EXECUTE"}));
    add(G, K(0x75, "KC_HELP", "帮助", "帮助键"));
    add(G, K(0x77, "KC_SLCT", "选择", "选择键", {"KC_SELECT"}));
    add(G, K(0x78, "KC_STOP", "停止", "停止键"));
    add(G, K(0x79, "KC_AGIN", "再次", "重复上一操作", {"KC_AGAIN"}));
    add(G, K(0x7A, "KC_UNDO", "撤销", "撤销键"));
    add(G, K(0x7B, "KC_CUT", "剪切", "剪切键"));
    add(G, K(0x7C, "KC_COPY", "复制", "复制键"));
    add(G, K(0x7D, "KC_PSTE", "粘贴", "粘贴键", {"KC_PASTE"}));
    add(G, K(0x7E, "KC_FIND", "查找", "查找键"));
    add(G, K(0xB2, "KC_CALC", "计算\n器", "启动计算器(Windows)", {"KC_CALCULATOR"}));
    add(G, K(0xB1, "KC_MAIL", "邮件", "启动邮件程序(Windows)"));
    add(G, K(0xAF, "KC_MSEL", "媒体\n播放器", "启动媒体播放器(Windows)", {"KC_MEDIA_SELECT"}));
    add(G, K(0xB3, "KC_MYCM", "我的\n电脑", "打开我的电脑(Windows)", {"KC_MY_COMPUTER"}));
    add(G, K(0xB4, "KC_WSCH", "浏览器\n搜索", "浏览器搜索(Windows)", {"KC_WWW_SEARCH"}));
    add(G, K(0xB5, "KC_WHOM", "浏览器\n主页", "浏览器主页(Windows)", {"KC_WWW_HOME"}));
    add(G, K(0xB6, "KC_WBAK", "浏览器\n后退", "浏览器后退(Windows)", {"KC_WWW_BACK"}));
    add(G, K(0xB7, "KC_WFWD", "浏览器\n前进", "浏览器前进(Windows)", {"KC_WWW_FORWARD"}));
    add(G, K(0xB8, "KC_WSTP", "浏览器\n停止", "浏览器停止加载(Windows)", {"KC_WWW_STOP"}));
    add(G, K(0xB9, "KC_WREF", "浏览器\n刷新", "浏览器刷新(Windows)", {"KC_WWW_REFRESH"}));
    add(G, K(0xBA, "KC_WFAV", "浏览器\n收藏夹", "浏览器收藏夹(Windows)", {"KC_WWW_FAVORITES"}));
    add(G, K(0xBD, "KC_BRIU", "屏幕\n亮度+", "增加屏幕亮度", {"KC_BRIGHTNESS_UP"}));
    add(G, K(0xBE, "KC_BRID", "屏幕\n亮度-", "降低屏幕亮度", {"KC_BRIGHTNESS_DOWN"}));
    add(G, K(0xAC, "KC_MPRV", "上一\n曲目", "上一曲目", {"KC_MEDIA_PREV_TRACK"}));
    add(G, K(0xAB, "KC_MNXT", "下一\n曲目", "下一曲目", {"KC_MEDIA_NEXT_TRACK"}));
    add(G, K(0xA8, "KC_MUTE", "静音", "静音", {"KC_AUDIO_MUTE"}));
    add(G, K(0xAA, "KC_VOLD", "音量-", "降低音量", {"KC_AUDIO_VOL_DOWN"}));
    add(G, K(0xA9, "KC_VOLU", "音量+", "增加音量", {"KC_AUDIO_VOL_UP"}));
    add(G, K(0x81, "KC__VOLDOWN", "音量-\nAlt", "降低音量(备用键值)"));
    add(G, K(0x80, "KC__VOLUP", "音量+\nAlt", "增加音量(备用键值)"));
    add(G, K(0xAD, "KC_MSTP", "音乐\n停止", "停止播放", {"KC_MEDIA_STOP"}));
    add(G, K(0xAE, "KC_MPLY", "音乐\n播放", "播放/暂停", {"KC_MEDIA_PLAY_PAUSE"}));
    add(G, K(0xBC, "KC_MRWD", "上一\n曲目\n(macOS)", "上一曲目(macOS)", {"KC_MEDIA_REWIND"}));
    add(G, K(0xBB, "KC_MFFD", "下一\n曲目\n(macOS)", "下一曲目(macOS)", {"KC_MEDIA_FAST_FORWARD"}));
    add(G, K(0xB0, "KC_EJCT", "弹出\n(macOS)", "弹出(macOS)", {"KC_MEDIA_EJECT"}));
    // Mouse keys keep their older codes 0xF0..0xFF here. keycode_numbering moves them down to
    // 0xCD.. for newer keyboards.
    add(G, K(0xF0, "KC_MS_U", "鼠标\n↑", "鼠标上移", {"KC_MS_UP"}));
    add(G, K(0xF1, "KC_MS_D", "鼠标\n↓", "鼠标下移", {"KC_MS_DOWN"}));
    add(G, K(0xF2, "KC_MS_L", "鼠标\n←", "鼠标左移", {"KC_MS_LEFT"}));
    add(G, K(0xF3, "KC_MS_R", "鼠标\n→", "鼠标右移", {"KC_MS_RIGHT"}));
    add(G, K(0xF4, "KC_BTN1", "鼠标\n左键", "鼠标左键", {"KC_MS_BTN1"}));
    add(G, K(0xF5, "KC_BTN2", "鼠标\n右键", "鼠标右键", {"KC_MS_BTN2"}));
    add(G, K(0xF6, "KC_BTN3", "鼠标\n中键", "鼠标中键", {"KC_MS_BTN3"}));
    add(G, K(0xF7, "KC_BTN4", "鼠标\n前进", "鼠标前进键", {"KC_MS_BTN4"}));
    add(G, K(0xF8, "KC_BTN5", "鼠标\n后退", "鼠标后退键", {"KC_MS_BTN5"}));
    add(G, K(0xF9, "KC_WH_U", "鼠标\n滚轮\n↑", "鼠标滚轮向上", {"KC_MS_WH_UP"}));
    add(G, K(0xFA, "KC_WH_D", "鼠标\n滚轮\n↓", "鼠标滚轮向下", {"KC_MS_WH_DOWN"}));
    add(G, K(0xFB, "KC_WH_L", "鼠标\n滚轮\n←", "鼠标滚轮向左", {"KC_MS_WH_LEFT"}));
    add(G, K(0xFC, "KC_WH_R", "鼠标\n滚轮\n→", "鼠标滚轮向右", {"KC_MS_WH_RIGHT"}));
    add(G, K(0xFD, "KC_ACL0", "鼠标\n速度0", "鼠标速度设为0档", {"KC_MS_ACCEL0"}));
    add(G, K(0xFE, "KC_ACL1", "鼠标\n速度1", "鼠标速度设为1档", {"KC_MS_ACCEL1"}));
    add(G, K(0xFF, "KC_ACL2", "鼠标\n速度2", "鼠标速度设为2档", {"KC_MS_ACCEL2"}));
    add(G, K(0x82, "KC_LCAP", "锁定\nCaps", "锁定式大小写锁定键", {"KC_LOCKING_CAPS"}));
    add(G, K(0x83, "KC_LNUM", "锁定\nNum", "锁定式小键盘锁定键", {"KC_LOCKING_NUM"}));
    add(G, K(0x84, "KC_LSCR", "锁定\nScroll", "锁定式滚动锁定键", {"KC_LOCKING_SCROLL"}));
    // Buttons from 10 on carry their name twice: files written so far store it that way.
    for (int n = 0; n < 32; ++n) {
        // Joystick buttons take 0x5D09..0x5D28. Only buttons 0..9 get a description.
        const QString base = QStringLiteral("摇杆按键%1").arg(n);
        if (n < 10)
            add(G, Keycode::create(0x5D09 + n, base, QStringLiteral("摇杆\n按键%1").arg(n),
                                   QStringLiteral("摇杆按键 %1").arg(n)));
        else
            add(G,
                Keycode::create(0x5D09 + n, base + base, QStringLiteral("摇杆\n按键 %1").arg(n)));
    }
}

// The five dynamic-macro keys are 0x5D03..0x5D07, one span in keycode_numbering.
void build_macro_base()
{
    const Id G = Id::MACRO_BASE;
    add(G, K(0x5D03, "DYN_REC_START1", "DM1\nRec", "启动动态宏1录制", {"DM_REC1"}));
    add(G, K(0x5D04, "DYN_REC_START2", "DM2\nRec", "启动动态宏2录制", {"DM_REC2"}));
    add(G, K(0x5D05, "DYN_REC_STOP", "DM Rec\nStop", "停止动态宏录制", {"DM_RSTP"}));
    add(G, K(0x5D06, "DYN_MACRO_PLAY1", "DM1\nPlay", "播放动态宏1", {"DM_PLY1"}));
    add(G, K(0x5D07, "DYN_MACRO_PLAY2", "DM2\nPlay", "播放动态宏2", {"DM_PLY2"}));
}

// Renders an integer with Unicode subscript digits, each digit indexing the ten-character table.
// For example, -2 becomes "₋" followed by "₂".
QString subscript(int n)
{
    static const QString digits = QStringLiteral("₀₁₂₃₄₅₆₇₈₉");
    QString out;
    if (n < 0)
        out += QStringLiteral("₋");
    for (QChar c : QString::number(qAbs(n)))
        out += digits.at(c.digitValue());
    return out;
}

// Builds MIDI_BASIC, holding the notes and all-notes-off, and MIDI_ADVANCED, holding octave,
// transposition, velocity, channel and pedal keys. Each label starts with the prefix line.
void build_midi()
{
    const QString prefix = QStringLiteral("ᴹᴵᴰᴵ\n");
    struct Note {
        const char* name;
        const char* sharp;
        const char* flat;
        const char* flat_name;
    };
    // Only the five sharps have a flat spelling; the flat supplies both the second half of the
    // label and an alias.
    static const Note notes[12] = {
        {"C", "C", nullptr, nullptr}, {"Cs", "C#", "Dᵇ", "Db"},     {"D", "D", nullptr, nullptr},
        {"Ds", "D#", "Eᵇ", "Eb"},     {"E", "E", nullptr, nullptr}, {"F", "F", nullptr, nullptr},
        {"Fs", "F#", "Gᵇ", "Gb"},     {"G", "G", nullptr, nullptr}, {"Gs", "G#", "Aᵇ", "Ab"},
        {"A", "A", nullptr, nullptr}, {"As", "A#", "Bᵇ", "Bb"},     {"B", "B", nullptr, nullptr},
    };
    const Id B = Id::MIDI_BASIC;
    // Six octaves of 12 notes take 0x5C2F..0x5C76. Octave 0 has no suffix. For octave 1 and s = 1:
    // code 0x5C3C, name MI_Cs_1, label "C#₁/Dᵇ₁", alias MI_Db_1.
    for (int octave = 0; octave < 6; ++octave) {
        const QString suffix = octave ? QStringLiteral("_%1").arg(octave) : QString();
        const QString sub = octave ? subscript(octave) : QString();
        for (int s = 0; s < 12; ++s) {
            const Note& n = notes[s];
            QString text = QString::fromUtf8(n.sharp) + sub;
            QStringList alias;
            if (n.flat) {
                text += QLatin1Char('/') + QString::fromUtf8(n.flat) + sub;
                alias << QStringLiteral("MI_") + QLatin1String(n.flat_name) + suffix;
            }
            add(B, Keycode::create(0x5C2F + 12 * octave + s,
                                   QStringLiteral("MI_") + QLatin1String(n.name) + suffix,
                                   prefix + text, QStringLiteral("Midi send note ") + text, false,
                                   std::nullopt, {}, alias));
        }
    }
    // 0x5CB0 sits after the channel keys numerically, but is listed with the basic notes.
    add(B, K(0x5CB0, "MI_ALLOFF", "ᴹᴵᴰᴵ\nNotesᵒᶠᶠ", "Midi send all notes OFF"));

    const Id A = Id::MIDI_ADVANCED;
    // Every advanced entry goes to MIDI_ADVANCED with the prefix line on its label, no printable
    // text, no recorder names, and optional aliases.
    auto adv = [&](int code, const QString& name, const QString& label, const QString& tip,
                   const QStringList& alias = {}) {
        add(A, Keycode::create(code, name, prefix + label, tip, false, std::nullopt, {}, alias));
    };
    // Octaves -2..7 take 0x5C77..0x5C80. A negative octave is written with N in the name, so o =
    // -2 gives MI_OCT_N2 at 0x5C77.
    for (int o = -2; o <= 7; ++o) {
        const QString name =
            o < 0 ? QStringLiteral("MI_OCT_N%1").arg(-o) : QStringLiteral("MI_OCT_%1").arg(o);
        adv(0x5C77 + o + 2, name, QStringLiteral("Oct") + subscript(o),
            QStringLiteral("Midi set octave to %1").arg(o));
    }
    adv(0x5C81, "MI_OCTD", "Octᴰᴺ", "Midi move down an octave");
    adv(0x5C82, "MI_OCTU", "Octᵁᴾ", "Midi move up an octave");
    // Transpositions -6..6 take 0x5C83..0x5C8F. t = -6 gives MI_TRNS_N6 at 0x5C83, and t = 0 gives
    // MI_TRNS_0 at 0x5C89.
    for (int t = -6; t <= 6; ++t) {
        const QString name =
            t < 0 ? QStringLiteral("MI_TRNS_N%1").arg(-t) : QStringLiteral("MI_TRNS_%1").arg(t);
        adv(0x5C83 + t + 6, name, QStringLiteral("Trans") + subscript(t),
            QStringLiteral("Midi set transposition to %1 semitones").arg(t));
    }
    adv(0x5C90, "MI_TRNSD", "Transᴰᴺ", "Midi decrease transposition");
    adv(0x5C91, "MI_TRNSU", "Transᵁᴾ", "Midi increase transposition");
    // Velocity steps 1..10 take 0x5C92..0x5C9B and show the velocity from this table. Step 1 shows
    // 0 and also answers to MI_VEL_0.
    static const int velocities[10] = {0, 25, 38, 51, 64, 76, 89, 102, 114, 127};
    for (int v = 1; v <= 10; ++v) {
        adv(0x5C92 + v - 1, QStringLiteral("MI_VEL_%1").arg(v),
            QStringLiteral("Vel") + subscript(v),
            QStringLiteral("Midi set velocity to %1").arg(velocities[v - 1]),
            v == 1 ? QStringList{QStringLiteral("MI_VEL_0")} : QStringList{});
    }
    adv(0x5C9C, "MI_VELD", "Velᴰᴺ", "Midi decrease velocity");
    adv(0x5C9D, "MI_VELU", "Velᵁᴾ", "Midi increase velocity");
    // Channels 1..16 take 0x5C9E..0x5CAD.
    for (int ch = 1; ch <= 16; ++ch)
        adv(0x5C9E + ch - 1, QStringLiteral("MI_CH%1").arg(ch),
            QStringLiteral("CH") + subscript(ch), QStringLiteral("Midi set channel to %1").arg(ch));
    adv(0x5CAE, "MI_CHD", "CHᴰᴺ", "Midi decrease channel");
    adv(0x5CAF, "MI_CHU", "CHᵁᴾ", "Midi increase channel");
    adv(0x5CB1, "MI_SUS", "Sust", "Midi Sustain");
    adv(0x5CB2, "MI_PORT", "Port", "Midi Portmento");
    adv(0x5CB3, "MI_SOST", "Sost", "Midi Sostenuto");
    adv(0x5CB4, "MI_SOFT", "SPedal", "Midi Soft Pedal");
    adv(0x5CB5, "MI_LEG", "Legato", "Midi Legato");
    adv(0x5CB6, "MI_MOD", "Modul", "Midi Modulation");
    adv(0x5CB7, "MI_MODSD", "Modulᴰᴺ", "Midi decrease modulation speed");
    adv(0x5CB8, "MI_MODSU", "Modulᵁᴾ", "Midi increase modulation speed");
    adv(0x5CB9, "MI_BENDD", "Bendᴰᴺ", "Midi bend pitch down");
    adv(0x5CBA, "MI_BENDU", "Bendᵁᴾ", "Midi bend pitch up");
}

// These codes lie in 0x7AAC..0x7AD3. keycode_numbering gives that range no newer equivalent, so
// these keys translate only on keyboards using the program's numbering.
void build_vendor_lighting()
{
    add(Id::RGB_MATRIX_CONTROL_ADV,
        K(0x7AAC, "UG_RGB_TOG", "底灯\n开关", "切换底灯开关状态", {"UNDERGLOW_RGB_TOG"}));
    add(Id::RGB_MATRIX_CONTROL_ADV,
        K(0x7AAD, "K_RGB_TOG", "轴灯\n开关", "切换轴灯开关状态", {"KEY_RGB_TOG"}));
    add(Id::RGB_MATRIX_CONTROL_ADV_LOGO,
        K(0x7AAE, "L_RGB_TOG", "Logo灯\n开关", "切换Logo灯开关状态", {"LOGO_RGB_TOG"}));
    add(Id::RGB_MATRIX_CONTROL_BASE,
        K(0x7AAF, "RGB_CT_SW", "灯光\n切换", "切换不同区域灯光开关状态", {"RGB_CONTROL_SW"}));

    const Id UB = Id::UG_RGB_MATRIX_BASE;
    add(UB,
        K(0x7AB0, "UG_RGB_MS", "底灯\n同步", "底灯和轴灯灯效同步", {"UNDERGLOW_RGB_MODE_SYNC"}));
    add(UB,
        K(0x7AB1, "UG_RGB_MF", "底灯\n灯效+", "下一个底灯灯效", {"UNDERGLOW_RGB_MODE_FORWARD"}));
    add(UB,
        K(0x7AB2, "UG_RGB_MR", "底灯\n灯效-", "上一个底灯灯效", {"UNDERGLOW_RGB_MODE_REVERSE"}));

    const Id UA = Id::UG_RGB_MATRIX_ADV;
    add(UA, K(0x7AB3, "UG_RGB_HI", "底灯\n色相+", "增加底灯色相", {"UNDERGLOW_RGB_HUE_INCREASE"}));
    add(UA, K(0x7AB4, "UG_RGB_HD", "底灯\n色相-", "降低底灯色相", {"UNDERGLOW_RGB_HUE_DECREASE"}));
    add(UA,
        K(0x7AB5, "UG_RGB_SI", "底灯\n饱和+", "增加底灯饱和度", {"UNDERGLOW_RGB_SAT_INCREASE"}));
    add(UA,
        K(0x7AB6, "UG_RGB_SD", "底灯\n饱和-", "降低底灯饱和度", {"UNDERGLOW_RGB_SAT_DECREASE"}));
    add(UA, K(0x7AB7, "UG_RGB_VI", "底灯\n亮度+", "增加底灯亮度", {"UNDERGLOW_RGB_VAL_INCREASE"}));
    add(UA, K(0x7AB8, "UG_RGB_VD", "底灯\n亮度-", "降低底灯亮度", {"UNDERGLOW_RGB_VAL_DECREASE"}));
    add(UA, K(0x7AB9, "UG_RGB_SPI", "底灯\n速度+", "增加底灯灯效速度",
              {"UNDERGLOW_RGB_SPEED_INCREASE"}));
    add(UA, K(0x7ABA, "UG_RGB_SPD", "底灯\n速度-", "降低底灯灯效速度",
              {"UNDERGLOW_RGB_SPEED_DECREASE"}));

    // Indicator light keys start at 0x7AC0. The per-lock keys below continue from 0x7AC3.
    const Id IB = Id::RGB_MATRIX_IND;
    add(IB, K(0x7AC0, "RGB_INDTOG", "指示灯\n开关", "指示灯开关", {"RGB_IND_TOGGLE"}));
    add(IB, K(0x7AC1, "RGB_INDMF", "指示灯\n灯效+", "下一个指示灯灯效", {"RGB_IND_MODE_FORWARD"}));
    add(IB, K(0x7AC2, "RGB_INDMR", "指示灯\n灯效-", "上一个指示灯灯效", {"RGB_IND_MODE_REVERSE"}));

    const Id IA = Id::RGB_MATRIX_IND_ADV;
    struct Lock {
        const char* short_name;
        const char* label;
        const char* text;
        const char* alias;
    };
    static const Lock locks[] = {
        {"NUM", "Num", "Num Lock", "NUM_LOCK"},
        {"CAPS", "Caps", "Caps Lock", "CAPS_LOCK"},
        {"SCROLL", "Scroll", "Scroll Lock", "SCROLL_LOCK"},
    };
    // Each lock takes three consecutive codes, toggle then forward then reverse: Num
    // 0x7AC3..0x7AC5, Caps 0x7AC6..0x7AC8, Scroll 0x7AC9..0x7ACB.
    int code = 0x7AC3;
    for (const Lock& l : locks) {
        const QString s = QLatin1String(l.short_name), lab = QLatin1String(l.label),
                      txt = QLatin1String(l.text);
        const QString al = QStringLiteral("RGB_IND_") + QLatin1String(l.alias);
        add(IA, Keycode::create(code++, QStringLiteral("RGB_") + s + QStringLiteral("TOG"),
                                lab + QStringLiteral("\nLock\n开关"),
                                txt + QStringLiteral("指示灯开关"), false, std::nullopt, {},
                                {al + QStringLiteral("_TOGGLE")}));
        add(IA, Keycode::create(code++, QStringLiteral("RGB_") + s + QStringLiteral("MF"),
                                lab + QStringLiteral("\nLock\n灯效+"),
                                QStringLiteral("下一个") + txt + QStringLiteral("指示灯灯效"),
                                false, std::nullopt, {}, {al + QStringLiteral("_MODE_FORWARD")}));
        add(IA, Keycode::create(code++, QStringLiteral("RGB_") + s + QStringLiteral("MR"),
                                lab + QStringLiteral("\nLock\n灯效-"),
                                QStringLiteral("上一个") + txt + QStringLiteral("指示灯灯效"),
                                false, std::nullopt, {}, {al + QStringLiteral("_MODE_REVERSE")}));
    }
}

// Dial keys take 0x7ABB..0x7ABF, inside the vendor range.
void build_dial()
{
    const Id G = Id::DIAL_BASE;
    add(G, K(0x7ABB, "DIAL_BUT", "滚轮\n按钮", "模拟win10滚轮设备按下", {"RADIAL_BUTTON"}));
    add(G, K(0x7ABC, "DIAL_L", "滚轮\n逆转", "模拟win10滚轮设备逆时针旋转", {"RADIAL_LEFT"}));
    add(G, K(0x7ABD, "DIAL_R", "滚轮\n顺转", "模拟win10滚轮设备顺时针旋转", {"RADIAL_RIGHT"}));
    add(G, K(0x7ABE, "DIAL_LC", "滚轮\n持续\n逆转", "模拟win10滚轮设备持续逆时针旋转",
             {"RADIAL_LEFT_CONTINUE"}));
    add(G, K(0x7ABF, "DIAL_RC", "滚轮\n持续\n顺转", "模拟win10滚轮设备持续顺时针旋转",
             {"RADIAL_BUTTON_CONTINUE"}));
}

// Mixes vendor codes with ready-made modifier-plus-key combinations. 0x0104 is LCTL (0x01 << 8)
// with KC_A (0x04). 0x013D is Ctrl with F4 (0x3A + 3). 0x0857 is LGUI with KC_KP_PLUS.
void build_zuhe()
{
    const Id G = Id::ZUHE;
    add(G, K(0x7ACC, "LAYERS_DOWN", "下一层", "下一层"));
    add(G, K(0x7ACD, "LAYERS_UP", "上一层", "上一层"));
    add(G, K(0x7ACE, "zqsp", "一键\n购物", "一键\n购物"));
    add(G, K(0x7ACF, "DLUK", "D-L\nU-K", "按下L，抬起K"));
    add(G, K(0x7AD3, "DJUK", "D-J\nU-K", "按下J，抬起K"));
    add(G, K(0x0104, "C+A", "全选", "Ctrl+A"));
    add(G, K(0x0106, "C+C", "复制", "Ctrl+C"));
    add(G, K(0x011B, "C+X", "剪切", "Ctrl+X"));
    add(G, K(0x0119, "C+V", "粘贴", "Ctrl+V"));
    add(G, K(0x0112, "C+O", "打开", "Ctrl+O"));
    add(G, K(0x0111, "C+N", "新建", "Ctrl+N"));
    add(G, K(0x011D, "C+Z", "撤销", "Ctrl+Z"));
    add(G, K(0x011C, "C+Y", "恢复", "Ctrl+Y"));
    add(G, K(0x0109, "C+F", "查找", "Ctrl+F"));
    add(G, K(0x010B, "C+H", "替换", "Ctrl+H"));
    add(G, K(0x0116, "C+S", "保存", "Ctrl+S"));
    add(G, K(0x013D, "C+F4", "关闭", "Ctrl+F4"));
    add(G, K(0x0157, "C++", "放大", "Ctrl++"));
    add(G, K(0x0156, "C+-", "缩小", "Ctrl+-"));
    add(G, K(0x0857, "G++", "放大\n镜+", "Gui++"));
    add(G, K(0x0856, "G+-", "放大\n镜-", "Gui+-"));
    add(G, K(0x0807, "G+D", "显示\n桌面", "Gui+D"));
    add(G, K(0x080F, "G+L", "锁屏", "Gui+L"));
    add(G, K(0x0107, "C+D", "删除\n文件", "Ctrl+D"));
}

}  // namespace

namespace keycodes_internal {

// Runs every builder once. Each appends only to its own group ids, and build_basic and build_iso
// copy their subgroups within the same call, so the order between builders does not change any
// group's contents.
void build_static_tables()
{
    build_special();
    build_basic();
    build_shifted();
    build_iso();
    build_boot();
    build_modifiers();
    build_quantum();
    build_backlight();
    build_media();
    build_macro_base();
    build_midi();
    build_rgblight();
    build_vendor_lighting();
    build_dial();
    build_zuhe();
}

}  // namespace keycodes_internal
