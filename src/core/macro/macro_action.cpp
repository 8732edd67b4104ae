/*
 * Implements macro steps in three forms: the bytes stored on the keyboard, shaped by the protocol
 * version; a saved JSON array whose first element is the tag; and value semantics through == and
 * clone. Text bytes pass through decode_macro_text and encode_macro_text so invalid UTF-8 read
 * from a keyboard survives a round trip. action_from_saved turns a saved form back into a fresh
 * object chosen by tag, and each restore checks the whole form before changing any field.
 */
#include "core/macro/macro_action.h"

#include "core/app/errors.h"
#include "core/app/utf8.h"
#include "core/commands/constants.h"
#include "core/keycodes/keycodes.h"

#include <typeinfo>

using nlohmann::json;

namespace {

QString saved_text(const json& saved)
{
    return QString::fromStdString(saved.dump());
}

}  // namespace

// ---- BasicAction

QByteArray BasicAction::serialize(int) const
{
    return QByteArray();
}

json BasicAction::save() const
{
    return json::array({tag()});
}

void BasicAction::restore(const json& saved)
{
    check_saved_tag(saved);
}

ActionPtr BasicAction::clone() const
{
    return std::make_shared<BasicAction>(*this);
}

bool BasicAction::operator==(const BasicAction& other) const
{
    // typeid must match before same_fields runs: the overrides downcast other without checking and
    // rely on && stopping early.
    return std::string(tag()) == other.tag() && typeid(*this) == typeid(other) &&
           same_fields(other);
}

bool BasicAction::same_fields(const BasicAction&) const
{
    return true;
}

void BasicAction::check_saved_tag(const json& saved) const
{
    if (!saved.is_array() || saved.empty() || !saved[0].is_string() ||
        saved[0].get<std::string>() != tag())
        throw ValueError(
            QString("saved macro action %1 is not a \"%2\" action").arg(saved_text(saved), tag()));
}

// ---- ActionText

namespace {
// Only bytes 0x80..0xFF can be invalid, since each byte below 0x80 is a one-byte sequence, so raw
// bytes map to U+F780..U+F7FF.
constexpr uint RAW_BYTE_BASE = 0xF700;

// Length of the valid UTF-8 sequence at i, 0 when the byte there does not start one.
int utf8_sequence(const QByteArray& b, int i, uint* code_point)
{
    const auto at = [&](int k) { return static_cast<uchar>(b[k]); };
    const uchar lead = at(i);
    int length;
    uint cp, min;
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end counts as invalid, so each of its bytes becomes a raw
    // character.
    if (i + length > b.size())
        return 0;
    // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC, length 3.
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *code_point = cp;
    return length;
}
}  // namespace

QString decode_macro_text(const QByteArray& bytes)
{
    QString text;
    for (int i = 0; i < bytes.size();) {
        uint cp = 0;
        const int length = utf8_sequence(bytes, i, &cp);
        if (length == 0) {
            // Only one byte is consumed, so the next byte is tried as a new start: 41 FF decodes
            // to A and U+F7FF.
            text += QChar(RAW_BYTE_BASE + static_cast<uchar>(bytes[i]));
            ++i;
            continue;
        }
        // Built by hand: Qt's UTF-32 decoder takes a lone U+FEFF for a byte-order mark
        // and drops it.
        if (QChar::requiresSurrogates(cp)) {
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
        } else {
            text += QChar(cp);
        }
        i += length;
    }
    return text;
}

QByteArray encode_macro_text(const QString& text)
{
    QByteArray out;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const uint u = text[i].unicode();
        // Any character in U+F780..U+F7FF becomes its single byte, however it entered the text;
        // the runs between go out as UTF-8.
        if (u >= RAW_BYTE_BASE + 0x80 && u <= RAW_BYTE_BASE + 0xFF) {
            out += text.mid(start, i - start).toUtf8();
            out += char(u - RAW_BYTE_BASE);
            start = i + 1;
        }
    }
    out += text.mid(start).toUtf8();
    return out;
}

QByteArray ActionText::serialize(int) const
{
    // The protocol version is ignored: text carries no prefix byte in any version.
    if (text.contains(QChar(0)))
        throw ValueError("macro text cannot contain the character U+0000");
    return encode_macro_text(text);
}

json ActionText::save() const
{
    return json::array({tag(), text.toStdString()});
}

void ActionText::restore(const json& saved)
{
    check_saved_tag(saved);
    // Exactly one string after the tag; the field changes only after this check.
    if (saved.size() != 2 || !saved[1].is_string())
        throw ValueError(QString("saved text action %1 needs one text").arg(saved_text(saved)));
    text = utf8_keeping_bom(saved[1].get<std::string>());
}

bool ActionText::same_fields(const BasicAction& other) const
{
    return text == static_cast<const ActionText&>(other).text;
}

// ---- ActionSequence

QByteArray ActionSequence::serialize(int kelo_protocol) const
{
    QByteArray out;
    for (int kc : sequence) {
        if (kc < 1 || kc > 0xFFFF)
            throw ValueError(QString("keycode %1 cannot be stored in a macro").arg(kc));
        // Example, protocol 2: a tap of 0x04 gives 01 01 04, a tap of 0x0104 gives 01 05 04 01,
        // low byte first.
        if (kelo_protocol >= KELO_PROTOCOL_ADVANCED_MACROS)
            out.append(char(SS_QMK_PREFIX));
        out.append(char(serialize_prefix(kc)));
        if (kc < 256) {
            out.append(char(kc));
        } else {
            // A zero low byte would end the macro: such codes travel as FF, high byte.
            const int kc16 = (kc & 0xFF) == 0 ? (0xFF00 | (kc >> 8)) : kc;
            out.append(char(kc16 & 0xFF));
            out.append(char(kc16 >> 8));
        }
    }
    return out;
}

json ActionSequence::save() const
{
    json out = json::array({tag()});
    for (int kc : sequence)
        out.push_back(Keycode::serialize_json(kc));
    return out;
}

void ActionSequence::restore(const json& saved)
{
    check_saved_tag(saved);
    QVector<int> codes;
    // A tag with nothing after it gives an empty sequence; the old sequence is replaced only after
    // every element converts.
    for (size_t i = 1; i < saved.size(); ++i)
        codes.append(Keycode::deserialize(saved[i]));
    sequence = codes;
}

bool ActionSequence::same_fields(const BasicAction& other) const
{
    return sequence == static_cast<const ActionSequence&>(other).sequence;
}

// ---- ActionDelay

QByteArray ActionDelay::serialize(int kelo_protocol) const
{
    // The protocol check comes first, so an old protocol is reported even for an out-of-range
    // delay.
    if (kelo_protocol < KELO_PROTOCOL_ADVANCED_MACROS)
        throw RuntimeError("ActionDelay can only be used with kelo_protocol>=2");
    if (delay < 0 || delay > MACRO_DELAY_MAX)
        throw ValueError(
            QString("macro delay %1 ms is outside 0..%2").arg(delay).arg(MACRO_DELAY_MAX));
    QByteArray out;
    out.append(char(SS_QMK_PREFIX));
    out.append(char(SS_DELAY_CODE));
    // Both bytes stay in 1..255 so neither ends the macro: 300 ms gives 46 and 2, making the item
    // 01 04 2E 02.
    out.append(char(delay % 255 + 1));
    out.append(char(delay / 255 + 1));
    return out;
}

json ActionDelay::save() const
{
    return json::array({tag(), delay});
}

void ActionDelay::restore(const json& saved)
{
    check_saved_tag(saved);
    if (saved.size() != 2 || !saved[1].is_number_integer() || saved[1].get<long long>() < 0 ||
        saved[1].get<long long>() > MACRO_DELAY_MAX)
        throw ValueError(QString("saved delay action %1 needs a delay of 0 to %2 ms")
                             .arg(saved_text(saved))
                             .arg(MACRO_DELAY_MAX));
    delay = int(saved[1].get<long long>());
}

bool ActionDelay::same_fields(const BasicAction& other) const
{
    return delay == static_cast<const ActionDelay&>(other).delay;
}

// ---- registry

ActionPtr tag_to_action(const std::string& tag)
{
    if (tag == "down")
        return std::make_shared<ActionDown>();
    if (tag == "up")
        return std::make_shared<ActionUp>();
    if (tag == "tap")
        return std::make_shared<ActionTap>();
    if (tag == "text")
        return std::make_shared<ActionText>();
    if (tag == "delay")
        return std::make_shared<ActionDelay>();
    // The base and sequence tags have no entry, so they never come back from a saved form.
    return nullptr;
}

ActionPtr action_from_saved(const json& saved)
{
    if (!saved.is_array() || saved.empty() || !saved[0].is_string())
        return nullptr;
    ActionPtr action = tag_to_action(saved[0].get<std::string>());
    if (action)
        action->restore(saved);
    return action;
}

bool macro_actions_equal(const MacroActions& a, const MacroActions& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(*a[i] == *b[i]))
            return false;
    return true;
}

MacroActions clone_actions(const MacroActions& actions)
{
    MacroActions out;
    // Each action is cloned, so editing the copy leaves the original's actions untouched; copying
    // the vector would share them.
    for (const ActionPtr& a : actions)
        out.push_back(a->clone());
    return out;
}
