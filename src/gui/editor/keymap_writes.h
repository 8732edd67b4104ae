#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class KeloDevice;
class Keyboard;
class QUndoStack;

// One keymap position: a matrix key (layer, row, col) or an encoder direction
// (layer, index, direction).
struct KeymapSlot {
    bool encoder = false;
    int layer = 0, a = 0, b = 0;

    bool operator==(const KeymapSlot& o) const
    {
        return encoder == o.encoder && layer == o.layer && a == o.a && b == o.b;
    }
};

struct PlannedKeyWrite {
    KeymapSlot slot;
    int code = 0;
};

// Where writes go and where they are kept for undo.
struct KeymapWriteTarget {
    std::shared_ptr<KeloDevice> device;
    Keyboard* keyboard = nullptr;
    // None: the writes are made but not kept.
    QUndoStack* undo_stack = nullptr;
    // Shows the keymap again after an undo or redo.
    std::function<void()> shown;
};

// The keycode the keyboard object holds at a slot; -1 when it has no such position.
int keycode_at(const Keyboard& keyboard, const KeymapSlot& slot);

// Writes each change whose slot exists and holds another keycode, in order, and keeps
// them as one undo step named text (a single write as a plain write step). A write that
// fails ends the run; the writes made before it are still kept, so they can be undone.
// Returns the number of writes sent.
int write_keymap(const KeymapWriteTarget& target, const QString& text,
                 const QList<PlannedKeyWrite>& changes);

// The two writes that exchange the keycodes of two slots (none when they are equal).
QList<PlannedKeyWrite> swap_changes(const Keyboard& keyboard, const KeymapSlot& first,
                                 const KeymapSlot& second);

// Layer operations over the positions the user can edit: the keys of every layout
// option and every encoder direction. Only the slots whose keycode changes are listed.
QList<PlannedKeyWrite> layer_copy_changes(const Keyboard& keyboard, int from, int to);
QList<PlannedKeyWrite> layer_swap_changes(const Keyboard& keyboard, int first, int second);
QList<PlannedKeyWrite> layer_fill_changes(const Keyboard& keyboard, int layer, int code);
