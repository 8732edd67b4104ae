#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QHash>
#include <QString>

// A small arithmetic-expression evaluator for typed keycodes. It understands integer
// literals (decimal, 0x hexadecimal), the names and functions it is given, parentheses,
// unary + - ~, and the binary operators * / // % + - << >> & ^ | with the usual
// precedence. Nothing else is reachable: there is no other name, no attribute, no
// string, no assignment. Every failure is a ValueError with a readable message; the
// input length and the nesting depth are bounded so that no text can exhaust the stack.

struct ExpressionValue {
    bool is_integer = true;
    std::int64_t integer = 0;
    double real = 0.0;  // when !is_integer: the result of a division that left a remainder

    static ExpressionValue of(std::int64_t v) { return ExpressionValue{true, v, 0.0}; }
    static ExpressionValue of_real(double v) { return ExpressionValue{false, 0, v}; }
};

class ExpressionEvaluator {
public:
    static constexpr int MAX_LENGTH = 2000;
    static constexpr int MAX_DEPTH = 64;

    struct Function {
        int arity;
        std::function<std::int64_t(const std::vector<std::int64_t>&)> fn;
    };

    ExpressionEvaluator(const QHash<QString, std::int64_t>& names,
                        const QHash<QString, Function>& functions)
        : names_(names), functions_(functions)
    {}

    // Throws ValueError on any fault of the text.
    ExpressionValue evaluate(const QString& text) const;

private:
    const QHash<QString, std::int64_t>& names_;
    const QHash<QString, Function>& functions_;
};
