#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "gui/widgets/keyboard_widget.h"

class Keyboard;

// Scale of the PNG pictures against the keyboard as the keymap tab draws it at zoom 1:
// sharp enough to print.
constexpr double KEYMAP_PNG_SCALE = 2.0;

// One layer of a keyboard's keymap, drawn by the keyboard widget with the labels of the
// keymap tab (label policy, current keyboard language) and the chosen layout options,
// on the palette's window colour. scale 1 gives the tab's own pixels at zoom 1.
QImage render_keymap_layer(const Keyboard& keyboard, const LayoutChoice& choice, int layer,
                           double scale = KEYMAP_PNG_SCALE);

// Writes every layer of the keymap to path, chosen by its suffix: ".pdf" one page per
// layer (titled with `title` and the layer), ".png" one picture per layer named
// "<path without .png>-layer<N>.png". Returns the files written, in layer order.
// Throws RuntimeError for another suffix or a file that cannot be written; a file that
// fails keeps its old contents.
QStringList export_keymap(const Keyboard& keyboard, const LayoutChoice& choice, const QString& path,
                          const QString& title = QString(), double png_scale = KEYMAP_PNG_SCALE);
