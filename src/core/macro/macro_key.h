#pragma once

#include <QString>

#include <memory>
#include <vector>

class Keycode;

// What a keystroke recorder delivers, and what the optimizer works on.
class BasicKey {
public:
    virtual ~BasicKey() = default;
    // Same kind and same content; plain BasicKey and BasicKeycode records equal nothing.
    virtual bool equals(const BasicKey& other) const;
    bool operator==(const BasicKey& other) const { return equals(other); }
    bool operator!=(const BasicKey& other) const { return !equals(other); }
};

using KeyPtr = std::shared_ptr<BasicKey>;
using KeySequence = std::vector<KeyPtr>;

class BasicKeycode : public BasicKey {
public:
    // A catalogue entry used directly (may be null for a code the catalogue lacks).
    explicit BasicKeycode(Keycode* keycode) : keycode(keycode) {}
    // Looks the code up in the catalogue.
    explicit BasicKeycode(int code);

    Keycode* keycode = nullptr;
};

class KeyDown : public BasicKeycode {
public:
    using BasicKeycode::BasicKeycode;
    bool equals(const BasicKey& other) const override;
};

class KeyUp : public BasicKeycode {
public:
    using BasicKeycode::BasicKeycode;
    bool equals(const BasicKey& other) const override;
};

class KeyTap : public BasicKeycode {
public:
    using BasicKeycode::BasicKeycode;
    bool equals(const BasicKey& other) const override;
};

class KeyString : public BasicKey {
public:
    explicit KeyString(const QString& string) : string(string) {}
    bool equals(const BasicKey& other) const override;

    QString string;
};

// Optimizer passes over a recording, and all three in order.
KeySequence remove_repeats(const KeySequence& sequence);
KeySequence replace_with_tap(const KeySequence& sequence);
KeySequence replace_with_string(const KeySequence& sequence);
KeySequence macro_optimize(const KeySequence& sequence);
