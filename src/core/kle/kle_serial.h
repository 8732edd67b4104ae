#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

constexpr int KLE_LABEL_COUNT = 12;

using KleLabels = std::array<std::optional<QString>, KLE_LABEL_COUNT>;
using KleSizes = std::vector<std::optional<double>>;

struct KeyDefaults {
    QString textColor = "#000000";
    double textSize = 3;
};

// One key of a keyboard-layout-editor array: geometry in key units, up to 12 legends
// by label position, and the matrix roles the keyboard object reads from the legends.
struct Key {
    QString color = "#cccccc";
    KleLabels labels;
    KleLabels textColor;
    // By label position once the key is made; by legend text index while the parser
    // carries it from key to key.
    KleSizes textSize;
    KeyDefaults default_;
    double x = 0, y = 0, width = 1, height = 1;
    double x2 = 0, y2 = 0, width2 = 1, height2 = 1;
    double rotation_x = 0, rotation_y = 0, rotation_angle = 0;
    bool decal = false, ghost = false, stepped = false, nub = false;
    QString profile, sm, sb, st;

    // Filled by the keyboard object from the legends.
    std::optional<int> row, col;
    std::optional<int> encoder_idx, encoder_dir;
    int layout_index = -1;
    int layout_option = -1;

    // The legend at a position, empty when absent.
    QString label(int pos) const { return labels.at(pos).value_or(QString()); }
};

// The parsed layout.
struct KleKeyboard {
    QList<Key> keys;
};

class Serial {
public:
    // Row = alignment 0..7, column = legend text index, entry = label position (-1: dropped).
    static const int labelMap[8][KLE_LABEL_COUNT];

    // Turns a KLE array into key records; throws ValueError for a malformed array.
    static KleKeyboard deserialize(const nlohmann::json& rows);
    // Places legend values (by text index) at their label positions for an alignment;
    // empty texts and zero sizes are left out.
    static KleLabels reorderLabelsIn(const QStringList& labels, int align);
    static KleSizes reorderLabelsIn(const KleSizes& sizes, int align);
};
