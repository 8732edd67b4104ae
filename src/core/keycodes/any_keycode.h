#pragma once

#include <cstdint>

#include <QHash>
#include <QString>

#include "core/keycodes/expression_evaluator.h"

using AnyKeycodeValue = ExpressionValue;

// Evaluates a typed keycode: a number, a keycode name or a QMK-style expression such as
// LT(2, KC_SPACE). One object per evaluation: the names table is taken from the
// catalogue's current groups (so the connected keyboard's custom keycodes are known).
class AnyKeycode {
public:
    AnyKeycode();

    // Throws ValueError with a readable message when the text does not evaluate.
    AnyKeycodeValue decode(const QString& text) const;

    const QHash<QString, std::int64_t>& names() const { return names_; }
    // The function table is fixed; shared by every evaluator.
    static const QHash<QString, ExpressionEvaluator::Function>& functions();

private:
    QHash<QString, std::int64_t> names_;
};
