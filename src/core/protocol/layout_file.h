#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/protocol/protocol_dynamic.h"
#include "core/protocol/protocol_key_override_entry.h"

// Layout files are one line of JSON with ", " and ": " between items, every character
// outside ASCII written as a \u escape (UTF-16 units), members in insertion order.
QByteArray write_layout_json(const nlohmann::ordered_json& value);

// What a layout file asks of one keyboard, read and checked in full before anything is
// sent: restoring writes exactly this, and the preview compares it with the keyboard.
struct LayoutRestore {
    // ((layer, row, col), keycode) and ((layer, encoder, direction), keycode) of the
    // positions the keyboard has, in file order; -1 is no key.
    std::vector<std::pair<std::tuple<int, int, int>, int>> keys;
    std::vector<std::pair<std::tuple<int, int, int>, int>> encoders;
    qint64 layout_options = -1;
    // The whole macro buffer to write; absent when the file has no macros.
    std::optional<QByteArray> macro;
    // Entries 0.. of each table, as far as the file and the keyboard both have them.
    QList<TapDanceEntry> tap_dance;
    QList<ComboEntry> combo;
    QList<KeyOverrideEntry> key_override;
    // (setting id, value) of every setting the definition file knows, in file order.
    std::vector<std::pair<int, qint64>> settings;
};
