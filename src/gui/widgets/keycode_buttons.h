#pragma once

#include <QList>

class Keycode;
class QWidget;
class SquareButton;

// What every list of the picker shares: which codes it offers and the buttons it
// shows them with.

// Side of a picker button, in heights of the button font.
constexpr double KEYCODE_BTN_RATIO = 3.5;

// Which codes a picker offers. Pickers compare filters by identity, so pass these
// functions themselves; nullptr means "no filter" (every code).
using KeycodeFilter = bool (*)(int code);
bool keycode_filter_any(int code);
// Basic keycodes only: what fits in the inner byte of a masked keycode.
bool keycode_filter_masked(int code);

// A picker button for a catalogue entry, with its tooltip.
SquareButton* make_keycode_button(QWidget* parent, const Keycode* entry);
// Labels the buttons by the label policy.
void relabel_keycode_buttons(const QList<SquareButton*>& buttons);
