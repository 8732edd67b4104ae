#pragma once

// The recorder name of a Linux input key code: the lower-case name of the key pressed
// on its own ("a", "1", "-", "enter", "page up", "left shift"), whatever modifiers are
// held; "unknown" for a key without one. Keypad keys are named like the keys of the
// main block that type the same character.
const char* recorder_key_name(int code);
