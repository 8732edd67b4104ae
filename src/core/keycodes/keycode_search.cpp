#include "core/keycodes/keycode_search.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "core/keycodes/keycodes.h"

namespace {

// Labels break lines for the key face; a search sees one line.
QString flat(const QString& label)
{
    QString s = label;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.trimmed();
}

bool equals(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

KeycodeSearch::KeycodeSearch(const QString& text) : whole_(text.simplified())
{
    words_ = whole_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    kc_ = QStringLiteral("KC_") + whole_;
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9a-fA-F]{1,4})$"));
    const auto m = hex.match(whole_);
    if (m.hasMatch()) {
        hex_digits_ = m.captured(1).toUpper();
        number_ = hex_digits_.toInt(nullptr, 16);
    }
}

KeycodeSearch::Rank KeycodeSearch::rank(const Keycode& entry, const QString& shown_label) const
{
    if (words_.isEmpty())
        return NONE;
    // Every catalogue entry is ranked at each keystroke: nothing here allocates unless
    // the text has several words. A single word holds no blank, so it matches a label
    // with its line breaks as it matches the label read as one line.
    QString flat_label, flat_shown;
    QStringView label, shown;
    if (words_.size() == 1) {
        label = QStringView(entry.label()).trimmed();
        shown = QStringView(shown_label).trimmed();
    } else {
        flat_label = flat(entry.label());
        flat_shown = flat(shown_label);
        label = flat_label;
        shown = flat_shown;
    }
    // The names, the primary one first, and the names the recorder knows it by
    // ("ctrl", "left ctrl").
    const QStringList* const name_lists[] = {&entry.alias(), &entry.recorder_alias()};

    if (number_ >= 0) {
        if (entry.code() == number_)
            return EXACT;
        // "0x7" also offers 0x70..0x7F and 0x7000.., in numeric order of the catalogue.
        const QString code_hex = QString::number(entry.code(), 16).toUpper();
        if (code_hex.startsWith(hex_digits_))
            return CONTAINS;
    }

    for (const QStringList* names : name_lists) {
        for (const QString& name : *names) {
            if (equals(name, whole_) || equals(name, kc_))
                return EXACT;
        }
    }
    if ((!label.isEmpty() && label.compare(whole_, Qt::CaseInsensitive) == 0) ||
        (!shown.isEmpty() && shown.compare(whole_, Qt::CaseInsensitive) == 0))
        return EXACT;
    for (const QStringList* names : name_lists) {
        for (const QString& name : *names) {
            if (name.startsWith(whole_, Qt::CaseInsensitive) ||
                name.startsWith(kc_, Qt::CaseInsensitive))
                return PREFIX;
        }
    }
    if (label.startsWith(whole_, Qt::CaseInsensitive) ||
        shown.startsWith(whole_, Qt::CaseInsensitive))
        return PREFIX;

    // Words hold no blank: the label as it is serves.
    const QString& raw_label = entry.label();
    const std::optional<QString>& description = entry.tooltip();
    for (const QString& word : words_) {
        bool found = raw_label.contains(word, Qt::CaseInsensitive) ||
                     shown_label.contains(word, Qt::CaseInsensitive) ||
                     (description && description->contains(word, Qt::CaseInsensitive));
        for (const QStringList* names : name_lists) {
            for (int i = 0; !found && i < names->size(); ++i)
                found = names->at(i).contains(word, Qt::CaseInsensitive);
        }
        if (!found)
            return NONE;
    }
    return CONTAINS;
}

std::vector<const Keycode*> KeycodeSearch::find(
    const std::vector<const KeycodeGroup*>& groups, bool (*filter)(int),
    const std::function<QString(const Keycode&)>& shown_label) const
{
    std::vector<std::pair<int, const Keycode*>> hits;
    if (words_.isEmpty())
        return {};
    QSet<const Keycode*> seen;
    seen.reserve(1024);
    for (const KeycodeGroup* group : groups) {
        for (const Keycode* entry : *group) {
            if ((filter && !filter(entry->code())) || seen.contains(entry))
                continue;
            seen.insert(entry);
            const Rank r = rank(*entry, shown_label ? shown_label(*entry) : QString());
            if (r != NONE)
                hits.emplace_back(r, entry);
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Keycode*> out;
    out.reserve(hits.size());
    for (const auto& hit : hits)
        out.push_back(hit.second);
    return out;
}
