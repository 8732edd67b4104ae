/*
 * Keeps one process-wide catalogue of keycode entries and answers lookups, key-cap labels,
 * tooltips and name/number conversions over it. Keycode::create puts each entry into an owning
 * store and into the primary-name, recorder-alias and masked-code indexes, while groups hold plain
 * pointers into that store. Lookups call ensure_initialized first, so the static tables and 256
 * hidden tap-dance entries are built on first use. recreate_keycodes then joins the groups into
 * the registry and the code map. recreate_keyboard_keycodes refills the per-keyboard groups and
 * must finish with recreate_keycodes, or lookups by code keep seeing the old entries.
 */
#include "core/keycodes/keycodes.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "core/app/errors.h"
#include "core/keycodes/any_keycode.h"
#include "core/keycodes/keycode_numbering.h"
#include "core/keycodes/keycodes_internal.h"

namespace {

// Nothing is ever erased from store, so a rebuild that creates fresh entries leaves the earlier
// ones alive, and pointers held by callers stay valid.
struct Catalogue {
    // Owns every entry ever created; the catalogue itself is never destroyed.
    std::vector<std::unique_ptr<Keycode>> store;
    // Primary name to entry; QHash::insert replaces, so after a rebuild a name resolves to the
    // newest entry created with it.
    QHash<QString, Keycode*> qmk_id_to_keycode;
    QHash<QString, Keycode*> recorder_alias_to_keycode;
    // Outer codes of masked entries (low byte zero); is_mask looks up a code's high byte here, and
    // the set is never cleared between keyboards.
    QSet<int> masked_keycodes;
    // Indexed by KeycodeGroup::Id; the REGISTRY slot holds the concatenation made by
    // recreate_keycodes.
    KeycodeList groups[KeycodeGroup::GROUP_COUNT];
    // Built from the registry in order, so when two entries share a code the later group's entry
    // wins.
    QHash<int, Keycode*> keycodes_map;
};

// A function-local static, so the catalogue exists even when reached from another file's static
// initialiser, such as load_time_check below.
Catalogue& catalogue()
{
    // Heap-held and never freed: entries must outlive every static destructor.
    static Catalogue* c = new Catalogue;
    return *c;
}

enum class InitState { NotStarted, Running, Done };
// Constant-initialised, so it already reads NotStarted before any dynamic initialiser runs.
// Running makes calls from inside initialize (through create) return at once instead of recursing.
InitState init_state = InitState::NotStarted;

// While the build runs, lookups skip this and see the partly filled tables.
void ensure_initialized()
{
    if (init_state == InitState::NotStarted)
        Keycode::initialize();
}

bool in_code_range(int code)
{
    // The 16-bit keycode space; without this check 0x14200 & 0xFF00 = 0x4200 could be taken for a
    // masked outer code.
    return code >= 0 && code <= 0xFFFF;
}

QString hex_label(int code)
{
    // A keyboard's own keycode without an equivalent shows as the keyboard's number.
    if (is_foreign_keycode(code))
        code = foreign_wire_code(code);
    // Widening to qint64 before negating keeps the minimum int from overflowing; -5 gives "-0x5"
    // and 0x1A2B gives "0x1A2B".
    if (code < 0)
        return QStringLiteral("-0x") + QString::number(-static_cast<qint64>(code), 16).toUpper();
    return QStringLiteral("0x") + QString::number(code, 16).toUpper();
}

// Copies pointers only, so one entry can sit in several groups, as MACRO_BASE entries do inside
// MACRO.
void append(KeycodeList& dst, const KeycodeList& src)
{
    dst.insert(dst.end(), src.begin(), src.end());
}

// Plain storage access that never triggers initialization, so it is usable during the build
// itself.
KeycodeList& G(KeycodeGroup::Id id)
{
    return catalogue().groups[id];
}

}  // namespace

namespace keycodes_internal {
// Lets the static-table builder fill groups while init_state is Running, without re-entering
// initialize.
KeycodeList& group_storage(KeycodeGroup::Id id)
{
    return G(id);
}
}  // namespace keycodes_internal

// ---- groups -----------------------------------------------------------------------

const KeycodeList& KeycodeGroup::list() const
{
    // The first call to any group builds the whole catalogue.
    ensure_initialized();
    return G(id_);
}

const KeycodeGroup KEYCODES_SPECIAL{KeycodeGroup::SPECIAL};
const KeycodeGroup KEYCODES_BASIC{KeycodeGroup::BASIC};
const KeycodeGroup KEYCODES_BASIC_NUMPAD{KeycodeGroup::BASIC_NUMPAD};
const KeycodeGroup KEYCODES_BASIC_NAV{KeycodeGroup::BASIC_NAV};
const KeycodeGroup KEYCODES_SHIFTED{KeycodeGroup::SHIFTED};
const KeycodeGroup KEYCODES_ISO{KeycodeGroup::ISO};
const KeycodeGroup KEYCODES_ISO_KR{KeycodeGroup::ISO_KR};
const KeycodeGroup KEYCODES_LAYERS{KeycodeGroup::LAYERS};
const KeycodeGroup KEYCODES_BOOT{KeycodeGroup::BOOT};
const KeycodeGroup KEYCODES_MODIFIERS{KeycodeGroup::MODIFIERS};
const KeycodeGroup KEYCODES_QUANTUM{KeycodeGroup::QUANTUM};
const KeycodeGroup KEYCODES_BACKLIGHT{KeycodeGroup::BACKLIGHT};
const KeycodeGroup KEYCODES_MEDIA{KeycodeGroup::MEDIA};
const KeycodeGroup KEYCODES_TAP_DANCE{KeycodeGroup::TAP_DANCE};
const KeycodeGroup KEYCODES_MACRO{KeycodeGroup::MACRO};
const KeycodeGroup KEYCODES_MACRO_BASE{KeycodeGroup::MACRO_BASE};
const KeycodeGroup KEYCODES_USER{KeycodeGroup::USER};
const KeycodeGroup KEYCODES_HIDDEN{KeycodeGroup::HIDDEN};
const KeycodeGroup KEYCODES_MIDI{KeycodeGroup::MIDI};
const KeycodeGroup KEYCODES_MIDI_BASIC{KeycodeGroup::MIDI_BASIC};
const KeycodeGroup KEYCODES_MIDI_ADVANCED{KeycodeGroup::MIDI_ADVANCED};
const KeycodeGroup KEYCODES_LIGHTS{KeycodeGroup::LIGHTS};
const KeycodeGroup KEYCODES_RGBLIGHT{KeycodeGroup::RGBLIGHT};
const KeycodeGroup KEYCODES_RGBLIGHT_MODE{KeycodeGroup::RGBLIGHT_MODE};
const KeycodeGroup KEYCODES_RGB_MATRIX_CONTROL_BASE{KeycodeGroup::RGB_MATRIX_CONTROL_BASE};
const KeycodeGroup KEYCODES_RGB_MATRIX_CONTROL_ADV{KeycodeGroup::RGB_MATRIX_CONTROL_ADV};
const KeycodeGroup KEYCODES_RGB_MATRIX_CONTROL_ADV_LOGO{KeycodeGroup::RGB_MATRIX_CONTROL_ADV_LOGO};
const KeycodeGroup KEYCODES_UG_RGB_MATRIX_BASE{KeycodeGroup::UG_RGB_MATRIX_BASE};
const KeycodeGroup KEYCODES_UG_RGB_MATRIX_ADV{KeycodeGroup::UG_RGB_MATRIX_ADV};
const KeycodeGroup KEYCODES_RGB_MATRIX_IND{KeycodeGroup::RGB_MATRIX_IND};
const KeycodeGroup KEYCODES_RGB_MATRIX_IND_ADV{KeycodeGroup::RGB_MATRIX_IND_ADV};
const KeycodeGroup KEYCODES_DIAL_BASE{KeycodeGroup::DIAL_BASE};
const KeycodeGroup KEYCODES_ZUHE{KeycodeGroup::ZUHE};
// The REGISTRY slot, refilled by recreate_keycodes.
const KeycodeGroup KEYCODES{KeycodeGroup::REGISTRY};

// A stateless handle; its data lives in the catalogue.
const KeycodeMap KEYCODES_MAP;

Keycode* KeycodeMap::find(int code) const
{
    ensure_initialized();
    return catalogue().keycodes_map.value(code, nullptr);
}

const QHash<int, Keycode*>& KeycodeMap::map() const
{
    ensure_initialized();
    return catalogue().keycodes_map;
}

// ---- entries ----------------------------------------------------------------------

Keycode* Keycode::create(int code, const QString& qmk_id, const QString& label,
                         const std::optional<QString>& tooltip, bool masked,
                         const std::optional<QString>& printable, const QStringList& recorder_alias,
                         const QStringList& alias)
{
    ensure_initialized();
    Catalogue& c = catalogue();
    // All recorder aliases are checked before anything is created, so a clash throws with the
    // catalogue unchanged. A repeated primary name is not rejected; it takes over the name index.
    for (const QString& a : recorder_alias) {
        if (c.recorder_alias_to_keycode.contains(a))
            throw RuntimeError(
                QStringLiteral("Misconfigured: two keycodes claim the same alias %1").arg(a));
    }

    std::unique_ptr<Keycode> k(new Keycode);
    k->code_ = code;
    k->qmk_id_ = qmk_id;
    k->label_ = label;
    k->tooltip_ = tooltip;
    k->masked_ = masked;
    k->printable_ = printable;
    k->recorder_alias_ = recorder_alias;
    // The primary name leads, so alias() has at least one element.
    k->alias_ = QStringList{qmk_id} + alias;

    Keycode* raw = k.get();
    // Ownership moves to the store before the indexes get the raw pointer.
    c.store.push_back(std::move(k));
    c.qmk_id_to_keycode.insert(qmk_id, raw);
    for (const QString& a : recorder_alias)
        c.recorder_alias_to_keycode.insert(a, raw);
    // For LT entries this is the outer code, e.g. LT(2, kc) = 0x4000 | (2 << 8) = 0x4200.
    if (masked)
        c.masked_keycodes.insert(code);
    return raw;
}

void Keycode::initialize()
{
    if (init_state != InitState::NotStarted)
        return;
    // Set before building so the create calls made during the build do not start the build again.
    init_state = InitState::Running;
    try {
        keycodes_internal::build_static_tables();
        KeycodeList& hidden = G(KeycodeGroup::HIDDEN);
        // TD(0)..TD(255), codes 0x5700..0x57FF, give every tap-dance code a name. HIDDEN follows
        // TAP_DANCE in registry order, so by code these entries win over the per-keyboard ones.
        for (int x = 0; x < 256; ++x) {
            const QString name = QStringLiteral("TD(%1)").arg(x);
            hidden.push_back(create(QK_TAP_DANCE | x, name, name));
        }
    } catch (const Error& e) {
        // The built-in tables are broken: nothing can be shown correctly, so stop here,
        // before any window exists to report it.
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        std::exit(1);
    }
    // Marked Done before recreate_keycodes so its ensure_initialized is a no-op.
    init_state = InitState::Done;
    recreate_keycodes();
}

Keycode* Keycode::find(int code)
{
    return KEYCODES_MAP.find(code);
}

bool Keycode::is_mask(int code)
{
    ensure_initialized();
    if (!in_code_range(code))
        return false;
    // Only the high byte is tested: 0x4204 counts as masked when 0x4200 was registered as masked.
    return catalogue().masked_keycodes.contains(code & 0xFF00);
}

Keycode* Keycode::find_outer_keycode(int code)
{
    // E.g. 0x4204 is looked up as 0x4200, the LT entry; a code that is not masked is looked up as
    // it is.
    if (is_mask(code))
        code &= 0xFF00;
    return find(code);
}

Keycode* Keycode::find_by_recorder_alias(const QString& alias)
{
    ensure_initialized();
    return catalogue().recorder_alias_to_keycode.value(alias, nullptr);
}

Keycode* Keycode::find_by_qmk_id(const QString& qmk_id)
{
    ensure_initialized();
    return catalogue().qmk_id_to_keycode.value(qmk_id, nullptr);
}

QString Keycode::label(int code)
{
    // A masked code shows its outer label, e.g. "LT 2\n(kc)" for 0x4204.
    if (Keycode* k = find_outer_keycode(code))
        return k->label_;
    return hex_label(code);
}

std::optional<QString> Keycode::tooltip(int code)
{
    Keycode* k = find_outer_keycode(code);
    if (!k)
        return std::nullopt;
    // The tooltip always leads with the outer primary name.
    if (k->tooltip_)
        return k->qmk_id_ + QStringLiteral(": ") + *k->tooltip_;
    return k->qmk_id_;
}

nlohmann::json Keycode::serialize_json(int code)
{
    // Without a mask: the primary name, or the bare integer when no entry exists.
    if (!is_mask(code)) {
        if (Keycode* k = find(code))
            return k->qmk_id_.toStdString();
        return code;
    }
    // High byte gives the outer entry, low byte the inner; if either is missing the integer is
    // written.
    Keycode* outer = find(code & 0xFF00);
    Keycode* inner = find(code & 0xFF);
    if (outer && inner) {
        QString name = outer->qmk_id_;
        // Every "kc" in the outer name becomes the inner name, so "LT(2, kc)" with inner 0x04
        // gives "LT(2, " + name of 0x04 + ")".
        name.replace(QStringLiteral("kc"), inner->qmk_id_);
        return name.toStdString();
    }
    return code;
}

QString Keycode::serialize(int code)
{
    const nlohmann::json v = serialize_json(code);
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Unnamed codes become decimal text, e.g. 16900 for 0x4204.
    return QString::number(code);
}

// ---- reading names back -----------------------------------------------------------

int Keycode::deserialize(int val, bool)
{
    // Passes a number through unchanged, with no range check.
    return val;
}

int Keycode::deserialize(const char* val, bool reraise)
{
    // A null pointer is treated like unresolvable input.
    if (!val) {
        if (reraise)
            throw ValueError("no keycode given");
        return 0;
    }
    return deserialize(QString::fromUtf8(val), reraise);
}

int Keycode::deserialize(const QString& val, bool reraise)
{
    // Text with "(" and any name missing from the primary-name table go to the AnyKeycode decoder.
    if (!val.contains(QLatin1Char('('))) {
        if (Keycode* k = find_by_qmk_id(val))
            return k->code_;
    }
    try {
        const AnyKeycodeValue v = AnyKeycode().decode(val);
        // A non-integer result or one outside int is refused; the handler below turns an Error
        // into 0 unless reraise is set.
        if (!v.is_integer)
            throw ValueError(QStringLiteral("结果不是整数"));
        if (v.integer < std::numeric_limits<int>::min() ||
            v.integer > std::numeric_limits<int>::max())
            throw ValueError(QStringLiteral("数值超出范围"));
        return static_cast<int>(v.integer);
    } catch (const Error&) {
        if (reraise)
            throw;
        return 0;
    }
}

int Keycode::deserialize(const nlohmann::json& val, bool reraise)
{
    if (val.is_string())
        return deserialize(QString::fromStdString(val.get<std::string>()), reraise);
    // nlohmann keeps unsigned and signed integers apart, so each is range-checked in its own type;
    // 4294967296 gives 0 or throws.
    if (val.is_number_integer()) {
        // Whole numbers that fit are taken as they are; anything wider is not a keycode.
        if (val.is_number_unsigned()) {
            const auto u = val.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                return static_cast<int>(u);
        } else {
            const auto s = val.get<std::int64_t>();
            if (s >= std::numeric_limits<int>::min() && s <= std::numeric_limits<int>::max())
                return static_cast<int>(s);
        }
        if (reraise)
            throw ValueError(QStringLiteral("数值超出范围"));
        return 0;
    }
    // Floats, booleans, null, arrays and objects land here, so 4.0 is not taken as keycode 4.
    if (reraise)
        throw ValueError(
            QStringLiteral("not a keycode: %1").arg(QString::fromStdString(val.dump())));
    return 0;
}

// ---- registry ---------------------------------------------------------------------

void Keycode::recreate_keycodes()
{
    ensure_initialized();
    using G_ = KeycodeGroup;
    KeycodeList all;
    // Only these groups enter the registry, in this order; MIDI_BASIC, the lighting parts and
    // MACRO_BASE reach it only through MIDI, LIGHTS and MACRO.
    for (G_::Id id :
         {G_::SPECIAL, G_::BASIC, G_::SHIFTED, G_::ISO, G_::LAYERS, G_::BOOT, G_::MODIFIERS,
          G_::QUANTUM, G_::BACKLIGHT, G_::MEDIA, G_::TAP_DANCE, G_::MACRO, G_::USER, G_::HIDDEN,
          G_::MIDI, G_::LIGHTS, G_::DIAL_BASE, G_::ZUHE})
        append(all, G(id));
    QHash<int, Keycode*> map;
    for (Keycode* k : all)
        map.insert(k->code_, k);
    // Replaces the registry wholesale; entries it drops stay alive in the store.
    G(G_::REGISTRY) = std::move(all);
    catalogue().keycodes_map = std::move(map);
}

namespace {

// Gives the fallback when obj is not an object or the field is missing or not a string.
QString json_text_or(const nlohmann::json& obj, const char* field, const QString& fallback)
{
    if (obj.is_object()) {
        auto it = obj.find(field);
        if (it != obj.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return fallback;
}

// Each call creates new entries; earlier ones stay in the store, and their names now point at the
// new ones.
void rebuild_layers(int layers)
{
    KeycodeList& g = G(KeycodeGroup::LAYERS);
    g.clear();
    // The Fn combination keys 0x5F10 and 0x5F11 are offered only to keyboards with at least four
    // layers.
    if (layers >= 4) {
        g.push_back(
            Keycode::create(0x5F10, "FN_MO13", "Fn1\n(Fn3)",
                            QStringLiteral("单独按下时切换到层1,与FN2(FN3)一起按下时切换到层3")));
        g.push_back(
            Keycode::create(0x5F11, "FN_MO23", "Fn2\n(Fn3)",
                            QStringLiteral("单独按下时切换到层2,与FN1(FN3)一起按下时切换到层3")));
    }
    struct Family {
        const char* name;
        int base;
        const char* description;
    };
    // Code is base | layer: MO(3) = 0x5103, and TO carries ON_PRESS in bits 4-5, so TO(2) = 0x5000
    // | 0x10 | 2 = 0x5012.
    static const Family families[] = {
        {"MO", QK_MOMENTARY, "按下时暂时切换到层%1"},
        {"DF", QK_DEF_LAYER, "设置层为%1基础(默认)层"},
        {"TG", QK_TOGGLE_LAYER, "切换层(切换到层%1或者切回默认层)"},
        {"OSL", QK_ONE_SHOT_LAYER, "暂时切换到层%1,直到一个键被按下后切回默认层"},
        {"TO", QK_TO | (ON_PRESS << 4), "切换到层%1"},
    };
    for (const Family& f : families) {
        for (int n = 0; n < layers; ++n) {
            const QString name = QStringLiteral("%1(%2)").arg(QLatin1String(f.name)).arg(n);
            g.push_back(
                Keycode::create(f.base | n, name, name, QString::fromUtf8(f.description).arg(n)));
        }
    }
    for (int n = 0; n < layers; ++n) {
        const QString name = QStringLiteral("TT(%1)").arg(n);
        g.push_back(Keycode::create(
            QK_LAYER_TAP_TOGGLE | n, name, name,
            QStringLiteral("按下时暂时切换到层%1,连续单击5次后切换到层%1,再连续单击5次后切回默认层")
                .arg(n)));
    }
    for (int n = 0; n < layers; ++n) {
        // The layer sits in bits 8-11 and the low byte holds the tapped keycode, so these entries
        // are masked: LT(2, kc) = 0x4200.
        g.push_back(Keycode::create(QK_LAYER_TAP | ((n & 0xF) << 8),
                                    QStringLiteral("LT(%1, kc)").arg(n),
                                    QStringLiteral("LT %1\n(kc)").arg(n),
                                    QStringLiteral("单击触发键值, 长按切换到层%1 ").arg(n), true));
    }
}

void rebuild_macros(int macro_count)
{
    KeycodeList& g = G(KeycodeGroup::MACRO);
    g.clear();
    for (int x = 0; x < macro_count; ++x) {
        const QString name = QStringLiteral("宏%1").arg(x);
        // Macro x gets code 0x5F12 + x, so macro 0 is 0x5F12.
        g.push_back(Keycode::create(0x5F12 + x, name, name, QStringLiteral("宏功能%1").arg(x)));
    }
    // The fixed macro entries follow the per-keyboard ones.
    append(g, G(KeycodeGroup::MACRO_BASE));
}

void rebuild_tap_dance(int count)
{
    KeycodeList& g = G(KeycodeGroup::TAP_DANCE);
    g.clear();
    for (int x = 0; x < count; ++x) {
        const QString name = QStringLiteral("TD(%1)").arg(x);
        // One entry per tap dance the keyboard reports, from 0x5700 upward.
        g.push_back(Keycode::create(QK_TAP_DANCE | x, name, name));
    }
}

void rebuild_user(const nlohmann::json& custom)
{
    KeycodeList& g = G(KeycodeGroup::USER);
    g.clear();
    // A non-empty list gives one entry per item from 0x5F80 in list order; a missing field falls
    // back to a two-digit name, e.g. item 3 becomes "USER03".
    if (custom.is_array() && !custom.empty()) {
        int i = 0;
        for (const auto& entry : custom) {
            const QString fallback = QStringLiteral("USER%1").arg(i, 2, 10, QLatin1Char('0'));
            g.push_back(Keycode::create(0x5F80 + i, json_text_or(entry, "shortName", fallback),
                                        json_text_or(entry, "name", fallback),
                                        json_text_or(entry, "title", fallback)));
            ++i;
        }
        return;
    }
    // Without custom entries, sixteen defaults fill 0x5F80..0x5F8F.
    for (int x = 0; x < 16; ++x) {
        g.push_back(Keycode::create(
            0x5F80 + x, QStringLiteral("自定义%1").arg(x, 2, 10, QLatin1Char('0')),
            QStringLiteral("自定义\n%1").arg(x), QStringLiteral("自定义键值%1").arg(x)));
    }
}

void rebuild_lights(const KeyboardKeycodeInfo& info)
{
    using G_ = KeycodeGroup;
    // Built fresh from the static lighting groups, in the order of these checks, then swapped in.
    KeycodeList g;
    if (info.lighting_qmk_backlight)
        append(g, G(G_::BACKLIGHT));
    if (info.lighting_qmk_rgblight || info.lighting_kelorgb)
        append(g, G(G_::RGBLIGHT));
    if (info.lighting_qmk_rgblight)
        append(g, G(G_::RGBLIGHT_MODE));
    if (info.rgb_matrix_control == QLatin1String("basic"))
        append(g, G(G_::RGB_MATRIX_CONTROL_BASE));
    if (info.rgb_matrix_control == QLatin1String("advanced"))
        append(g, G(G_::RGB_MATRIX_CONTROL_ADV));
    // The logo group comes only with advanced matrix control, directly after ADV.
    if (info.logo_rgb && info.rgb_matrix_control == QLatin1String("advanced"))
        append(g, G(G_::RGB_MATRIX_CONTROL_ADV_LOGO));
    // The underglow base group appears for basic matrix control as well as for advanced underglow.
    if (info.rgb_matrix_control == QLatin1String("basic") ||
        info.underglow_rgb_matrix == QLatin1String("advanced"))
        append(g, G(G_::UG_RGB_MATRIX_BASE));
    if (info.underglow_rgb_matrix == QLatin1String("advanced"))
        append(g, G(G_::UG_RGB_MATRIX_ADV));
    if (info.rgb_indicators == QLatin1String("base"))
        append(g, G(G_::RGB_MATRIX_IND));
    if (info.rgb_indicators == QLatin1String("advanced"))
        append(g, G(G_::RGB_MATRIX_IND_ADV));
    G(G_::LIGHTS) = std::move(g);
}

void rebuild_midi(const QString& midi)
{
    KeycodeList g;
    // "advanced" gets the basic group plus the advanced one; any other value leaves MIDI empty.
    if (midi == QLatin1String("basic") || midi == QLatin1String("advanced"))
        append(g, G(KeycodeGroup::MIDI_BASIC));
    if (midi == QLatin1String("advanced"))
        append(g, G(KeycodeGroup::MIDI_ADVANCED));
    G(KeycodeGroup::MIDI) = std::move(g);
}

}  // namespace

void Keycode::recreate_keyboard_keycodes(const KeyboardKeycodeInfo& info)
{
    ensure_initialized();
    // Negative counts from a definition are clamped to 0 by qMax, so the loops add nothing.
    rebuild_layers(qMax(0, info.layers));
    rebuild_macros(qMax(0, info.macro_count));
    rebuild_tap_dance(qMax(0, info.tap_dance_count));
    rebuild_user(info.custom_keycodes);
    rebuild_lights(info);
    rebuild_midi(info.midi);
    // Must come last, so the registry and code map include the groups rebuilt above.
    recreate_keycodes();
}

const QHash<QString, Keycode*>& Keycode::qmk_id_to_keycode()
{
    ensure_initialized();
    // A reference into the live catalogue; later create calls change what it holds.
    return catalogue().qmk_id_to_keycode;
}

const QHash<QString, Keycode*>& Keycode::recorder_alias_to_keycode()
{
    ensure_initialized();
    return catalogue().recorder_alias_to_keycode;
}

const QSet<int>& Keycode::masked_keycodes()
{
    ensure_initialized();
    return catalogue().masked_keycodes;
}

void recreate_keyboard_keycodes(const KeyboardKeycodeInfo& info)
{
    Keycode::recreate_keyboard_keycodes(info);
}

// The catalogue and the language tables are built and checked when the program loads,
// so a broken built-in table stops the start before any window opens.
#include "core/keycodes/keymaps.h"
namespace {
struct LoadTimeCheck {
    // Runs while this file's globals are initialised, before main starts.
    LoadTimeCheck() { keycodes_startup_check(); }
} load_time_check;
}  // namespace
