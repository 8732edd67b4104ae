#include "core/macro/macro_action.h"

#include "core/app/errors.h"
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

QByteArray ActionText::serialize(int) const
{
    if (text.contains(QChar(0)))
        throw ValueError("macro text cannot contain the character U+0000");
    return text.toUtf8();
}

json ActionText::save() const
{
    return json::array({tag(), text.toStdString()});
}

void ActionText::restore(const json& saved)
{
    check_saved_tag(saved);
    if (saved.size() != 2 || !saved[1].is_string())
        throw ValueError(QString("saved text action %1 needs one text").arg(saved_text(saved)));
    text = QString::fromStdString(saved[1].get<std::string>());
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
    if (kelo_protocol < KELO_PROTOCOL_ADVANCED_MACROS)
        throw RuntimeError("ActionDelay can only be used with kelo_protocol>=2");
    if (delay < 0 || delay > MACRO_DELAY_MAX)
        throw ValueError(
            QString("macro delay %1 ms is outside 0..%2").arg(delay).arg(MACRO_DELAY_MAX));
    QByteArray out;
    out.append(char(SS_QMK_PREFIX));
    out.append(char(SS_DELAY_CODE));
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
    for (const ActionPtr& a : actions)
        out.push_back(a->clone());
    return out;
}
