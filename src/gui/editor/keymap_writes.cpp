/*
 * Plans and applies keymap writes: the swap and layer helpers read the keyboard object's current
 * keycodes and return lists of PlannedKeyWrite, and write_keymap applies such a list and records
 * what actually changed as undo commands. Slots are looked up in the layout or encoder_layout map,
 * with -1 for a position the keyboard lacks, and both planners and writer skip such slots. The
 * planners only read the keyboard, while write_keymap re-reads each slot after writing it, so the
 * list is checked against the keyboard as it is when the writes happen.
 */
#include "gui/editor/keymap_writes.h"

#include <QUndoStack>

#include <set>
#include <utility>

#include "core/protocol/keyboard.h"
#include "gui/editor/keyboard_write_command.h"

namespace {

// Returns -1 for an address the map lacks; every caller treats a negative result as a missing
// slot.
int stored(const std::map<KeymapAddress, int>& map, const KeymapAddress& address)
{
    auto it = map.find(address);
    return it == map.end() ? -1 : it->second;
}

void write_slot(Keyboard& keyboard, const KeymapSlot& slot, int code)
{
    // Encoders and matrix keys have separate setters; a and b are index and direction for an
    // encoder, row and column for a key.
    if (slot.encoder)
        keyboard.set_encoder(slot.layer, slot.a, slot.b, code);
    else
        keyboard.set_key(slot.layer, slot.a, slot.b, code);
}

QString slot_text(const KeymapSlot& slot)
{
    // The name of one slot's undo step, filled with layer, a and b in that order.
    return QString(slot.encoder ? "旋钮 %1/%2/%3" : "键位 %1/%2/%3")
        .arg(slot.layer)
        .arg(slot.a)
        .arg(slot.b);
}

// The (row, col) of every key and the (index, direction) of every encoder the layout
// draws, each once and in a fixed order.
std::pair<std::set<std::pair<int, int>>, std::set<std::pair<int, int>>> editable_positions(
    const Keyboard& keyboard)
{
    // The sets drop positions that several keys or layout variants share and keep them sorted, so
    // every call plans writes in the same order.
    std::set<std::pair<int, int>> keys, encoders;
    for (const Key& k : keyboard.keys) {
        // Decals and keys without a non-negative row and column have no matrix position;
        // value_or(-1) makes an absent optional fail the test.
        if (!k.decal && k.row.value_or(-1) >= 0 && k.col.value_or(-1) >= 0)
            keys.insert({*k.row, *k.col});
    }
    for (const Key& k : keyboard.encoders) {
        if (k.encoder_idx.value_or(-1) >= 0 && k.encoder_dir.value_or(-1) >= 0)
            encoders.insert({*k.encoder_idx, *k.encoder_dir});
    }
    return {keys, encoders};
}

// Calls f(slot on layer 0) for every editable position; f moves it to the layers it needs.
template <typename F>
void for_each_position(const Keyboard& keyboard, F f)
{
    // Keys are visited before encoders, each in ascending order.
    const auto [keys, encoders] = editable_positions(keyboard);
    for (const auto& [row, col] : keys)
        f(KeymapSlot{false, 0, row, col});
    for (const auto& [index, direction] : encoders)
        f(KeymapSlot{true, 0, index, direction});
}

KeymapSlot on_layer(KeymapSlot slot, int layer)
{
    slot.layer = layer;
    return slot;
}

void add_if_changed(const Keyboard& keyboard, QList<PlannedKeyWrite>& out, const KeymapSlot& slot,
                    int code)
{
    // Nothing is planned for a slot the keyboard lacks (now is -1), for a negative code, or for a
    // code already in place.
    const int now = keycode_at(keyboard, slot);
    if (now >= 0 && code >= 0 && now != code)
        out.append({slot, code});
}

}  // namespace

int keycode_at(const Keyboard& keyboard, const KeymapSlot& slot)
{
    // Encoder slots read encoder_layout and key slots read layout, both keyed by (layer, a, b).
    return stored(slot.encoder ? keyboard.encoder_layout : keyboard.layout,
                  {slot.layer, slot.a, slot.b});
}

int write_keymap(const KeymapWriteTarget& target, const QString& text,
                 const QList<PlannedKeyWrite>& changes)
{
    // target.keyboard must be non-null, as it is dereferenced unchecked.
    Keyboard& keyboard = *target.keyboard;
    // One applied write with the keycode before and after it, which is all one undo command needs.
    struct Done {
        KeymapSlot slot;
        int before, after;
    };
    QList<Done> done;
    // Kept also when a write fails part-way: what reached the keyboard can be undone.
    auto keep = [&] {
        // Without an undo stack, or when nothing was written, no command is pushed.
        if (!target.undo_stack || done.isEmpty())
            return;
        // The commands hold the device only weakly, so a step waiting on the undo stack does not
        // keep the device alive.
        const std::weak_ptr<KeloDevice> device = target.device;
        // Each command replays a write through write_slot with the before or after value; the slot
        // is copied into the lambda because d does not outlive this call.
        auto command_for = [&](const Done& d, QUndoCommand* parent, std::function<void()> shown) {
            const KeymapSlot slot = d.slot;
            return new KeyboardWriteCommand(
                slot_text(slot), device, &keyboard,
                [slot](Keyboard& kb, qint64 v) { write_slot(kb, slot, int(v)); }, d.before, d.after,
                std::move(shown), parent);
        };
        // A single write becomes a top-level command carrying shown; several become children of
        // one group named text, and only the group gets shown, so one undo redraws the keymap
        // once.
        if (done.size() == 1) {
            target.undo_stack->push(command_for(done.first(), nullptr, target.shown));
            return;
        }
        auto* group = new KeyboardWriteGroup(text, target.shown);
        for (const Done& d : done)
            command_for(d, group, nullptr);
        target.undo_stack->push(group);
    };
    try {
        // Each change is checked against the keyboard as it is now, so one already in place or
        // aimed at a missing slot is skipped, and a slot listed twice compares against the first
        // write.
        for (const PlannedKeyWrite& change : changes) {
            const int before = keycode_at(keyboard, change.slot);
            if (before < 0 || change.code < 0 || before == change.code)
                continue;
            write_slot(keyboard, change.slot, change.code);
            // A write the keyboard object did not take (it kept its value) is not kept.
            if (keycode_at(keyboard, change.slot) == change.code)
                done.append({change.slot, before, change.code});
        }
    } catch (...) {
        // Writes made before the exception still get their undo step; the exception then goes on
        // to the caller.
        keep();
        throw;
    }
    keep();
    // Counts the writes the keyboard object took, which can be fewer than the changes asked for.
    return int(done.size());
}

QList<PlannedKeyWrite> swap_changes(const Keyboard& keyboard, const KeymapSlot& first,
                                 const KeymapSlot& second)
{
    // Example: first holds 4 and second holds 7, giving {first, 7} and {second, 4}; equal codes or
    // a missing slot give an empty list.
    const int a = keycode_at(keyboard, first), b = keycode_at(keyboard, second);
    if (a < 0 || b < 0 || a == b)
        return {};
    return {{first, b}, {second, a}};
}

QList<PlannedKeyWrite> layer_copy_changes(const Keyboard& keyboard, int from, int to)
{
    QList<PlannedKeyWrite> out;
    // Copying a layer onto itself changes nothing.
    if (from == to)
        return out;
    // At each position, the code on layer from is planned for layer to; add_if_changed drops
    // positions where either layer lacks the slot or the codes already match.
    for_each_position(keyboard, [&](const KeymapSlot& slot) {
        add_if_changed(keyboard, out, on_layer(slot, to),
                       keycode_at(keyboard, on_layer(slot, from)));
    });
    return out;
}

QList<PlannedKeyWrite> layer_swap_changes(const Keyboard& keyboard, int first, int second)
{
    QList<PlannedKeyWrite> out;
    if (first == second)
        return out;
    // Both sides are written where the layers differ: a key holding 5 on layer first and 9 on
    // layer second gives {first, 9} and {second, 5}.
    for_each_position(keyboard, [&](const KeymapSlot& slot) {
        const KeymapSlot a = on_layer(slot, first), b = on_layer(slot, second);
        const int code_a = keycode_at(keyboard, a), code_b = keycode_at(keyboard, b);
        if (code_a < 0 || code_b < 0 || code_a == code_b)
            return;
        out.append({a, code_b});
        out.append({b, code_a});
    });
    return out;
}

QList<PlannedKeyWrite> layer_fill_changes(const Keyboard& keyboard, int layer, int code)
{
    QList<PlannedKeyWrite> out;
    // A negative code plans nothing, since add_if_changed rejects it.
    for_each_position(keyboard, [&](const KeymapSlot& slot) {
        add_if_changed(keyboard, out, on_layer(slot, layer), code);
    });
    return out;
}
