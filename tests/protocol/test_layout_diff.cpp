/*
 * Checks diff_layout and layout_diff_report against an emulated keyboard. A saved layout file is
 * compared with the keyboard's cached state without sending requests, and the report lists every
 * section in a fixed order, with each differing entry shown as keyboard value -> file value.
 * Restore is then checked to write only what the diff found, so that a diff taken afterwards is
 * empty. Random edits cross-check the diff against differences computed straight from the cached
 * maps, and a refused entry must stop the restore with an error that names it.
 */
#include <QtTest>

#include <QRandomGenerator>

#include <set>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/layout_diff.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/error_of.h"

using json = nlohmann::json;

namespace {

// 2 x 3 matrix, one encoder, layout options, macros, the three tables and settings.
EmulatedKeyboardConfig board()
{
    json def = matrix_definition(2, 3, json::array({encoder_row(1)}));
    def["layouts"]["labels"] = json::array({"Split space"});
    EmulatedKeyboardConfig cfg = basic_config(def);
    cfg.layers = 2;
    cfg.layout_options = 1;
    // Codes follow 4 + layer * 6 + row * 3 + col, so layer 1, row 0, col 2 holds 12.
    for (int l = 0; l < 2; ++l)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                cfg.keymap[{l, r, c}] = quint16(4 + l * 6 + r * 3 + c);
    cfg.encoders[{0, 0, 0}] = 0x0051;
    cfg.encoders[{0, 0, 1}] = 0x0052;
    cfg.macro_count = 3;
    cfg.macro_buffer_size = 64;
    cfg.macro_buffer = QByteArray("ab\0c\0\0", 6);
    cfg.tap_dance_count = 2;
    cfg.combo_count = 2;
    cfg.key_override_count = 2;
    cfg.tap_dance = {{0x29, 0, 0x39, 0, 0, 0, 0, 0, 200, 0}};
    cfg.combos = {{0x04, 0, 0x05, 0, 0, 0, 0, 0, 0x29, 0}};
    cfg.qmk_settings = {{7, 2, 200}, {8, 1, 3}};
    cfg.start_unlocked = true;
    return cfg;
}

// f is declared before unlocker, so the fixture and its emulator exist when the unlocker is built
// from f.emu; the keyboard is reloaded before any test uses it.
struct Loaded {
    Loaded() : f(board()), unlocker(f.emu) { f.keyboard->reload(); }
    EmulatorFixture f;
    RecordingUnlocker unlocker;
};

}  // namespace

class TestLayoutDiff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Keycode and settings tables are loaded once, before any test saves or compares.
        Keycode::initialize();
        QmkSettings::initialize(repo_resource("qmk_settings.json"));
    }

    void identical_file_is_the_same();
    void every_section_is_compared();
    void random_edits_are_found_and_restored();
    void malformed_file_is_an_error();
    void restore_reports_a_refused_entry();
};

void TestLayoutDiff::identical_file_is_the_same()
{
    Loaded k;
    const QByteArray saved = k.f.keyboard->save_layout();
    k.f.clear();
    // Comparing works on the cached state only, so no request is recorded.
    const LayoutDiff diff = diff_layout(*k.f.keyboard, saved);
    QVERIFY(diff.same());
    QVERIFY(k.f.requests().isEmpty());
    // Every section gets a line even when nothing differs.
    QCOMPARE(layout_diff_report(diff), QString("Keymap: the same\n"
                                               "Encoders: the same\n"
                                               "Layout options: the same\n"
                                               "Macros: the same\n"
                                               "Tap dance: the same\n"
                                               "Combos: the same\n"
                                               "Key overrides: the same\n"
                                               "QMK settings: the same\n"));
}

void TestLayoutDiff::every_section_is_compared()
{
    Loaded k;
    Keyboard& kb = *k.f.keyboard;
    const QByteArray saved = kb.save_layout();
    // The keyboard moves away from the file in every section.
    kb.set_key(1, 0, 2, 0x29);
    kb.set_encoder(0, 0, 1, 0x04);
    kb.set_layout_options(0);
    // Only the second macro changes, from c to x.
    kb.set_macro(QByteArray("ab\0x\0\0", 6));
    kb.tap_dance_set(1, {4, 0, 0, 0, 150});
    kb.combo_set(0, {0, 0, 0, 0, 0});
    kb.key_override_set(1, KeyOverrideEntry(4, 5, 1, 0, 0, 0, KeyOverrideOptions(0x80)));
    kb.qmk_settings_set(8, 1);
    k.f.clear();

    const LayoutDiff diff = diff_layout(kb, saved);
    QVERIFY(k.f.requests().isEmpty());
    QVERIFY(!diff.same());
    // Each line reads keyboard -> file: 0x29 replaced the file's 12 at layer 1, row 0, col 2, and
    // layout options went from the file's 1 to 0. Macros and tap dance are named by index from 0,
    // while combos and key overrides are counted from 1, so combo index 0 is combo 1 and override
    // index 1 is key override 2.
    QCOMPARE(layout_diff_report(diff),
             QString("Keymap: 1 differs\n"
                     "  layer 1, row 0, col 2: KC_ESCAPE -> KC_I\n"
                     "Encoders: 1 differs\n"
                     "  layer 0, encoder 0, counter-clockwise: KC_A -> KC_UP\n"
                     "Layout options: 0x0 -> 0x1\n"
                     "Macros: 1 differs (M1)\n"
                     "Tap dance: 1 differs (TD(1))\n"
                     "Combos: 1 differs (combo 1)\n"
                     "Key overrides: 1 differs (key override 2)\n"
                     "QMK settings: 1 differs\n"
                     "  setting 8: 1 -> 3\n"));

    // Restoring writes exactly what the comparison found (the settings again, as ever),
    // and afterwards the file matches.
    kb.restore_layout(saved);
    // Exactly one request is expected under each prefix checked, one for every differing section.
    QList<QByteArray> sent = k.f.requests();
    QCOMPARE(k.f.requests_with(QByteArray(1, char(CMD_VIA_SET_KEYCODE))).size(), 1);
    QCOMPARE(k.f.requests_with(QByteArray::fromHex("fe04")).size(), 1);
    QCOMPARE(k.f.requests_with(QByteArray(1, char(CMD_VIA_SET_KEYBOARD_VALUE))).size(), 1);
    QCOMPARE(k.f.requests_with(QByteArray::fromHex("fe0d02")).size(), 1);
    QCOMPARE(k.f.requests_with(QByteArray::fromHex("fe0d04")).size(), 1);
    QCOMPARE(k.f.requests_with(QByteArray::fromHex("fe0d06")).size(), 1);
    // After the restore the diff is empty and the save matches byte for byte.
    QVERIFY(diff_layout(kb, saved).same());
    QCOMPARE(kb.save_layout(), saved);
}

void TestLayoutDiff::random_edits_are_found_and_restored()
{
    // A fixed seed keeps the 20 rounds the same on every run.
    QRandomGenerator rng(20261217);
    for (int round = 0; round < 20; ++round) {
        Loaded k;
        Keyboard& kb = *k.f.keyboard;
        const QByteArray saved = kb.save_layout();
        // Snapshots taken before the edits hold the same values as the saved file.
        const std::map<KeymapAddress, int> keymap = kb.layout;
        const std::map<KeymapAddress, int> encoders = kb.encoder_layout;
        const QList<TapDanceEntry> tap_dance = kb.tap_dance_entries;
        // Between 0 and 5 edits, each to a key, an encoder or a tap dance entry; codes stay below
        // 0x100 and only encoder 0 is used.
        for (int edit = int(rng.bounded(6)); edit > 0; --edit) {
            const int code = int(rng.bounded(0x0100));
            switch (rng.bounded(3)) {
            case 0:
                kb.set_key(int(rng.bounded(2)), int(rng.bounded(2)), int(rng.bounded(3)), code);
                break;
            case 1:
                kb.set_encoder(int(rng.bounded(2)), 0, int(rng.bounded(2)), code);
                break;
            default:
                kb.tap_dance_set(int(rng.bounded(2)), {code, 0, 0, 0, int(rng.bounded(500))});
            }
        }

        // An edit may write the value already there or be overwritten later, so the expected
        // differences come from comparing the maps, not from counting edits.
        std::set<KeymapAddress> keys_expected, keys_found, encoders_expected, encoders_found;
        for (const auto& [addr, code] : kb.layout)
            if (keymap.at(addr) != code)
                keys_expected.insert(addr);
        for (const auto& [addr, code] : kb.encoder_layout)
            if (encoders.at(addr) != code)
                encoders_expected.insert(addr);
        QList<int> tap_dance_expected;
        for (int x = 0; x < tap_dance.size(); ++x)
            if (kb.tap_dance_entries[x] != tap_dance[x])
                tap_dance_expected << x;

        const LayoutDiff diff = diff_layout(kb, saved);
        for (const LayoutKeyChange& c : diff.keys) {
            keys_found.insert({c.layer, c.first, c.second});
            // before is the keyboard's current code and after is the file's, matching the order in
            // the report.
            QCOMPARE(c.before, kb.layout.at({c.layer, c.first, c.second}));
            QCOMPARE(c.after, keymap.at({c.layer, c.first, c.second}));
        }
        for (const LayoutKeyChange& c : diff.encoders)
            encoders_found.insert({c.layer, c.first, c.second});
        QVERIFY(keys_found == keys_expected);
        QVERIFY(encoders_found == encoders_expected);
        QCOMPARE(diff.tap_dance, tap_dance_expected);
        // No edit touches layout options, macros or settings, so none of them may be reported.
        QVERIFY(!diff.layout_options && !diff.macro_buffer && diff.settings.isEmpty());

        kb.restore_layout(saved);
        QVERIFY(diff_layout(kb, saved).same());
        // The emulated device, not only the cache, holds every original keycode again.
        for (const auto& [addr, code] : keymap)
            QCOMPARE(int(k.f.emu->keycode(std::get<0>(addr), std::get<1>(addr), std::get<2>(addr))),
                     code);
    }
}

void TestLayoutDiff::malformed_file_is_an_error()
{
    Loaded k;
    k.f.clear();
    // diff_layout checks the file with the same messages as restore and sends nothing when it
    // fails.
    QVERIFY(error_of([&] {
                diff_layout(*k.f.keyboard, QByteArray("{\"layout\": ["));
            }).startsWith("invalid layout file: not valid JSON"));
    QCOMPARE(error_of([&] {
                 diff_layout(*k.f.keyboard, QByteArray(R"({"layout": [], "encoder_layout": []})"));
             }),
             QString("invalid layout file: the member \"layout_options\" is missing"));
    QVERIFY(k.f.requests().isEmpty());
}

void TestLayoutDiff::restore_reports_a_refused_entry()
{
    Loaded k;
    Keyboard& kb = *k.f.keyboard;
    const QByteArray saved = kb.save_layout();
    kb.tap_dance_set(0, {4, 0, 0, 0, 100});
    kb.qmk_settings_set(8, 1);
    k.f.clear();
    // Set replies carry junk, and the tap-dance write is not carried out.
    k.f.emu->set_entry_write_reply(0x7F);
    k.f.emu->fail_status(1);
    // The error names the entry the device refused, and the restore stops there.
    QCOMPARE(error_of([&] { kb.restore_layout(saved); }),
             QString("the device refused dynamic=2 entry 0"));
    // The copy holds what the keyboard kept; the restore stopped before the settings.
    QCOMPARE(kb.tap_dance_get(0), (TapDanceEntry{4, 0, 0, 0, 100}));
    QVERIFY(k.f.requests_with(QByteArray::fromHex("fe0b")).isEmpty());
    // The diff still finds tap dance 0 different from the file.
    QCOMPARE(diff_layout(kb, saved).tap_dance, QList<int>{0});

    // Without the fault the same file goes through: junk alone is no refusal.
    kb.restore_layout(saved);
    QVERIFY(diff_layout(kb, saved).same());
}

QTEST_GUILESS_MAIN(TestLayoutDiff)
#include "test_layout_diff.moc"
