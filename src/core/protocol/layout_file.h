#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

// Layout files are one line of JSON with ", " and ": " between items, every character
// outside ASCII written as a \u escape (UTF-16 units), members in insertion order.
QByteArray write_layout_json(const nlohmann::ordered_json& value);
