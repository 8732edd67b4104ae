/*
 * Compares a LayoutRestore with the Keyboard object's memory and reports the differences as text.
 * diff_layout follows the skip rules of each restore write: keycodes that are negative, at unknown
 * addresses or equal to the stored ones are left out. Layout options count only when both sides
 * have them. Macros are compared buffer-wide and per macro, and the table entries index by index.
 * Settings count when absent or different. layout_diff_report turns the result into one line per
 * section with indented lines per change.
 */
#include "core/protocol/layout_diff.h"

#include <QStringList>

#include "core/keycodes/keycodes.h"
#include "core/protocol/keyboard.h"

namespace {

// The changes of writing codes into map, as set_key and set_encoder would make them.
QList<LayoutKeyChange> keymap_changes(
    const std::map<KeymapAddress, int>& map,
    const std::vector<std::pair<std::tuple<int, int, int>, int>>& writes)
{
    QList<LayoutKeyChange> out;
    for (const auto& [addr, code] : writes) {
        auto it = map.find(addr);
        // Negative codes, addresses the keyboard lacks and equal values produce no change.
        if (code < 0 || it == map.end() || it->second == code)
            continue;
        out.append({std::get<0>(addr), std::get<1>(addr), std::get<2>(addr), it->second, code});
    }
    return out;
}

// The count macros of a buffer, as the macro tab splits it.
QList<QByteArray> macro_pieces(const QByteArray& buffer, int count)
{
    // Split on NUL bytes, then padded or cut to count. For example, "ab\0c" with count 3 gives
    // "ab", "c", "", and with count 1 gives only "ab".
    QList<QByteArray> pieces = buffer.split('\0');
    while (pieces.size() < count)
        pieces.append(QByteArray());
    return pieces.mid(0, count);
}

template <class Entry>
QList<int> entry_changes(const QList<Entry>& stored, const QList<Entry>& restored)
{
    QList<int> out;
    // Only indexes present in both lists are compared; extra entries on either side are not
    // reported.
    for (int x = 0; x < restored.size() && x < stored.size(); ++x)
        if (restored[x] != stored[x])
            out.append(x);
    return out;
}

QString names(const QList<int>& numbers, const QString& pattern, int first)
{
    QStringList out;
    // first shifts the shown number, so index 0 appears as "combo 1" when first is 1.
    for (int n : numbers)
        out << pattern.arg(n + first);
    return out.join(", ");
}

QString count_line(const QString& section, int count)
{
    // 0 gives "Keymap: the same", 1 gives "Keymap: 1 differs", 3 gives "Keymap: 3 differ".
    return count
               ? QString("%1: %2 %3").arg(section).arg(count).arg(count == 1 ? "differs" : "differ")
               : QString("%1: the same").arg(section);
}

}  // namespace

bool LayoutDiff::same() const
{
    // Tests macro_buffer rather than macros, since the buffer can differ while every macro piece
    // matches.
    return keys.isEmpty() && encoders.isEmpty() && !layout_options && !macro_buffer &&
           tap_dance.isEmpty() && combos.isEmpty() && key_overrides.isEmpty() && settings.isEmpty();
}

LayoutDiff diff_layout(const Keyboard& keyboard, const LayoutRestore& restore)
{
    LayoutDiff diff;
    diff.keys = keymap_changes(keyboard.layout, restore.keys);
    diff.encoders = keymap_changes(keyboard.encoder_layout, restore.encoders);
    // set_layout_options writes only onto a keyboard that has options, and never -1.
    if (keyboard.layout_options != -1 && restore.layout_options != -1 &&
        restore.layout_options != keyboard.layout_options)
        diff.layout_options = {{keyboard.layout_options, restore.layout_options}};
    // The whole buffer is compared first. A buffer that differs only beyond the macro_count pieces
    // sets macro_buffer with an empty macros list.
    if (restore.macro && *restore.macro != keyboard.macro) {
        diff.macro_buffer = true;
        const QList<QByteArray> before = macro_pieces(keyboard.macro, keyboard.macro_count);
        const QList<QByteArray> after = macro_pieces(*restore.macro, keyboard.macro_count);
        for (int m = 0; m < keyboard.macro_count; ++m)
            if (before[m] != after[m])
                diff.macros.append(m);
    }
    diff.tap_dance = entry_changes(keyboard.tap_dance_entries, restore.tap_dance);
    diff.combos = entry_changes(keyboard.combo_entries, restore.combo);
    diff.key_overrides = entry_changes(keyboard.key_override_entries, restore.key_override);
    // A setting the keyboard holds no value for is reported with before left empty.
    for (const auto& [qsid, value] : restore.settings) {
        auto it = keyboard.settings.find(qsid);
        if (it == keyboard.settings.end())
            diff.settings.append({qsid, std::nullopt, value});
        else if (it->second != value)
            diff.settings.append({qsid, it->second, value});
    }
    return diff;
}

LayoutDiff diff_layout(const Keyboard& keyboard, const QByteArray& file)
{
    // read_layout_file throws on a malformed file before anything is compared, and nothing is sent
    // either way.
    return diff_layout(keyboard, keyboard.read_layout_file(file));
}

QString layout_diff_report(const LayoutDiff& diff)
{
    QStringList lines;
    lines << count_line("Keymap", diff.keys.size());
    for (const LayoutKeyChange& c : diff.keys)
        lines << QString("  layer %1, row %2, col %3: %4 -> %5")
                     .arg(c.layer)
                     .arg(c.first)
                     .arg(c.second)
                     .arg(Keycode::serialize(c.before), Keycode::serialize(c.after));
    lines << count_line("Encoders", diff.encoders.size());
    for (const LayoutKeyChange& c : diff.encoders)
        lines << QString("  layer %1, encoder %2, %3: %4 -> %5")
                     .arg(c.layer)
                     .arg(c.first)
                     .arg(c.second == 0 ? "clockwise" : "counter-clockwise")
                     .arg(Keycode::serialize(c.before), Keycode::serialize(c.after));
    // Both values are shown in hex, for example "0x3 -> 0x5".
    if (diff.layout_options)
        lines << QString("Layout options: 0x%1 -> 0x%2")
                     .arg(diff.layout_options->first, 0, 16)
                     .arg(diff.layout_options->second, 0, 16);
    else
        lines << "Layout options: the same";
    QString macros = count_line("Macros", diff.macros.size());
    if (!diff.macros.isEmpty())
        macros += " (" + names(diff.macros, "M%1", 0) + ")";
    else if (diff.macro_buffer)
        macros = "Macros: the same, but the buffer is written again";
    lines << macros;
    // The entries hold references to the diff's lists, so the table is only valid inside this
    // call.
    const struct {
        const char* section;
        const QList<int>& changed;
        const char* pattern;
        int first;
    } tables[] = {{"Tap dance", diff.tap_dance, "TD(%1)", 0},
                  {"Combos", diff.combos, "combo %1", 1},
                  {"Key overrides", diff.key_overrides, "key override %1", 1}};
    for (const auto& t : tables) {
        QString line = count_line(t.section, t.changed.size());
        if (!t.changed.isEmpty())
            line += " (" + names(t.changed, t.pattern, t.first) + ")";
        lines << line;
    }
    lines << count_line("QMK settings", diff.settings.size());
    for (const SettingChange& c : diff.settings)
        lines << QString("  setting %1: %2 -> %3")
                     .arg(c.qsid)
                     .arg(c.before ? QString::number(*c.before) : QString("(none)"))
                     .arg(c.after);
    // Every line, the last included, ends with a newline.
    return lines.join('\n') + '\n';
}
