#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Keycode;
class KeycodeGroup;

// Finds catalogue entries by what a user remembers of them: a name or alternative name
// ("ctrl", "KC_VOLU", "LT("), the label or its description ("音量"), or the number
// ("0x7C"). Matching ignores case; several words must each match.
class KeycodeSearch {
public:
    // How well an entry matches; hits are ordered by rank, then by catalogue order.
    enum Rank { NONE = 0, CONTAINS = 1, PREFIX = 2, EXACT = 3 };

    explicit KeycodeSearch(const QString& text);

    bool empty() const { return words_.isEmpty(); }

    // shown_label, when given, is the label the user sees now (the keyboard language may
    // replace the catalogue's); it is searched as well.
    Rank rank(const Keycode& entry, const QString& shown_label = QString()) const;

    // Every entry of the groups that passes the filter (nullptr: all) and matches, best
    // first, each entry once.
    std::vector<const Keycode*> find(
        const std::vector<const KeycodeGroup*>& groups, bool (*filter)(int) = nullptr,
        const std::function<QString(const Keycode&)>& shown_label = {}) const;

private:
    QString whole_;
    QStringList words_;
    // "KC_" and the text: how a basic key's name is often remembered without its prefix.
    QString kc_;
    // The number typed as "0x..", or -1.
    int number_ = -1;
    QString hex_digits_;
};
