/*
 * Turns a typed text into one ExpressionValue in two passes. tokenize scans the whole string into
 * Number, Name, Op, paren and comma tokens, each with its 1-based position, and closes the list
 * with an End token. Parser then walks that vector by recursive descent and computes each value as
 * soon as its operands are known, so no tree is built. Each binary precedence level is a
 * left-associative loop over the next tighter level; unary operators, parentheses and calls sit
 * below them. binary applies one operator with 64-bit overflow checks, a shared depth counter
 * bounds the recursion, and every fault leaves through fail as a ValueError.
 */
#include "core/keycodes/expression_evaluator.h"

#include <cmath>
#include <limits>

#include "core/app/errors.h"

namespace {

using i64 = std::int64_t;
// The limits used by the overflow checks on literals, negation, division and shifts.
constexpr i64 I64_MAX = std::numeric_limits<i64>::max();
constexpr i64 I64_MIN = std::numeric_limits<i64>::min();

// End is a sentinel that always closes the vector, so peek never reads past it.
enum class Tok { Number, Name, Op, LParen, RParen, Comma, End };

struct Token {
    Tok kind;
    QString text;  // operator or name
    i64 number = 0;
    // Used only to build error messages; it counts UTF-16 units from 1.
    int pos = 0;  // 1-based character position, for messages
};

// Marked noreturn so callers that end in fail need no return value after it.
[[noreturn]] void fail(const QString& message)
{
    throw ValueError(message);
}

// The End token has empty text, so it gets a message of its own instead of showing a blank
// character.
[[noreturn]] void syntax_error(const Token& t)
{
    if (t.kind == Tok::End)
        fail(QStringLiteral("语法错误: 表达式不完整"));
    fail(QStringLiteral("语法错误: 第 %1 个字符 \"%2\" 处").arg(t.pos).arg(t.text));
}

// A name starts with an underscore or a letter, never a digit; a digit there starts a number
// literal instead.
bool name_start(QChar c)
{
    return c == QLatin1Char('_') || c.isLetter();
}
// Later characters may also be digits and combining marks, so a name like KC_F1 stays one token.
bool name_part(QChar c)
{
    return c == QLatin1Char('_') || c.isLetterOrNumber() || c.isMark();
}

// Returns -1 for any non-hex character, which ends the digit loop in tokenize.
int hex_digit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Spaces are skipped, and every other character must begin a number, a name, an operator, a
// parenthesis or a comma, or the scan fails. The result always ends with one End token.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const int start = i;
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9') {
            i64 value = 0;
            int base = 10;
            // A leading "0x" or "0X" switches to base 16 and skips the prefix. "0" alone stays a
            // decimal zero.
            if (u == '0' && i + 1 < n &&
                (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
                base = 16;
                i += 2;
            }
            const int digits_start = i;
            while (i < n) {
                // Decimal digits are ASCII only, so a full-width or other Unicode digit stops the
                // literal.
                const int d = base == 16 ? hex_digit(s.at(i))
                                         : (s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9'
                                                ? s.at(i).unicode() - '0'
                                                : -1);
                if (d < 0)
                    break;
                // Checks before multiplying so the value never wraps. With value
                // 922337203685477580: for d = 8, (I64_MAX - 8) / 10 = 922337203685477579 is
                // smaller, so it fails. For d = 7 the bound is 922337203685477580, and the result
                // is exactly I64_MAX.
                if (value > (I64_MAX - d) / base)
                    fail(QStringLiteral("数值过大"));
                value = value * base + d;
                ++i;
            }
            // "0x" without digits, "1.5", "12abc": not an integer literal.
            if (i == digits_start || (i < n && (name_part(s.at(i)) || s.at(i) == QLatin1Char('.'))))
                fail(QStringLiteral("语法错误: 第 %1 个字符处的数字写法无效").arg(start + 1));
            // The token's text keeps any 0x prefix, so a syntax error shows the literal as typed.
            out.push_back({Tok::Number, s.mid(start, i - start), value, start + 1});
            continue;
        }
        if (name_start(c)) {
            while (i < n && name_part(s.at(i)))
                ++i;
            out.push_back({Tok::Name, s.mid(start, i - start), 0, start + 1});
            continue;
        }
        // True when the characters at i and i + 1 are the two given operator characters.
        auto two = [&](const char* op) {
            return i + 1 < n && u == static_cast<ushort>(op[0]) &&
                   s.at(i + 1).unicode() == static_cast<ushort>(op[1]);
        };
        // Two-character operators are tried before the single-character switch, so "//" is not
        // read as two "/".
        if (two("//") || two("<<") || two(">>")) {
            out.push_back({Tok::Op, s.mid(i, 2), 0, start + 1});
            i += 2;
            continue;
        }
        // "**" is refused here with its own message instead of reaching the parser as two "*".
        if (two("**"))
            fail(QStringLiteral("不支持的运算符: **"));
        switch (u) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '&':
        case '|':
        case '^':
        case '~':
            out.push_back({Tok::Op, QString(c), 0, start + 1});
            break;
        case '(':
            out.push_back({Tok::LParen, QString(c), 0, start + 1});
            break;
        case ')':
            out.push_back({Tok::RParen, QString(c), 0, start + 1});
            break;
        case ',':
            out.push_back({Tok::Comma, QString(c), 0, start + 1});
            break;
        default:
            fail(QStringLiteral("不支持的符号: \"%1\" (第 %2 个字符)").arg(c).arg(start + 1));
        }
        ++i;
    }
    // The End token's position is one past the last character; an "incomplete" message uses it.
    out.push_back({Tok::End, QString(), 0, n + 1});
    return out;
}

// ---- arithmetic on values ---------------------------------------------------------

double as_real(const ExpressionValue& v)
{
    // Widens an integer to double so mixed integer and real operands can be combined.
    return v.is_integer ? static_cast<double>(v.integer) : v.real;
}

// The message is the caller's, so each operator or function names itself in the failure.
i64 need_int(const ExpressionValue& v, const QString& what)
{
    if (!v.is_integer)
        fail(what);
    return v.integer;
}

// op follows the __builtin_*_overflow convention: it stores the wrapped result and returns true on
// overflow, which fail turns into an error.
template <typename Op>
ExpressionValue checked(Op op, i64 a, i64 b)
{
    i64 r = 0;
    if (op(a, b, &r))
        fail(QStringLiteral("数值过大"));
    return ExpressionValue::of(r);
}

// C++ division truncates toward zero; this rounds toward negative infinity. For -7 and 2: q = -3,
// the remainder is -1 and the signs differ, so q becomes -4.
i64 floor_div(i64 a, i64 b)
{
    i64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Applies one binary operator. + - * stay integer when both sides are integers and the result
// fits; otherwise they fall back to double. Bitwise operators and shifts accept integers only.
ExpressionValue binary(const QString& op, const ExpressionValue& a, const ExpressionValue& b)
{
    const bool ints = a.is_integer && b.is_integer;
    if (op == QLatin1String("+")) {
        if (ints)
            return checked([](i64 x, i64 y, i64* r) { return __builtin_add_overflow(x, y, r); },
                           a.integer, b.integer);
        return ExpressionValue::of_real(as_real(a) + as_real(b));
    }
    if (op == QLatin1String("-")) {
        if (ints)
            return checked([](i64 x, i64 y, i64* r) { return __builtin_sub_overflow(x, y, r); },
                           a.integer, b.integer);
        return ExpressionValue::of_real(as_real(a) - as_real(b));
    }
    if (op == QLatin1String("*")) {
        if (ints)
            return checked([](i64 x, i64 y, i64* r) { return __builtin_mul_overflow(x, y, r); },
                           a.integer, b.integer);
        return ExpressionValue::of_real(as_real(a) * as_real(b));
    }
    if (op == QLatin1String("/") || op == QLatin1String("//") || op == QLatin1String("%")) {
        // Testing as_real catches both an integer 0 and a real 0.0 divisor, before any C++
        // division can trap.
        if (as_real(b) == 0.0)
            fail(QStringLiteral("除数为零"));
        if (ints) {
            // I64_MIN / -1 is the one integer quotient that does not fit in 64 bits.
            if (a.integer == I64_MIN && b.integer == -1)
                fail(QStringLiteral("数值过大"));
            // % takes the divisor's sign. For -7 % 2, rem is -1 and its sign differs from 2, so
            // the result is 1.
            const i64 rem = a.integer % b.integer;
            if (op == QLatin1String("%"))
                return ExpressionValue::of(
                    rem != 0 && ((rem < 0) != (b.integer < 0)) ? rem + b.integer : rem);
            // "/" stays an integer only when it divides exactly: 6 / 3 gives 2, while 7 / 2 goes
            // on to the real 3.5.
            if (op == QLatin1String("//") || rem == 0)
                return ExpressionValue::of(floor_div(a.integer, b.integer));
            return ExpressionValue::of_real(static_cast<double>(a.integer) /
                                            static_cast<double>(b.integer));
        }
        const double x = as_real(a), y = as_real(b);
        if (op == QLatin1String("/"))
            return ExpressionValue::of_real(x / y);
        if (op == QLatin1String("//"))
            return ExpressionValue::of_real(std::floor(x / y));
        // Real modulo follows the same rule as the integer one: the result is moved into the
        // divisor's sign.
        double m = std::fmod(x, y);
        if (m != 0.0 && ((m < 0) != (y < 0)))
            m += y;
        return ExpressionValue::of_real(m);
    }
    // Only the bitwise operators and shifts reach this point.
    const QString not_int = QStringLiteral("运算符 %1 只能用于整数").arg(op);
    const i64 x = need_int(a, not_int), y = need_int(b, not_int);
    if (op == QLatin1String("&"))
        return ExpressionValue::of(x & y);
    if (op == QLatin1String("|"))
        return ExpressionValue::of(x | y);
    if (op == QLatin1String("^"))
        return ExpressionValue::of(x ^ y);
    // A negative shift count is refused before either shift direction is tried.
    if (y < 0)
        fail(QStringLiteral("移位数不能为负"));
    if (op == QLatin1String(">>"))
        return ExpressionValue::of(y >= 63 ? (x < 0 ? -1 : 0) : (x >> y));
    // "<<": refuse anything that does not fit instead of wrapping round.
    if (x == 0)
        return ExpressionValue::of(0);
    if (y >= 63)
        fail(QStringLiteral("数值过大"));
    // The shift is done on the unsigned value to avoid signed-overflow behaviour. Shifting back
    // must restore x: 3 << 62 becomes negative, shifting back by 62 gives -1 instead of 3, so it
    // fails.
    const i64 shifted = static_cast<i64>(static_cast<std::uint64_t>(x) << y);
    if ((shifted >> y) != x)
        fail(QStringLiteral("数值过大"));
    return ExpressionValue::of(shifted);
}

// ---- parser -----------------------------------------------------------------------

class Parser {
public:
    // Holds references only; the token vector and both tables must outlive the parser, which
    // evaluate guarantees by keeping them on its stack.
    Parser(const std::vector<Token>& toks, const QHash<QString, i64>& names,
           const QHash<QString, ExpressionEvaluator::Function>& functions)
        : t_(toks), names_(names), functions_(functions)
    {}

    // Anything left after a complete expression, such as the second number in "1 2", is a syntax
    // error at that token.
    ExpressionValue parse()
    {
        const ExpressionValue v = parse_or();
        if (peek().kind != Tok::End)
            syntax_error(peek());
        return v;
    }

private:
    // Safe without a bounds check: the parser never consumes the End token, so pos_ stays inside
    // the vector.
    const Token& peek() const { return t_[pos_]; }
    const Token& next() { return t_[pos_++]; }
    bool at_op(const char* op) const
    {
        return peek().kind == Tok::Op && peek().text == QLatin1String(op);
    }

    // Every way into a deeper level passes here, so the depth bound covers them all.
    struct Deeper {
        // Each guarded step adds one level. The destructor undoes it even when an exception
        // unwinds, so the count stays right. More than 64 nested levels fail before the stack can
        // grow further.
        explicit Deeper(int& d) : d_(d)
        {
            if (++d_ > ExpressionEvaluator::MAX_DEPTH)
                fail(QStringLiteral("表达式嵌套过深(最多 %1 层)")
                         .arg(ExpressionEvaluator::MAX_DEPTH));
        }
        ~Deeper() { --d_; }
        int& d_;
    };

    // Parses one operand with sub, then keeps folding operator and operand pairs left to right.
    // For example, 10 - 3 - 2 gives (10 - 3) - 2 = 5. Each level's operators are distinct tokens,
    // so at most one of them matches.
    template <typename Sub>
    ExpressionValue left_assoc(Sub sub, std::initializer_list<const char*> ops)
    {
        ExpressionValue v = (this->*sub)();
        for (;;) {
            const char* found = nullptr;
            for (const char* op : ops)
                if (at_op(op))
                    found = op;
            if (!found)
                return v;
            next();
            const ExpressionValue rhs = (this->*sub)();
            v = binary(QLatin1String(found), v, rhs);
        }
    }

    // Loosest level first: | ^ & then shifts, then + -, then * / // %. Shifts bind more loosely
    // than +, so 1 << 2 + 1 is 1 << 3 = 8.
    ExpressionValue parse_or() { return left_assoc(&Parser::parse_xor, {"|"}); }
    ExpressionValue parse_xor() { return left_assoc(&Parser::parse_and, {"^"}); }
    ExpressionValue parse_and() { return left_assoc(&Parser::parse_shift, {"&"}); }
    ExpressionValue parse_shift() { return left_assoc(&Parser::parse_arith, {"<<", ">>"}); }
    ExpressionValue parse_arith() { return left_assoc(&Parser::parse_term, {"+", "-"}); }
    ExpressionValue parse_term() { return left_assoc(&Parser::parse_unary, {"*", "/", "//", "%"}); }

    ExpressionValue parse_unary()
    {
        // A unary sign recurses into itself, so the guard also bounds long chains like "- - - 1".
        if (at_op("+") || at_op("-") || at_op("~")) {
            const QString op = next().text;
            Deeper guard(depth_);
            const ExpressionValue v = parse_unary();
            if (op == QLatin1String("+"))
                return v;
            if (op == QLatin1String("-")) {
                // Negating a real has no overflow case; only the integer I64_MIN has no positive
                // counterpart.
                if (!v.is_integer)
                    return ExpressionValue::of_real(-v.real);
                if (v.integer == I64_MIN)
                    fail(QStringLiteral("数值过大"));
                return ExpressionValue::of(-v.integer);
            }
            return ExpressionValue::of(~need_int(v, QStringLiteral("运算符 ~ 只能用于整数")));
        }
        return parse_primary();
    }

    // Consumes exactly one token before looking at it. A number, a parenthesised expression, a
    // name or a call is accepted; any other token is a syntax error at that token.
    ExpressionValue parse_primary()
    {
        const Token& t = next();
        switch (t.kind) {
        case Tok::Number:
            return ExpressionValue::of(t.number);
        case Tok::LParen: {
            Deeper guard(depth_);
            const ExpressionValue v = parse_or();
            if (peek().kind != Tok::RParen)
                syntax_error(peek());
            next();
            return v;
        }
        case Tok::Name:
            // A name directly followed by "(" is always treated as a call, so functions and plain
            // names are looked up in separate tables.
            if (peek().kind == Tok::LParen)
                return call(t);
            if (auto it = names_.find(t.text); it != names_.end())
                return ExpressionValue::of(it.value());
            // fail never returns, so this case does not fall through into default.
            fail(QStringLiteral("未知名称: %1").arg(t.text));
        default:
            syntax_error(t);
        }
    }

    // The argument list is parsed fully, and its closing parenthesis checked, before the function
    // is looked up. As a result, a syntax error inside the list is reported ahead of an unknown
    // name. "F()" gives an empty list.
    ExpressionValue call(const Token& name)
    {
        next();  // "("
        Deeper guard(depth_);
        std::vector<ExpressionValue> args;
        if (peek().kind != Tok::RParen) {
            for (;;) {
                args.push_back(parse_or());
                if (peek().kind == Tok::Comma) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (peek().kind != Tok::RParen)
            syntax_error(peek());
        next();

        auto it = functions_.find(name.text);
        if (it == functions_.end())
            fail(QStringLiteral("未知函数: %1").arg(name.text));
        const ExpressionEvaluator::Function& f = it.value();
        // The argument count must equal the function's fixed arity exactly; there are no optional
        // arguments.
        if (static_cast<int>(args.size()) != f.arity)
            fail(QStringLiteral("函数 %1 需要 %2 个参数, 给出了 %3 个")
                     .arg(name.text)
                     .arg(f.arity)
                     .arg(args.size()));
        // Functions take integers only, so a real such as the result of 7 / 2 is refused as an
        // argument.
        std::vector<i64> ints;
        ints.reserve(args.size());
        for (const ExpressionValue& a : args)
            ints.push_back(need_int(a, QStringLiteral("函数 %1 的参数必须是整数").arg(name.text)));
        return ExpressionValue::of(f.fn(ints));
    }

    const std::vector<Token>& t_;
    const QHash<QString, i64>& names_;
    const QHash<QString, ExpressionEvaluator::Function>& functions_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

ExpressionValue ExpressionEvaluator::evaluate(const QString& text) const
{
    // The length is checked before tokenizing, so an overlong text costs no scan.
    if (text.size() > MAX_LENGTH)
        fail(QStringLiteral("表达式过长(最多 %1 个字符)").arg(MAX_LENGTH));
    const std::vector<Token> toks = tokenize(text);
    // A single token can only be End, which means the text was empty or all whitespace.
    if (toks.size() == 1)
        fail(QStringLiteral("语法错误: 表达式为空"));
    return Parser(toks, names_, functions_).parse();
}
