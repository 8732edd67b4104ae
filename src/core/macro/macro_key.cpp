/*
 * Defines equality for recorded key events and three passes that shrink a recording into taps and
 * strings. Equality compares catalogue entry pointers or text. macro_optimize runs the passes in
 * an order each later pass relies on. Repeats go first, so a held key's press and release become
 * adjacent. Taps are formed before strings, because only taps join into strings.
 */
#include "core/macro/macro_key.h"

#include "core/keycodes/keycodes.h"

#include <typeinfo>

namespace {

template <class T>
bool same_entry(const T& self, const BasicKey& other)
{
    const auto* o = dynamic_cast<const T*>(&other);
    // typeid rules out subclasses, so a KeyTap never equals a KeyDown of the same key.
    return o && typeid(self) == typeid(other) && o->keycode == self.keycode;
}

template <class T>
const T* as(const KeyPtr& key)
{
    if (!key)
        return nullptr;
    const BasicKey& k = *key;
    // Only the exact type matches, and a null key gives nullptr, so callers may pass any entry.
    return typeid(k) == typeid(T) ? static_cast<const T*>(key.get()) : nullptr;
}

// The character a tap types, or none.
std::optional<QString> printable_tap(const KeyPtr& key)
{
    const KeyTap* tap = as<KeyTap>(key);
    if (!tap || !tap->keycode)
        return std::nullopt;
    return tap->keycode->printable();
}

}  // namespace

bool BasicKey::equals(const BasicKey&) const
{
    return false;
}

BasicKeycode::BasicKeycode(int code) : keycode(Keycode::find(code)) {}

bool KeyDown::equals(const BasicKey& other) const
{
    return same_entry(*this, other);
}

bool KeyUp::equals(const BasicKey& other) const
{
    return same_entry(*this, other);
}

bool KeyTap::equals(const BasicKey& other) const
{
    return same_entry(*this, other);
}

bool KeyString::equals(const BasicKey& other) const
{
    const auto* o = dynamic_cast<const KeyString*>(&other);
    return o && typeid(*this) == typeid(other) && o->string == string;
}

KeySequence remove_repeats(const KeySequence& sequence)
{
    KeySequence out;
    for (const KeyPtr& key : sequence) {
        const bool press_or_release = as<KeyDown>(key) || as<KeyUp>(key);
        // A held key repeats its press; one is enough.
        if (press_or_release && !out.empty() && *out.back() == *key)
            continue;
        out.push_back(key);
    }
    return out;
}

KeySequence replace_with_tap(const KeySequence& sequence)
{
    KeySequence out;
    size_t i = 0;
    while (i < sequence.size()) {
        const KeyDown* down = as<KeyDown>(sequence[i]);
        const KeyUp* up = i + 1 < sequence.size() ? as<KeyUp>(sequence[i + 1]) : nullptr;
        // Down A then up A becomes tap A; down B, down C, up C becomes down B, tap C.
        if (down && up && down->keycode == up->keycode) {
            out.push_back(std::make_shared<KeyTap>(down->keycode));
            i += 2;
        } else {
            out.push_back(sequence[i]);
            i += 1;
        }
    }
    return out;
}

KeySequence replace_with_string(const KeySequence& sequence)
{
    KeySequence out;
    size_t i = 0;
    while (i < sequence.size()) {
        const std::optional<QString> first = printable_tap(sequence[i]);
        const std::optional<QString> second =
            i + 1 < sequence.size() ? printable_tap(sequence[i + 1]) : std::nullopt;
        // A lone printable tap stays a tap; only two or more in a row become a string. Taps h, i,
        // then down shift give "hi" and down shift.
        if (!first || !second) {
            out.push_back(sequence[i]);
            i += 1;
            continue;
        }
        QString text = *first + *second;
        i += 2;
        while (i < sequence.size()) {
            const std::optional<QString> next = printable_tap(sequence[i]);
            if (!next)
                break;
            text += *next;
            i += 1;
        }
        out.push_back(std::make_shared<KeyString>(text));
    }
    return out;
}

KeySequence macro_optimize(const KeySequence& sequence)
{
    return replace_with_string(replace_with_tap(remove_repeats(sequence)));
}
