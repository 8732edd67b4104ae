#pragma once

#include <array>
#include <cstdint>

// Top-level command ids (byte 0 of a keyboard request).
constexpr uint8_t CMD_VIA_GET_PROTOCOL_VERSION = 0x01;
constexpr uint8_t CMD_VIA_GET_KEYBOARD_VALUE = 0x02;
constexpr uint8_t CMD_VIA_SET_KEYBOARD_VALUE = 0x03;
constexpr uint8_t CMD_VIA_SET_KEYCODE = 0x05;
constexpr uint8_t CMD_VIA_LIGHTING_SET_VALUE = 0x07;
constexpr uint8_t CMD_VIA_LIGHTING_GET_VALUE = 0x08;
constexpr uint8_t CMD_VIA_LIGHTING_SAVE = 0x09;
// Reboots the keyboard into its bootloader; it has no name of its own in the command set.
constexpr uint8_t CMD_VIA_REBOOT_TO_BOOTLOADER = 0x0B;
constexpr uint8_t CMD_VIA_MACRO_GET_COUNT = 0x0C;
constexpr uint8_t CMD_VIA_MACRO_GET_BUFFER_SIZE = 0x0D;
constexpr uint8_t CMD_VIA_MACRO_GET_BUFFER = 0x0E;
constexpr uint8_t CMD_VIA_MACRO_SET_BUFFER = 0x0F;
constexpr uint8_t CMD_VIA_GET_LAYER_COUNT = 0x11;
constexpr uint8_t CMD_VIA_KEYMAP_GET_BUFFER = 0x12;
// Encoder keycodes of a keyboard without the Kelo protocol, from VIA protocol 12 on:
// layer, encoder index, 1 for clockwise (then the keycode, big-endian, for a write).
constexpr uint8_t CMD_VIA_ENCODER_GET_KEYCODE = 0x14;
constexpr uint8_t CMD_VIA_ENCODER_SET_KEYCODE = 0x15;
constexpr uint8_t CMD_VIA_KELO_PREFIX = 0xFE;

// Kelo sub-commands (byte 1 after CMD_VIA_KELO_PREFIX).
constexpr uint8_t CMD_KELO_GET_KEYBOARD_ID = 0;
constexpr uint8_t CMD_KELO_GET_SIZE = 1;
constexpr uint8_t CMD_KELO_GET_DEFINITION = 2;
constexpr uint8_t CMD_KELO_GET_ENCODER = 3;
constexpr uint8_t CMD_KELO_SET_ENCODER = 4;
constexpr uint8_t CMD_KELO_GET_UNLOCK_STATUS = 5;
constexpr uint8_t CMD_KELO_UNLOCK_START = 6;
constexpr uint8_t CMD_KELO_UNLOCK_POLL = 7;
constexpr uint8_t CMD_KELO_LOCK = 8;
constexpr uint8_t CMD_KELO_QMK_SETTINGS_QUERY = 9;
constexpr uint8_t CMD_KELO_QMK_SETTINGS_GET = 10;
constexpr uint8_t CMD_KELO_QMK_SETTINGS_SET = 11;
constexpr uint8_t CMD_KELO_QMK_SETTINGS_RESET = 12;
constexpr uint8_t CMD_KELO_DYNAMIC_ENTRY_OP = 13;

// Dynamic-entry operations (byte 2 after 0xFE 0x0D).
constexpr uint8_t DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES = 0;
constexpr uint8_t DYNAMIC_KELO_TAP_DANCE_GET = 1;
constexpr uint8_t DYNAMIC_KELO_TAP_DANCE_SET = 2;
constexpr uint8_t DYNAMIC_KELO_COMBO_GET = 3;
constexpr uint8_t DYNAMIC_KELO_COMBO_SET = 4;
constexpr uint8_t DYNAMIC_KELO_KEY_OVERRIDE_GET = 5;
constexpr uint8_t DYNAMIC_KELO_KEY_OVERRIDE_SET = 6;

// Keyboard value ids.
constexpr uint8_t VIA_LAYOUT_OPTIONS = 2;
constexpr uint8_t VIA_SWITCH_MATRIX_STATE = 3;

// Lighting value ids. Get and set ids are separate numbering spaces, told apart by
// the command that carries them.
constexpr uint8_t QMK_BACKLIGHT_BRIGHTNESS = 9;
constexpr uint8_t QMK_BACKLIGHT_EFFECT = 10;
constexpr uint8_t DYNAMIC_RGB_INDICATORS_SAVE = 11;
constexpr uint8_t QMK_RGBLIGHT_BRIGHTNESS = 0x80;
constexpr uint8_t QMK_RGBLIGHT_EFFECT = 0x81;
constexpr uint8_t QMK_RGBLIGHT_EFFECT_SPEED = 0x82;
constexpr uint8_t QMK_RGBLIGHT_COLOR = 0x83;
constexpr uint8_t KELORGB_GET_INFO = 0x40;
constexpr uint8_t KELORGB_GET_MODE = 0x41;
constexpr uint8_t KELORGB_GET_SUPPORTED = 0x42;
constexpr uint8_t KELORGB_GET_UNDERGLOW_INFO = 0x45;
constexpr uint8_t KELORGB_GET_UNDERGLOW_MODE = 0x46;
constexpr uint8_t KELORGB_GET_UNDERGLOW_SUPPORTED = 0x47;
constexpr uint8_t KELORGB_GET_IND_INFO = 0x48;
constexpr uint8_t KELORGB_GET_IND_MODE = 0x49;
constexpr uint8_t KELORGB_GET_IND_SUPPORTED = 0x4A;
constexpr uint8_t KELORGB_SET_MODE = 0x41;
constexpr uint8_t KELORGB_SET_CONTROLLER_MODE = 0x43;
constexpr uint8_t KELORGB_SET_UNDERGLOW_MODE = 0x44;
constexpr uint8_t KELORGB_SET_IND_MODE = 0x45;
constexpr uint8_t KELORGB_SET_IND_LED = 0x46;

// Largest number of data bytes per keymap or macro buffer transfer.
constexpr int BUFFER_FETCH_CHUNK = 28;

// Lowest Kelo protocol versions that switch features on.
constexpr int KELO_PROTOCOL_ADVANCED_MACROS = 2;
constexpr int KELO_PROTOCOL_MATRIX_TESTER = 3;
constexpr int KELO_PROTOCOL_DYNAMIC = 4;
constexpr int KELO_PROTOCOL_QMK_SETTINGS = 4;
constexpr int KELO_PROTOCOL_EXT_MACROS = 5;
constexpr int KELO_PROTOCOL_KEY_OVERRIDE = 5;

// Lowest VIA protocol version of a keyboard without the Kelo protocol that numbers its
// keycodes the newer way, has VIA's own encoder commands and describes its lighting in
// its definition's menus. A Kelo keyboard never reports it.
constexpr int VIA_PROTOCOL_NEWER_KEYCODES = 12;

// -1 is a keyboard object's value before anything is read.
constexpr std::array<int, 5> SUPPORTED_VIA_PROTOCOL = {-1, 9, 10, 11, 12};
constexpr std::array<int, 7> SUPPORTED_KELO_PROTOCOL = {-1, 0, 1, 2, 3, 4, 5};

// Attempts (the retries argument of hid_send) for every request not listed below.
constexpr int DEFAULT_RETRIES = 20;
