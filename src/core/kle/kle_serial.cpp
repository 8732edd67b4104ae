/*
 * Parses a keyboard-layout-editor JSON array into key records. deserialize walks the rows with one
 * running record: a property object updates it through apply_props, a string turns it into a key
 * through make_key, after which advance moves it right and resets per-key fields, and each row end
 * moves it down one unit and back to the rotation origin. Legends and sizes arrive by text index
 * and are moved to label positions through labelMap for the current alignment. Malformed input
 * throws ValueError.
 */
#include "core/kle/kle_serial.h"

#include "core/app/errors.h"

#include <cmath>

// Example, alignment 4: text index 0 lands on position 0, index 1 on position 6, index 4 on
// position 10, and index 5 is dropped.
const int Serial::labelMap[8][KLE_LABEL_COUNT] = {
    {0, 6, 2, 8, 9, 11, 3, 5, 1, 4, 7, 10},        {1, 7, -1, -1, 9, 11, 4, -1, -1, -1, -1, 10},
    {3, -1, 5, -1, 9, 11, -1, -1, 4, -1, -1, 10},  {4, -1, -1, -1, 9, 11, -1, -1, -1, -1, -1, 10},
    {0, 6, 2, 8, 10, -1, 3, 5, 1, 4, 7, -1},       {1, 7, -1, -1, 10, -1, 4, -1, -1, -1, -1, -1},
    {3, -1, 5, -1, 10, -1, -1, -1, 4, -1, -1, -1}, {4, -1, -1, -1, 10, -1, -1, -1, -1, -1, -1, -1},
};

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(const QString& what, const json& obj)
{
    throw ValueError(QString("Error: %1 %2").arg(what, QString::fromStdString(obj.dump())));
}

void check_align(int align)
{
    if (align < 0 || align > 7)
        throw ValueError(
            QString("Error: label alignment must be between 0 and 7, got %1").arg(align));
}

double number(const json& obj, const char* name)
{
    // Callers test contains first; NaN and infinities are rejected below so positions and sizes
    // stay finite.
    const json& v = obj.at(name);
    if (!v.is_number())
        fail(QString("property \"%1\" must be a number:").arg(name), obj);
    double d = v.get<double>();
    if (!std::isfinite(d))
        fail(QString("property \"%1\" must be a finite number:").arg(name), obj);
    return d;
}

bool boolean(const json& obj, const char* name)
{
    const json& v = obj.at(name);
    if (v.is_boolean())
        return v.get<bool>();
    // Numbers count as flags too: {"n":1} gives true and {"n":0} false.
    if (v.is_number())
        return v.get<double>() != 0;
    fail(QString("property \"%1\" must be a boolean:").arg(name), obj);
}

QString text(const json& obj, const char* name)
{
    const json& v = obj.at(name);
    if (!v.is_string())
        fail(QString("property \"%1\" must be a text:").arg(name), obj);
    return QString::fromStdString(v.get<std::string>());
}

std::optional<double> size_value(const json& v, const json& obj)
{
    // A null entry keeps its index in the list but gives no size, so later entries stay at their
    // text index.
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number() || !std::isfinite(v.get<double>()))
        fail("text sizes must be numbers:", obj);
    return v.get<double>();
}

// Applies one property object to the current record, members in their fixed order.
void apply_props(const json& item, Key& current, int& align, double& cluster_x, double& cluster_y)
{
    if (item.contains("r"))
        current.rotation_angle = number(item, "r");
    if (item.contains("rx")) {
        // rx and ry set both the rotation centre and the cluster origin and put the record back at
        // that origin; x and y offsets are added later, so {"rx":2,"x":1} leaves x at 3.
        current.rotation_x = cluster_x = number(item, "rx");
        current.x = cluster_x;
        current.y = cluster_y;
    }
    if (item.contains("ry")) {
        current.rotation_y = cluster_y = number(item, "ry");
        current.x = cluster_x;
        current.y = cluster_y;
    }
    if (item.contains("a")) {
        double a = number(item, "a");
        // Must be an integer 0..7 because it selects a labelMap row; it is read before "t" so the
        // colours use the new alignment.
        if (a != std::floor(a) || a < 0 || a > 7)
            fail("label alignment must be an integer between 0 and 7:", item);
        align = int(a);
    }
    if (item.contains("f")) {
        current.default_.textSize = number(item, "f");
        current.textSize.clear();
    }
    if (item.contains("f2")) {
        double f2 = number(item, "f2");
        // Grows the list to 12 first so the writes stay in range; text index 0 keeps whatever it
        // had.
        if (current.textSize.size() < KLE_LABEL_COUNT)
            current.textSize.resize(KLE_LABEL_COUNT);
        for (int i = 1; i < KLE_LABEL_COUNT; ++i)
            current.textSize[i] = f2;
    }
    if (item.contains("fa")) {
        const json& fa = item.at("fa");
        if (!fa.is_array())
            fail("property \"fa\" must be a list:", item);
        current.textSize.clear();
        for (const json& v : fa)
            current.textSize.push_back(size_value(v, item));
    }
    if (item.contains("p"))
        current.profile = text(item, "p");
    if (item.contains("c"))
        current.color = text(item, "c");
    if (item.contains("t")) {
        QStringList split = text(item, "t").split('\n');
        // A non-empty first line also becomes the default colour; empty lines leave their
        // positions without a colour.
        if (!split.first().isEmpty())
            current.default_.textColor = split.first();
        current.textColor = Serial::reorderLabelsIn(split, align);
    }
    if (item.contains("x"))
        current.x += number(item, "x");
    if (item.contains("y"))
        current.y += number(item, "y");
    // w also sets width2 so the secondary rectangle matches; w2, read later, overrides it.
    if (item.contains("w"))
        current.width = current.width2 = number(item, "w");
    if (item.contains("h"))
        current.height = current.height2 = number(item, "h");
    if (item.contains("x2"))
        current.x2 = number(item, "x2");
    if (item.contains("y2"))
        current.y2 = number(item, "y2");
    if (item.contains("w2"))
        current.width2 = number(item, "w2");
    if (item.contains("h2"))
        current.height2 = number(item, "h2");
    if (item.contains("n"))
        current.nub = boolean(item, "n");
    if (item.contains("l"))
        current.stepped = boolean(item, "l");
    if (item.contains("d"))
        current.decal = boolean(item, "d");
    // ghost is only ever switched on: a false g leaves it set, and advance does not clear it.
    if (item.contains("g") && boolean(item, "g"))
        current.ghost = true;
    if (item.contains("sm"))
        current.sm = text(item, "sm");
    if (item.contains("sb"))
        current.sb = text(item, "sb");
    if (item.contains("st"))
        current.st = text(item, "st");
}

Key make_key(const Key& current, const QString& legend, int align)
{
    Key key = current;
    // advance leaves width2 and height2 at 0, meaning "same as primary": a plain key after a
    // 1.5-wide one gets width2 1.
    key.width2 = current.width2 == 0 ? current.width : current.width2;
    key.height2 = current.height2 == 0 ? current.height : current.height2;
    key.labels = Serial::reorderLabelsIn(legend.split('\n'), align);
    // Sizes travel by text index and are placed by position only here; the result always has 12
    // entries, so indexing below stays in range.
    key.textSize = Serial::reorderLabelsIn(current.textSize, align);
    for (int i = 0; i < KLE_LABEL_COUNT; ++i) {
        // Positions without a legend lose size and colour, and values equal to the defaults are
        // cleared, so only overrides remain.
        if (!key.labels[i]) {
            key.textSize[i].reset();
            key.textColor[i].reset();
        }
        if (key.textSize[i] && *key.textSize[i] == key.default_.textSize)
            key.textSize[i].reset();
        if (key.textColor[i] && *key.textColor[i] == key.default_.textColor)
            key.textColor[i].reset();
    }
    return key;
}

// The record after a key: position moves on, per-key properties return to defaults.
void advance(Key& current)
{
    // Moves by the primary width only; y, rotation, colour, profile, text settings and alignment
    // carry over.
    current.x += current.width;
    current.width = current.height = 1;
    current.x2 = current.y2 = current.width2 = current.height2 = 0;
    current.nub = current.stepped = current.decal = false;
}

}  // namespace

KleLabels Serial::reorderLabelsIn(const QStringList& labels, int align)
{
    check_align(align);
    KleLabels out;
    // Texts past the 12th are ignored and empty texts are not placed: with alignment 4, "A\n\nB"
    // puts A at position 0 and B at position 2.
    for (int i = 0; i < labels.size() && i < KLE_LABEL_COUNT; ++i) {
        int pos = labelMap[align][i];
        if (pos >= 0 && !labels[i].isEmpty())
            out[pos] = labels[i];
    }
    return out;
}

KleSizes Serial::reorderLabelsIn(const KleSizes& sizes, int align)
{
    check_align(align);
    KleSizes out(KLE_LABEL_COUNT);
    for (size_t i = 0; i < sizes.size() && i < KLE_LABEL_COUNT; ++i) {
        int pos = labelMap[align][i];
        // Zero and null sizes are dropped; the result always has 12 entries, null where nothing
        // was placed.
        if (pos >= 0 && sizes[i] && *sizes[i] != 0)
            out[pos] = sizes[i];
    }
    return out;
}

KleKeyboard Serial::deserialize(const nlohmann::json& rows)
{
    if (!rows.is_array())
        throw ValueError("Error: the keyboard layout must be a list of rows");
    KleKeyboard result;
    Key current;
    int align = 4;
    double cluster_x = 0, cluster_y = 0;

    for (size_t r = 0; r < rows.size(); ++r) {
        const json& row = rows[r];
        if (row.is_array()) {
            for (size_t k = 0; k < row.size(); ++k) {
                const json& item = row[k];
                if (item.is_string()) {
                    result.keys.append(
                        make_key(current, QString::fromStdString(item.get<std::string>()), align));
                    advance(current);
                } else if (item.is_object()) {
                    if (k != 0 &&
                        (item.contains("r") || item.contains("rx") || item.contains("ry")))
                        fail("rotation can only be specified on the first key in a row", item);
                    apply_props(item, current, align, cluster_x, cluster_y);
                }
            }
            // Row end: down one unit and back to the rotation origin's x, not to 0.
            current.y += 1;
            current.x = current.rotation_x;
        } else if (row.is_object() && r != 0) {
            fail("keyboard metadata must the be first element", row);
        }
    }
    return result;
}
