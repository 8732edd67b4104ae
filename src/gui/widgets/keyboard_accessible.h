#pragma once

// Makes assistive technology (screen readers) see a KeyboardWidget as a list of its
// shown keys, each read as its `describe_key` text, with the selected key as the focused
// one. Safe to call more than once.
void install_keyboard_accessibility();
