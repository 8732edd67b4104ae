#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

// Bytes of a macro item on the keyboard. From protocol version 2 on, every item other
// than text starts with SS_QMK_PREFIX.
constexpr int SS_QMK_PREFIX = 1;
constexpr int SS_TAP_CODE = 1;
constexpr int SS_DOWN_CODE = 2;
constexpr int SS_UP_CODE = 3;
constexpr int SS_DELAY_CODE = 4;
constexpr int KELO_MACRO_EXT_TAP = 5;
constexpr int KELO_MACRO_EXT_DOWN = 6;
constexpr int KELO_MACRO_EXT_UP = 7;

// The longest delay whose two bytes both stay in 1..255: 254 + 254 * 255.
constexpr int MACRO_DELAY_MAX = 65024;

// One step of a macro. Actions are values: compare them with ==, copy them with clone().
class BasicAction {
public:
    virtual ~BasicAction() = default;
    virtual const char* tag() const { return "unknown"; }
    // The bytes stored on the keyboard for this action.
    virtual QByteArray serialize(int kelo_protocol) const;
    // The saved form: a JSON array whose first element is the tag.
    virtual nlohmann::json save() const;
    // Fills the fields from a saved form carrying this action's tag; throws ValueError
    // on a malformed form and leaves the action unchanged then.
    virtual void restore(const nlohmann::json& saved);
    virtual std::shared_ptr<BasicAction> clone() const;

    bool operator==(const BasicAction& other) const;
    bool operator!=(const BasicAction& other) const { return !(*this == other); }

protected:
    virtual bool same_fields(const BasicAction& other) const;
    void check_saved_tag(const nlohmann::json& saved) const;
};

using ActionPtr = std::shared_ptr<BasicAction>;
// One macro, and the list of all macros of a keyboard.
using MacroActions = std::vector<ActionPtr>;
using MacroList = std::vector<MacroActions>;

// Macro text travels as UTF-8, but a keyboard may hold any bytes. Decoding keeps every
// byte: valid UTF-8 (a byte-order mark included) becomes its characters, and each byte
// that is not part of a valid sequence becomes the private-use character U+F700 + byte,
// which encoding turns back into that byte. So text read from a keyboard is written
// back byte for byte.
QString decode_macro_text(const QByteArray& bytes);
QByteArray encode_macro_text(const QString& text);

class ActionText : public BasicAction {
public:
    ActionText() = default;
    explicit ActionText(const QString& text) : text(text) {}
    const char* tag() const override { return "text"; }
    // Throws ValueError for a text holding U+0000: it would end the macro early.
    QByteArray serialize(int kelo_protocol) const override;
    nlohmann::json save() const override;
    void restore(const nlohmann::json& saved) override;
    ActionPtr clone() const override { return std::make_shared<ActionText>(*this); }

    QString text;

protected:
    bool same_fields(const BasicAction& other) const override;
};

class ActionSequence : public BasicAction {
public:
    ActionSequence() = default;
    explicit ActionSequence(const QVector<int>& sequence) : sequence(sequence) {}
    const char* tag() const override { return "unknown-sequence"; }
    // Throws ValueError for a keycode outside 1..0xFFFF, which cannot be stored without
    // a zero byte or without losing bits.
    QByteArray serialize(int kelo_protocol) const override;
    nlohmann::json save() const override;
    // Keycodes go through the catalogue: a name that does not parse becomes 0.
    void restore(const nlohmann::json& saved) override;
    // The item code for one keycode: the one-byte form below 256, the extended one above.
    virtual int serialize_prefix(int kc) const = 0;

    QVector<int> sequence;

protected:
    bool same_fields(const BasicAction& other) const override;
};

class ActionDown : public ActionSequence {
public:
    using ActionSequence::ActionSequence;
    const char* tag() const override { return "down"; }
    int serialize_prefix(int kc) const override
    {
        return kc < 256 ? SS_DOWN_CODE : KELO_MACRO_EXT_DOWN;
    }
    ActionPtr clone() const override { return std::make_shared<ActionDown>(*this); }
};

class ActionUp : public ActionSequence {
public:
    using ActionSequence::ActionSequence;
    const char* tag() const override { return "up"; }
    int serialize_prefix(int kc) const override
    {
        return kc < 256 ? SS_UP_CODE : KELO_MACRO_EXT_UP;
    }
    ActionPtr clone() const override { return std::make_shared<ActionUp>(*this); }
};

class ActionTap : public ActionSequence {
public:
    using ActionSequence::ActionSequence;
    const char* tag() const override { return "tap"; }
    int serialize_prefix(int kc) const override
    {
        return kc < 256 ? SS_TAP_CODE : KELO_MACRO_EXT_TAP;
    }
    ActionPtr clone() const override { return std::make_shared<ActionTap>(*this); }
};

class ActionDelay : public BasicAction {
public:
    ActionDelay() = default;
    explicit ActionDelay(int delay) : delay(delay) {}
    const char* tag() const override { return "delay"; }
    // Needs protocol version 2; throws ValueError for a delay outside 0..MACRO_DELAY_MAX,
    // whose bytes would overflow into a zero byte.
    QByteArray serialize(int kelo_protocol) const override;
    nlohmann::json save() const override;
    void restore(const nlohmann::json& saved) override;
    ActionPtr clone() const override { return std::make_shared<ActionDelay>(*this); }

    int delay = 0;

protected:
    bool same_fields(const BasicAction& other) const override;
};

// The registry of saved tags: a new, empty action for "down", "up", "tap", "text" and
// "delay"; null for any other tag.
ActionPtr tag_to_action(const std::string& tag);
// A new action restored from its saved form; null when the form is not an array whose
// first element is a known tag (such actions are skipped by every reader). Throws
// ValueError when the tag is known but the rest is malformed.
ActionPtr action_from_saved(const nlohmann::json& saved);

bool macro_actions_equal(const MacroActions& a, const MacroActions& b);
MacroActions clone_actions(const MacroActions& actions);
