/*
 * Tests KeycodeSearch. It is built from the typed text, and its find method walks a list of
 * keycode groups and returns the matching keycodes in ranked order. find also takes an optional
 * code filter and an optional function giving the label a key shows. initTestCase builds the
 * per-keyboard groups once, with 4 layers, 2 macros and 2 tap dances, before any other slot runs.
 * That way layer, macro and tap-dance entries such as LT(3, kc) and FN_MO13 exist to be found. The
 * helpers assemble the groups searched and turn hits into primary names for comparison.
 */
#include <QtTest>

#include <algorithm>
#include <set>

#include "core/keycodes/keycode_search.h"
#include "core/keycodes/keycodes.h"

namespace {

// The groups searched in every test; media and tap-dance groups are included so volume and TD
// entries can be hit.
std::vector<const KeycodeGroup*> catalogue()
{
    return {&KEYCODES_SPECIAL, &KEYCODES_BASIC, &KEYCODES_SHIFTED,   &KEYCODES_ISO,
            &KEYCODES_LAYERS,  &KEYCODES_BOOT,  &KEYCODES_MODIFIERS, &KEYCODES_QUANTUM,
            &KEYCODES_MEDIA,   &KEYCODES_MACRO, &KEYCODES_TAP_DANCE};
}

// Keeps hit order, so callers can check which name ranks first.
QStringList names(const std::vector<const Keycode*>& hits)
{
    QStringList out;
    for (const Keycode* k : hits)
        out << k->qmk_id();
    return out;
}

// Filter for the basic-only rows: it keeps single-byte codes below 256, so masked codes such as
// LT's 0x4000 range drop out.
bool basic(int code)
{
    return code < 256;
}

// Compares by pointer, so it asks whether this exact entry object belongs to the group.
bool in_group(const Keycode* entry, const KeycodeGroup& group)
{
    return std::find(group.begin(), group.end(), entry) != group.end();
}

}  // namespace

class TestKeycodeSearch : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before the other slots, so the per-keyboard entries exist for
    // all rows.
    void initTestCase()
    {
        KeyboardKeycodeInfo info;
        info.layers = 4;
        info.macro_count = 2;
        info.tap_dance_count = 2;
        Keycode::recreate_keyboard_keycodes(info);
    }

    void finds_by_what_users_type_data();
    void finds_by_what_users_type();
    void every_hit_once_and_duplicates_ignored();
    void shown_label_is_searched();
};

// Each row gives the text, whether the basic filter applies, the expected first hit (empty means
// no hits) and names that must appear somewhere among the hits.
void TestKeycodeSearch::finds_by_what_users_type_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("basic_only");
    QTest::addColumn<QString>("first");      // empty: no hit at all
    QTest::addColumn<QStringList>("among");  // must be hits too

    // A lone letter must rank the exact key KC_A ahead of every longer name that merely contains
    // "a".
    QTest::newRow("letter before every name containing it")
        << "a" << false << "KC_A" << QStringList{};
    QTest::newRow("primary name, any case") << "kc_volu" << false << "KC_VOLU" << QStringList{};
    QTest::newRow("alternative name") << "KC_AUDIO_VOL_UP" << false << "KC_VOLU" << QStringList{};
    QTest::newRow("recorder name") << "ctrl" << false << "KC_LCTRL" << QStringList{"KC_RCTRL"};
    QTest::newRow("label") << "复制" << false << "KC_COPY" << QStringList{};
    QTest::newRow("Chinese description")
        << "音量" << false << "KC_VOLD" << QStringList{"KC_VOLU", "KC__VOLUP"};
    // Labels break lines for the key face ("Fn1\n(Fn3)"); a search reads them as one line.
    QTest::newRow("label across its line break")
        << "fn1 (fn3)" << false << "FN_MO13" << QStringList{};
    QTest::newRow("label's first line") << "FN1" << false << "FN_MO13" << QStringList{};
    QTest::newRow("several words each match") << "增加 音量" << false << "KC_VOLU" << QStringList{};
    // Masked entries are matched by their placeholder names, LT(0, kc) first, through LT(3, kc)
    // since four layers were built.
    QTest::newRow("masked name prefix")
        << "LT(" << false << "LT(0, kc)" << QStringList{"LT(3, kc)"};
    // The same text with the basic filter finds nothing, because every LT entry has a code above
    // 255.
    QTest::newRow("masked codes left out of basic-only") << "LT(" << true << "" << QStringList{};
    QTest::newRow("number in hex") << "0x7C" << false << "KC_COPY" << QStringList{};
    // "0x7" is first read as the exact number 7, KC_D, and then as the prefix of codes 0x70 to
    // 0x7F, which include KC_COPY at 0x7C.
    QTest::newRow("short hex is the number, then its range")
        << "0x7" << false << "KC_D" << QStringList{"KC_COPY"};
    QTest::newRow("nothing matches") << "qqqqzz" << false << "" << QStringList{};
    // Whitespace alone yields no hits rather than everything.
    QTest::newRow("blank") << "   " << false << "" << QStringList{};
}

void TestKeycodeSearch::finds_by_what_users_type()
{
    QFETCH(QString, text);
    QFETCH(bool, basic_only);
    QFETCH(QString, first);
    QFETCH(QStringList, among);

    // A null filter means no code is excluded.
    const auto hits = KeycodeSearch(text).find(catalogue(), basic_only ? basic : nullptr);
    const QStringList found = names(hits);
    // An empty expected first hit means the result must be empty; the found names are printed on
    // failure.
    if (first.isEmpty()) {
        QVERIFY2(found.isEmpty(), qPrintable(found.join(' ')));
        return;
    }
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.first(), first);
    for (const QString& name : among)
        QVERIFY2(found.contains(name), qPrintable(name));
}

void TestKeycodeSearch::every_hit_once_and_duplicates_ignored()
{
    // The same group twice (as the picker's tabs share groups) gives each entry once.
    auto groups = catalogue();
    // The media group is appended a second time, so its entries are offered twice.
    groups.push_back(&KEYCODES_MEDIA);
    const auto hits = KeycodeSearch("音量").find(groups);
    // The set collapses repeated pointers, so equal sizes show that no entry was returned twice.
    QCOMPARE(std::set<const Keycode*>(hits.begin(), hits.end()).size(), hits.size());
    // The volume entries all come from the media list.
    for (const Keycode* k : hits)
        QVERIFY2(in_group(k, KEYCODES_MEDIA), qPrintable(k->qmk_id()));
}

void TestKeycodeSearch::shown_label_is_searched()
{
    // A keyboard language may show another label than the catalogue's.
    const auto shown = [](const Keycode& k) {
        // Only KC_Q gets a shown label, so a hit on the Cyrillic letter can come only through that
        // function.
        return k.qmk_id() == "KC_Q" ? QString("Й") : QString();
    };
    const auto hits = KeycodeSearch("й").find(catalogue(), nullptr, shown);
    // The result must be exactly KC_Q, proving the shown label is searched and not only the
    // catalogue's own text.
    QCOMPARE(names(hits), QStringList{"KC_Q"});
}

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestKeycodeSearch)
#include "test_keycode_search.moc"
