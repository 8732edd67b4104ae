#include "core/keycodes/keycode_numbering.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// `count` consecutive keycodes from `program` in the program's numbering are the
// consecutive keycodes from `newer` in the newer numbering.
struct Span {
    std::uint16_t program;
    std::uint16_t newer;
    std::uint16_t count;
};

// Basic keys, also the inner byte of modifier, layer-tap and mod-tap keys. Keyboard and
// consumer keys keep their numbers; the mouse keys move down from 0xF0. The legacy
// function keys 0xC0..0xDF of the older numbering, the newer keys 0xBF..0xC2 and mouse
// buttons 6 to 8, and the unused codes of both have no equivalent.
constexpr Span BASIC[] = {
    {0x0000, 0x0000, 0xBF},  // KC_NO .. KC_BRIGHTNESS_DOWN
    {0x00E0, 0x00E0, 8},     // modifiers
    {0x00F0, 0x00CD, 4},     // mouse cursor
    {0x00F4, 0x00D1, 5},     // mouse buttons 1..5
    {0x00F9, 0x00D9, 7},     // mouse wheel, acceleration
};

// Keycodes that carry a basic key in their low byte: `count` high bytes from `program`
// (shifted) are as many from `newer`.
constexpr Span WRAPPING[] = {
    {0x01, 0x01, 0x1F},  // modifiers + key, 0x0100..0x1FFF
    {0x40, 0x40, 0x10},  // LT(layer, kc), 0x4000..0x4FFF
    {0x60, 0x20, 0x20},  // MT(mod, kc), 0x6000..0x7FFF -> 0x2000..0x3FFF
};

// Everything else: layer keys, tap dance, quantum keys, macros and user keycodes.
constexpr Span PLAIN[] = {
    {0x5010, 0x5200, 16},   // TO(0..15)
    {0x5100, 0x5220, 32},   // MO
    {0x5200, 0x5240, 32},   // DF
    {0x5300, 0x5260, 32},   // TG
    {0x5400, 0x5280, 32},   // OSL
    {0x5500, 0x52A0, 32},   // OSM(mod)
    {0x5700, 0x5700, 256},  // TD
    {0x5800, 0x52C0, 32},   // TT
    {0x5C00, 0x7C00, 1},    // RESET -> QK_BOOTLOADER
    // Magic keys, one by one: the newer numbering orders them differently.
    {0x5C02, 0x7000, 1},
    {0x5C03, 0x7004, 1},
    {0x5C04, 0x7005, 1},
    {0x5C05, 0x7007, 1},
    {0x5C06, 0x700A, 1},
    {0x5C07, 0x700C, 1},
    {0x5C08, 0x700E, 1},
    {0x5C09, 0x7011, 1},
    {0x5C0A, 0x7014, 1},
    {0x5C0B, 0x7001, 1},
    {0x5C0C, 0x7003, 1},
    {0x5C0D, 0x7006, 1},
    {0x5C0E, 0x7008, 1},
    {0x5C0F, 0x7009, 1},
    {0x5C10, 0x700D, 1},
    {0x5C11, 0x700F, 1},
    {0x5C12, 0x7012, 1},
    {0x5C13, 0x7015, 1},
    {0x5C14, 0x7013, 1},
    {0x5C15, 0x7016, 1},
    {0x5C16, 0x7C16, 1},  // KC_GESC
    // Auto shift: up, down, report, toggle, on, off.
    {0x5C17, 0x7C11, 1},
    {0x5C18, 0x7C10, 1},
    {0x5C19, 0x7C12, 1},
    {0x5C1A, 0x7C15, 1},
    {0x5C1B, 0x7C13, 2},
    {0x5C1D, 0x7480, 3},  // AU_ON, AU_OFF, AU_TOG
    {0x5C20, 0x748A, 1},  // CLICKY_TOGGLE
    {0x5C23, 0x748D, 3},  // CLICKY_UP, CLICKY_DOWN, CLICKY_RESET
    {0x5C26, 0x7490, 4},  // MU_ON, MU_OFF, MU_TOG, MU_MOD
    // MIDI notes, octaves, transposition and the first velocity step (velocity 0);
    // the newer numbering adds a step before velocity 2.
    {0x5C2F, 0x7103, 100},
    {0x5C93, 0x7168, 40},  // velocity 2 .. pitch bend up
    // Backlight: on, off, down, up, toggle, step, breathing.
    {0x5CBB, 0x7800, 2},
    {0x5CBD, 0x7803, 2},
    {0x5CBF, 0x7802, 1},
    {0x5CC0, 0x7805, 2},
    {0x5CC2, 0x7820, 20},   // RGB_TOG .. RGB_M_T
    {0x5CD7, 0x7C1A, 2},    // KC_LSPO, KC_RSPC
    {0x5CD9, 0x7C1E, 1},    // KC_SFTENT
    {0x5CE6, 0x7C40, 13},   // haptic
    {0x5CF3, 0x7C18, 2},    // KC_LCPO, KC_RCPC
    {0x5CF5, 0x7C1C, 2},    // KC_LAPO, KC_RAPC
    {0x5CF7, 0x7C50, 3},    // CMB_ON, CMB_OFF, CMB_TOG
    {0x5CFA, 0x7017, 1},    // MAGIC_SWAP_LCTL_LGUI
    {0x5CFB, 0x7019, 1},    // MAGIC_SWAP_RCTL_RGUI
    {0x5CFC, 0x7018, 1},    // MAGIC_UNSWAP_LCTL_LGUI
    {0x5CFD, 0x701A, 1},    // MAGIC_UNSWAP_RCTL_RGUI
    {0x5CFE, 0x701B, 5},    // CTL/GUI swap, unswap, toggle; EE hands left, right
    {0x5D03, 0x7C53, 5},    // dynamic macros
    {0x5D09, 0x7400, 32},   // joystick buttons
    {0x5F10, 0x7C77, 2},    // FN_MO13, FN_MO23 are the tri-layer keys
    {0x5F12, 0x7700, 110},  // macros
    {0x5F80, 0x7E00, 128},  // user keycodes
};

// The vendor's own keycodes sit inside the older mod-tap range; keyboards with the newer
// numbering have no such keys.
constexpr std::uint16_t VENDOR_FIRST = 0x7AAC;
constexpr std::uint16_t VENDOR_LAST = 0x7AD3;

// LM(layer, mod): layer in bits 4..7 and four modifier bits in the older numbering,
// layer in bits 5..8 and five modifier bits in the newer one.
constexpr std::uint16_t LAYER_MOD_PROGRAM = 0x5900;
constexpr std::uint16_t LAYER_MOD_NEWER = 0x5000;
constexpr int LAYER_MOD_LAYERS = 16;

constexpr int CODES = 0x10000;

struct Tables {
    std::vector<int> to_newer = std::vector<int>(CODES, -1);
    std::vector<int> to_program = std::vector<int>(CODES, -1);

    void pair(int program, int newer)
    {
        // Two entries for one code would make the translation lose keys.
        if (to_newer[program] >= 0 || to_program[newer] >= 0)
            throw std::logic_error("keycode numbering table maps a keycode twice");
        to_newer[program] = newer;
        to_program[newer] = program;
    }
    void span(int program, int newer, int count)
    {
        for (int i = 0; i < count; ++i)
            pair(program + i, newer + i);
    }
};

Tables build()
{
    Tables t;
    for (const Span& s : BASIC)
        t.span(s.program, s.newer, s.count);
    for (const Span& w : WRAPPING)
        for (int high = 0; high < w.count; ++high)
            for (const Span& s : BASIC)
                t.span(((w.program + high) << 8) | s.program, ((w.newer + high) << 8) | s.newer,
                       s.count);
    for (const Span& s : PLAIN)
        t.span(s.program, s.newer, s.count);
    for (int layer = 0; layer < LAYER_MOD_LAYERS; ++layer)
        t.span(LAYER_MOD_PROGRAM + (layer << 4), LAYER_MOD_NEWER + (layer << 5), 16);
    for (int code = VENDOR_FIRST; code <= VENDOR_LAST; ++code) {
        const int newer = t.to_newer[code];
        if (newer >= 0) {
            t.to_program[newer] = -1;
            t.to_newer[code] = -1;
        }
    }
    return t;
}

const Tables& tables()
{
    static const Tables t = build();
    return t;
}

std::optional<int> look_up(const std::vector<int>& table, int code)
{
    if (code < 0 || code >= CODES || table[size_t(code)] < 0)
        return std::nullopt;
    return table[size_t(code)];
}

}  // namespace

namespace keycode_numbering {

std::optional<int> to_newer(int code)
{
    return look_up(tables().to_newer, code);
}

std::optional<int> from_newer(int code)
{
    return look_up(tables().to_program, code);
}

}  // namespace keycode_numbering
