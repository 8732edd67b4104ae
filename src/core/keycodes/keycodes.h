#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The keycode catalogue: every 16-bit QMK keycode the program knows, with its names,
// key-cap label and description, grouped the way the picker offers them. One
// process-wide set of tables, touched only on the interface thread. Entries are never
// destroyed, so pointers to them stay valid for the whole run.

class Keycode;
using KeycodeList = std::vector<Keycode*>;

// Numbering of the quantum ranges used by the catalogue and by typed expressions.
constexpr int QK_LCTL = 0x0100;
constexpr int QK_LSFT = 0x0200;
constexpr int QK_LALT = 0x0400;
constexpr int QK_LGUI = 0x0800;
constexpr int QK_RCTL = 0x1100;
constexpr int QK_RSFT = 0x1200;
constexpr int QK_RALT = 0x1400;
constexpr int QK_RGUI = 0x1800;
constexpr int QK_LAYER_TAP = 0x4000;
constexpr int QK_TO = 0x5000;
constexpr int QK_MOMENTARY = 0x5100;
constexpr int QK_DEF_LAYER = 0x5200;
constexpr int QK_TOGGLE_LAYER = 0x5300;
constexpr int QK_ONE_SHOT_LAYER = 0x5400;
constexpr int QK_ONE_SHOT_MOD = 0x5500;
constexpr int QK_TAP_DANCE = 0x5700;
constexpr int QK_LAYER_TAP_TOGGLE = 0x5800;
constexpr int QK_LAYER_MOD = 0x5900;
constexpr int QK_MOD_TAP = 0x6000;
constexpr int ON_PRESS = 1;

constexpr int MOD_LCTL = 0x01;
constexpr int MOD_LSFT = 0x02;
constexpr int MOD_LALT = 0x04;
constexpr int MOD_LGUI = 0x08;
constexpr int MOD_RCTL = 0x11;
constexpr int MOD_RSFT = 0x12;
constexpr int MOD_RALT = 0x14;
constexpr int MOD_RGUI = 0x18;
constexpr int MOD_MEH = 0x07;
constexpr int MOD_HYPR = 0x0F;

// The bootloader keycode; writing it needs an unlocked keyboard.
constexpr int RESET_KEYCODE = 0x5C00;

// What the per-keyboard rebuild reads from an opened keyboard. Strings are empty when
// the definition does not carry the value.
struct KeyboardKeycodeInfo {
    int layers = 0;
    int macro_count = 0;
    int tap_dance_count = 0;
    // The definition's "customKeycodes" list; null when absent.
    nlohmann::json custom_keycodes;
    QString midi;  // "basic", "advanced" or empty
    bool lighting_qmk_backlight = false;
    bool lighting_qmk_rgblight = false;
    bool lighting_kelorgb = false;
    QString rgb_matrix_control;    // "basic", "advanced" or empty
    QString underglow_rgb_matrix;  // "advanced" or empty
    QString rgb_indicators;        // "base", "advanced" or empty
    bool logo_rgb = false;
    bool dial = false;  // carried for completeness; the catalogue ignores it
};

// A named, ordered list of catalogue entries. The objects are constants (usable from
// any static initialiser); their contents are built on first use.
class KeycodeGroup {
public:
    enum Id {
        SPECIAL,
        BASIC,
        BASIC_NUMPAD,
        BASIC_NAV,
        SHIFTED,
        ISO,
        ISO_KR,
        LAYERS,
        BOOT,
        MODIFIERS,
        QUANTUM,
        BACKLIGHT,
        MEDIA,
        TAP_DANCE,
        MACRO,
        MACRO_BASE,
        USER,
        HIDDEN,
        MIDI,
        MIDI_BASIC,
        MIDI_ADVANCED,
        LIGHTS,
        RGBLIGHT,
        RGBLIGHT_MODE,
        RGB_MATRIX_CONTROL_BASE,
        RGB_MATRIX_CONTROL_ADV,
        RGB_MATRIX_CONTROL_ADV_LOGO,
        UG_RGB_MATRIX_BASE,
        UG_RGB_MATRIX_ADV,
        RGB_MATRIX_IND,
        RGB_MATRIX_IND_ADV,
        DIAL_BASE,
        ZUHE,
        REGISTRY,  // KEYCODES: every group in registry order
        GROUP_COUNT
    };

    constexpr explicit KeycodeGroup(Id id) : id_(id) {}

    const KeycodeList& list() const;
    operator const KeycodeList&() const { return list(); }
    KeycodeList::const_iterator begin() const { return list().begin(); }
    KeycodeList::const_iterator end() const { return list().end(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    Keycode* operator[](std::size_t i) const { return list()[i]; }
    Id id() const { return id_; }

private:
    Id id_;
};

extern const KeycodeGroup KEYCODES_SPECIAL;
extern const KeycodeGroup KEYCODES_BASIC;  // main block + numpad + navigation
extern const KeycodeGroup KEYCODES_BASIC_NUMPAD;
extern const KeycodeGroup KEYCODES_BASIC_NAV;
extern const KeycodeGroup KEYCODES_SHIFTED;
extern const KeycodeGroup KEYCODES_ISO;  // ISO/JIS keys + the Korean pair
extern const KeycodeGroup KEYCODES_ISO_KR;
extern const KeycodeGroup KEYCODES_LAYERS;  // per keyboard
extern const KeycodeGroup KEYCODES_BOOT;
extern const KeycodeGroup KEYCODES_MODIFIERS;
extern const KeycodeGroup KEYCODES_QUANTUM;
extern const KeycodeGroup KEYCODES_BACKLIGHT;
extern const KeycodeGroup KEYCODES_MEDIA;
extern const KeycodeGroup KEYCODES_TAP_DANCE;  // per keyboard
extern const KeycodeGroup KEYCODES_MACRO;      // per keyboard
extern const KeycodeGroup KEYCODES_MACRO_BASE;
extern const KeycodeGroup KEYCODES_USER;  // per keyboard
extern const KeycodeGroup KEYCODES_HIDDEN;
extern const KeycodeGroup KEYCODES_MIDI;  // per keyboard
extern const KeycodeGroup KEYCODES_MIDI_BASIC;
extern const KeycodeGroup KEYCODES_MIDI_ADVANCED;
extern const KeycodeGroup KEYCODES_LIGHTS;  // per keyboard
extern const KeycodeGroup KEYCODES_RGBLIGHT;
extern const KeycodeGroup KEYCODES_RGBLIGHT_MODE;
extern const KeycodeGroup KEYCODES_RGB_MATRIX_CONTROL_BASE;
extern const KeycodeGroup KEYCODES_RGB_MATRIX_CONTROL_ADV;
extern const KeycodeGroup KEYCODES_RGB_MATRIX_CONTROL_ADV_LOGO;
extern const KeycodeGroup KEYCODES_UG_RGB_MATRIX_BASE;
extern const KeycodeGroup KEYCODES_UG_RGB_MATRIX_ADV;
extern const KeycodeGroup KEYCODES_RGB_MATRIX_IND;
extern const KeycodeGroup KEYCODES_RGB_MATRIX_IND_ADV;
extern const KeycodeGroup KEYCODES_DIAL_BASE;
extern const KeycodeGroup KEYCODES_ZUHE;
// The current registry: every group above in registry order.
extern const KeycodeGroup KEYCODES;

// code -> entry, built from KEYCODES in order (a later entry wins).
class KeycodeMap {
public:
    constexpr KeycodeMap() = default;
    Keycode* find(int code) const;
    bool contains(int code) const { return find(code) != nullptr; }
    const QHash<int, Keycode*>& map() const;
};
extern const KeycodeMap KEYCODES_MAP;

// One catalogue entry. The class-level operations answer for the whole catalogue.
class Keycode {
public:
    int code() const { return code_; }
    const QString& qmk_id() const { return qmk_id_; }
    const QString& label() const { return label_; }
    const std::optional<QString>& tooltip() const { return tooltip_; }
    bool masked() const { return masked_; }
    const std::optional<QString>& printable() const { return printable_; }
    const QStringList& recorder_alias() const { return recorder_alias_; }
    // Every name of the keycode: the primary name first, then the alternative names.
    const QStringList& alias() const { return alias_; }

    // Creates and registers an entry (primary name, recorder aliases, masked outer
    // code). Throws RuntimeError when a recorder alias is already claimed.
    static Keycode* create(int code, const QString& qmk_id, const QString& label,
                           const std::optional<QString>& tooltip = std::nullopt,
                           bool masked = false,
                           const std::optional<QString>& printable = std::nullopt,
                           const QStringList& recorder_alias = {}, const QStringList& alias = {});

    static Keycode* find(int code);
    // The outer entry of a masked code, else the entry of the code itself.
    static Keycode* find_outer_keycode(int code);
    static Keycode* find_by_recorder_alias(const QString& alias);
    // Primary names only (alternative names resolve through deserialize).
    static Keycode* find_by_qmk_id(const QString& qmk_id);
    static bool is_mask(int code);

    // Label of the outer entry, or "0x{:X}" when the code has none.
    static QString label(int code);
    // "qmk_id: description" of the outer entry, the bare qmk_id without description,
    // nothing without entry.
    static std::optional<QString> tooltip(int code);

    // The name written to files: qmk_id, "OUTER(INNER)" for masked codes, otherwise
    // the number as decimal text.
    static QString serialize(int code);
    // The same as a JSON value: a string for a name, an integer otherwise.
    static nlohmann::json serialize_json(int code);

    // A file value or typed text back to a keycode. Unresolvable input gives 0 (KC_NO),
    // or throws ValueError when reraise is true.
    static int deserialize(const nlohmann::json& val, bool reraise = false);
    static int deserialize(const QString& val, bool reraise = false);
    static int deserialize(const char* val, bool reraise = false);
    static int deserialize(int val, bool reraise = false);

    static void recreate_keycodes();
    static void recreate_keyboard_keycodes(const KeyboardKeycodeInfo& info);

    static const QHash<QString, Keycode*>& qmk_id_to_keycode();
    static const QHash<QString, Keycode*>& recorder_alias_to_keycode();
    static const QSet<int>& masked_keycodes();

    // Builds the static tables once; called on first use and at program load. A clash
    // of recorder aliases in the built-in tables ends the program with a message on
    // standard error.
    static void initialize();

private:
    Keycode() = default;

    int code_ = 0;
    QString qmk_id_;
    QString label_;
    std::optional<QString> tooltip_;
    bool masked_ = false;
    std::optional<QString> printable_;
    QStringList recorder_alias_;
    QStringList alias_;
};

// Refills the per-keyboard groups for a keyboard and rebuilds the registry.
void recreate_keyboard_keycodes(const KeyboardKeycodeInfo& info);
