/*
 * Checks how keycodes are labelled on keys and buttons under each language table, and how label
 * changes reach listeners. Fake display items record the last value each setter received, so a
 * test reads them back after calling KeycodeDisplay. The current keymap override is global state:
 * each test may switch it with set_keymap_override, and cleanup puts QWERTY back so later tests
 * start from the same labels. Registered clients are called on every switch, in registration
 * order.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/keycodes/keymaps.h"
#include "gui/widgets/keycode_display.h"

namespace {

// Stores whatever display_keycode passes to each setter, so the test can compare the key's final
// state field by field.
struct FakeKey : KeycodeDisplayItem {
    bool masked = false;
    QString text, mask_text, tooltip;
    std::optional<QColor> color, mask_color;
    void set_masked(bool m) override { masked = m; }
    void set_text(const QString& t) override { text = t; }
    void set_mask_text(const QString& t) override { mask_text = t; }
    void set_tooltip(const QString& t) override { tooltip = t; }
    void set_color(const std::optional<QColor>& c) override { color = c; }
    void set_mask_color(const std::optional<QColor>& c) override { mask_color = c; }
};

// Stands in for a palette button: relabel_buttons asks it for its keycode and writes the label and
// style sheet back into the two fields.
struct FakeButton : KeycodeButtonItem {
    explicit FakeButton(const char* qmk_id) : entry(Keycode::find_by_qmk_id(qmk_id)) {}
    const Keycode* entry;
    QString text, style;
    const Keycode* keycode() const override { return entry; }
    void set_button_text(const QString& t) override { text = t; }
    void set_button_style_sheet(const QString& s) override { style = s; }
};

// Appends its name to a log shared by all clients, so the order of the calls can be checked. extra
// runs after logging and lets one client act on others while a notification is in progress.
struct Client : KeymapOverrideClient {
    QStringList* log;
    QString name;
    std::function<void()> extra;
    Client(QStringList* l, const QString& n) : log(l), name(n) {}
    void on_keymap_override() override
    {
        *log << name;
        if (extra)
            extra();
    }
};

// The menu name must be present in KEYMAPS, because the result of find is dereferenced without a
// check.
const KeymapOverride& language(const char* menu_name)
{
    return *KEYMAPS.find(QString::fromUtf8(menu_name))->table;
}

QStringList sorted_keys(const KeymapOverride& t)
{
    QStringList k = t.keys();
    k.sort();
    return k;
}

// SkipEmptyParts drops the empty piece that the trailing space of fragments such as shifted18
// would otherwise leave. Sorting makes the comparison ignore order.
QStringList names(const QString& list)
{
    QStringList out = list.split(' ', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

// The alpha of 200 is kept on purpose: the style sheet check expects rgba(10, 20, 30, 200), which
// shows that the whole colour is passed through.
const QColor LINK(10, 20, 30, 200);

QPalette link_palette()
{
    QPalette p;
    p.setColor(QPalette::Link, LINK);
    return p;
}

}  // namespace

class TestKeycodeDisplay : public QObject {
    Q_OBJECT

private slots:
    // The override is process-wide, so a test that leaves another language active would change the
    // labels seen by every later test.
    void cleanup() { KeycodeDisplay::set_keymap_override(keymap_qwerty()); }
    void languages_in_menu_order();
    void tables_name_the_keys_of_each_language_data();
    void tables_name_the_keys_of_each_language();
    void given_tables_are_exact();
    void every_table_resolves();
    void display_of_one_key_data();
    void display_of_one_key();
    void display_of_unknown_layer_tap();
    void buttons_double_ampersands_and_take_link_colour();
    void clients_are_told_in_order();
};

void TestKeycodeDisplay::languages_in_menu_order()
{
    const QStringList expected = {
        "QWERTY",           "丹麦(QWERTY)",   "欧盟(QWERTY)",     "法国(AZERTY)", "德国(QWERTZ)",
        "以色列(Standard)", "匈牙利(QWERTZ)", "拉丁美洲(QWERTY)", "挪威(QWERTY)", "俄罗斯(ЙЦУКЕН)",
        "斯洛伐克(QWERTY)", "西班牙(QWERTY)", "瑞典(QWERTY)",     "瑞典(SWERTY)", "瑞士(QWERTZ)"};
    // Entry counts per table, in the same order as the menu names. QWERTY has 0 entries, which is
    // why the default override checked below is empty.
    const QList<int> rows = {0, 42, 71, 26, 21, 42, 42, 19, 42, 40, 54, 21, 43, 21, 46};
    QCOMPARE(static_cast<int>(KEYMAPS.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(KEYMAPS[i].menu_name, expected[i]);
        QCOMPARE(KEYMAPS[i].table->size(), rows[i]);
    }
    QVERIFY(KeycodeDisplay::keymap_override().isEmpty());
    QVERIFY(!KEYMAPS.find("Dvorak"));
}

// The key sets are assembled from shared fragments. Norwegian uses exactly the Danish set, Swedish
// adds KC_5, and Swiss adds KC_5 KC_1 KC_Z KC_Y. Only the key names are compared here; the legends
// are checked in given_tables_are_exact.
void TestKeycodeDisplay::tables_name_the_keys_of_each_language_data()
{
    const QString shifted18 =
        "KC_TILD KC_AT KC_DLR KC_CIRC KC_AMPR KC_ASTR KC_LPRN KC_RPRN KC_UNDS KC_PLUS "
        "KC_LCBR KC_RCBR KC_LT KC_GT KC_COLN KC_PIPE KC_QUES KC_DQUO ";
    const QString shifted20 =
        "KC_TILD KC_EXLM KC_AT KC_HASH KC_DLR KC_PERC KC_CIRC KC_AMPR KC_ASTR KC_LPRN "
        "KC_RPRN KC_UNDS KC_PLUS KC_LCBR KC_RCBR KC_LT KC_GT KC_COLN KC_QUES KC_DQUO ";
    const QString altgr = "KC_RALT RALT(kc) RALT_T(kc) ";
    const QString letters =
        "KC_A KC_B KC_C KC_D KC_E KC_F KC_G KC_H KC_I KC_J KC_K KC_L KC_M KC_N KC_O KC_P "
        "KC_Q KC_R KC_S KC_T KC_U KC_V KC_W KC_X KC_Y KC_Z ";
    const QString danish =
        "KC_GRAVE KC_2 KC_3 KC_4 KC_6 KC_7 KC_8 KC_9 KC_0 KC_MINUS KC_EQUAL KC_LBRACKET "
        "KC_RBRACKET KC_SCOLON KC_QUOTE KC_NONUS_HASH KC_NONUS_BSLASH KC_BSLASH KC_COMMA "
        "KC_DOT KC_SLASH " +
        shifted18 + altgr;
    QTest::addColumn<QString>("menu_name");
    QTest::addColumn<QString>("keys");
    QTest::newRow("danish") << "丹麦(QWERTY)" << danish;
    QTest::newRow("norwegian") << "挪威(QWERTY)" << danish;
    QTest::newRow("swedish") << "瑞典(QWERTY)" << danish + "KC_5";
    QTest::newRow("swiss") << "瑞士(QWERTZ)" << danish + "KC_5 KC_1 KC_Z KC_Y";
    QTest::newRow("eurkey")
        << "欧盟(QWERTY)"
        << "KC_GRAVE KC_1 KC_2 KC_3 KC_4 KC_5 KC_6 KC_7 KC_8 KC_9 KC_0 " + letters +
               "KC_MINUS KC_EQUAL KC_LBRACKET KC_RBRACKET KC_BSLASH KC_SCOLON KC_QUOTE "
               "KC_NONUS_BSLASH KC_COMMA KC_DOT KC_SLASH " +
               altgr + shifted20;
    QTest::newRow("hebrew")
        << "以色列(Standard)"
        << "KC_GRAVE KC_3 KC_4 KC_5 KC_6 KC_7 KC_8 KC_9 KC_0 KC_MINUS KC_EQUAL " + letters +
               "KC_SCOLON KC_QUOTE KC_COMMA KC_DOT KC_SLASH";
    QTest::newRow("hungarian")
        << "匈牙利(QWERTZ)"
        << "KC_GRAVE KC_1 KC_2 KC_3 KC_4 KC_5 KC_6 KC_7 KC_8 KC_9 KC_0 KC_MINUS KC_EQUAL "
           "KC_Q KC_W KC_E KC_Y KC_U KC_I KC_LBRACKET KC_RBRACKET KC_A KC_S KC_D KC_F KC_G "
           "KC_J KC_K KC_L KC_SCOLON KC_QUOTE KC_NONUS_HASH KC_NONUS_BSLASH KC_Z KC_X KC_C "
           "KC_V KC_B KC_N KC_COMMA KC_DOT KC_SLASH";
    QTest::newRow("latam")
        << "拉丁美洲(QWERTY)"
        << "KC_GRAVE KC_2 KC_6 KC_7 KC_8 KC_9 KC_0 KC_Q KC_MINUS KC_EQUAL KC_LBRACKET "
           "KC_RBRACKET KC_SCOLON KC_QUOTE KC_NONUS_BSLASH KC_BSLASH KC_COMMA KC_DOT KC_SLASH";
    QTest::newRow("slovak")
        << "斯洛伐克(QWERTY)"
        << "KC_GRAVE KC_1 KC_2 KC_3 KC_4 KC_5 KC_6 KC_7 KC_8 KC_9 KC_0 KC_Q KC_W KC_E KC_P "
           "KC_MINUS KC_EQUAL KC_LBRACKET KC_RBRACKET KC_BSLASH KC_SCOLON KC_QUOTE "
           "KC_NONUS_BSLASH KC_Z KC_X KC_V KC_B KC_N KC_COMMA KC_DOT KC_SLASH " +
               altgr + shifted20;
    QTest::newRow("spanish")
        << "西班牙(QWERTY)"
        << "KC_GRAVE KC_1 KC_2 KC_3 KC_6 KC_7 KC_8 KC_9 KC_0 KC_E KC_MINUS KC_EQUAL "
           "KC_LBRACKET KC_RBRACKET KC_SCOLON KC_QUOTE KC_NONUS_BSLASH KC_BSLASH KC_COMMA "
           "KC_DOT KC_SLASH";
    QTest::newRow("swerty")
        << "瑞典(SWERTY)"
        << "KC_GRAVE KC_2 KC_3 KC_4 KC_5 KC_6 KC_7 KC_8 KC_9 KC_0 KC_MINUS KC_EQUAL KC_E "
           "KC_O KC_P KC_LBRACKET KC_RBRACKET KC_SCOLON KC_QUOTE KC_M KC_DOT";
}

void TestKeycodeDisplay::tables_name_the_keys_of_each_language()
{
    QFETCH(QString, menu_name);
    QFETCH(QString, keys);
    // language takes a const char* and converts it back with fromUtf8, so the name is passed as
    // UTF-8 to survive the round trip.
    QCOMPARE(sorted_keys(language(menu_name.toUtf8().constData())), names(keys));
}

void TestKeycodeDisplay::given_tables_are_exact()
{
    // Legends are compared as exact strings, including the embedded newlines and runs of spaces,
    // so a change in spacing counts as a different legend.
    const KeymapOverride& de = language("德国(QWERTZ)");
    QCOMPARE(de.value("KC_2"), QStringLiteral("\"\n2"));
    QCOMPARE(de.value("KC_EQUAL"), QStringLiteral("`\n´"));
    QCOMPARE(de.value("KC_Z"), QStringLiteral("Y"));
    QCOMPARE(de.value("KC_SLASH"), QStringLiteral("_\n-"));
    const KeymapOverride& fr = language("法国(AZERTY)");
    QCOMPARE(fr.value("KC_3"), QStringLiteral("3\n\""));
    QCOMPARE(fr.value("KC_NONUS_HASH"), QStringLiteral("µ\n*"));
    const KeymapOverride& ru = language("俄罗斯(ЙЦУКЕН)");
    QCOMPARE(ru.value("KC_BSLASH"), QStringLiteral("| /\n\\"));
    QCOMPARE(ru.value("KC_SLASH"), QStringLiteral("? ,\n/ ."));
    QCOMPARE(ru.value("KC_QUOTE"), QStringLiteral("\"\n' Э"));
    // Rows given for the other tables.
    QCOMPARE(language("欧盟(QWERTY)").value("KC_AT"), QStringLiteral("@ ²"));
    QCOMPARE(language("欧盟(QWERTY)").value("KC_Q"), QStringLiteral("Q\n   æ"));
    QCOMPARE(language("西班牙(QWERTY)").value("KC_E"), QStringLiteral("E\n     €"));
    QCOMPARE(language("以色列(Standard)").value("KC_A"), QStringLiteral("A\nש"));
    QCOMPARE(language("丹麦(QWERTY)").value("KC_AT"), QStringLiteral("\""));
    QCOMPARE(language("瑞士(QWERTZ)").value("KC_DLR"), QStringLiteral("ç"));
    QCOMPARE(language("瑞士(QWERTZ)").value("KC_Z"), QStringLiteral("Y"));
    QCOMPARE(language("瑞士(QWERTZ)").value("KC_Y"), QStringLiteral("Z"));
    QCOMPARE(language("瑞士(QWERTZ)").value("KC_NONUS_HASH"), QStringLiteral("£\n$   }"));
    QCOMPARE(language("瑞士(QWERTZ)").value("KC_BSLASH"), QStringLiteral("£\n$   }"));
    // These are the six tables whose key sets in the data rows include the altgr fragment.
    for (const char* l : {"丹麦(QWERTY)", "欧盟(QWERTY)", "挪威(QWERTY)", "斯洛伐克(QWERTY)",
                          "瑞典(QWERTY)", "瑞士(QWERTZ)"}) {
        QCOMPARE(language(l).value("KC_RALT"), QStringLiteral("AltGr"));
        QCOMPARE(language(l).value("RALT(kc)"), QStringLiteral("AltGr\n(kc)"));
        QCOMPARE(language(l).value("RALT_T(kc)"), QStringLiteral("AltGr_T\n(kc)"));
    }
    // Danish and Norwegian share their keys but not their legends.
    QVERIFY(language("丹麦(QWERTY)") != language("挪威(QWERTY)"));
}

void TestKeycodeDisplay::every_table_resolves()
{
    // Returns normally only if every key name in every shipped table exists in the keycode
    // catalogue.
    check_keymaps();  // throws on a name the catalogue lacks
    try {
        // KC_A resolves, so the error message has to name the first key that does not, KC_NOPE.
        check_keymap_table({{"KC_A", "A"}, {"KC_NOPE", "?"}});
        QFAIL("an unknown name must be refused");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.message(), QStringLiteral("Misconfigured - cannot find QMK keycode KC_NOPE"));
    }
}

// The codes combine a wrapper in the high byte with a basic key in the low byte. For example,
// 0x011D is LCTL around 0x1D (KC_Z), so the key is masked with outer text LCtl and inner text
// taken from the German table. The linked flags mean the text was taken from the override and gets
// the palette's Link colour.
void TestKeycodeDisplay::display_of_one_key_data()
{
    QTest::addColumn<QString>("menu_name");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("text_linked");
    QTest::addColumn<QString>("mask_text");
    QTest::addColumn<bool>("mask_linked");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("plain") << "QWERTY" << 0x1D << false << "Z" << false << "" << false
                           << "KC_Z: Z键";
    QTest::newRow("german z") << "德国(QWERTZ)" << 0x1D << false << "Y" << true << "" << false
                              << "KC_Z: Z键";
    QTest::newRow("german ctrl+z") << "德国(QWERTZ)" << 0x011D << true << "LCtl" << false << "Y"
                                   << true << "LCTL(kc): 按下左Ctrl键并且按下(KC)键";
    QTest::newRow("german ctrl+f") << "德国(QWERTZ)" << 0x0109 << true << "LCtl" << false << "F"
                                   << false << "LCTL(kc): 按下左Ctrl键并且按下(KC)键";
    QTest::newRow("eurkey altgr+a") << "欧盟(QWERTY)" << 0x1404 << true << "AltGr" << true
                                    << "A\n   ä" << true << "RALT(kc): 按下右Alt键并且按下(KC)键";
    QTest::newRow("eurkey shifted 2")
        << "欧盟(QWERTY)" << 0x021F << true << "LSft" << false << "@ ²\n2   ª" << true
        << "LSFT(kc): 按下左Shift键并且按下(KC)键";
    // An unknown code is shown as its hex value and is not masked. The mask text still holds the
    // label of the low byte, 0x04.
    QTest::newRow("unknown code") << "德国(QWERTZ)" << 0x7E04 << false << "0x7E04" << false << "A"
                                  << false << "";
    // Even an unmasked code gets a mask text, here its own label.
    QTest::newRow("mask of unmasked")
        << "QWERTY" << 0x28 << false << "Enter" << false << "Enter" << false << "KC_ENTER: 回车键";
}

void TestKeycodeDisplay::display_of_one_key()
{
    QFETCH(QString, menu_name);
    QFETCH(int, code);
    QFETCH(bool, masked);
    QFETCH(QString, text);
    QFETCH(bool, text_linked);
    QFETCH(QString, mask_text);
    QFETCH(bool, mask_linked);
    QFETCH(QString, tooltip);
    KeycodeDisplay::set_keymap_override(*KEYMAPS.find(menu_name)->table);
    FakeKey key;
    // Starting from a non-empty colour proves that display_keycode resets the colour to nullopt
    // when the text is not linked, instead of leaving the old value.
    key.color = QColor(Qt::red);  // stale colours must be cleared
    KeycodeDisplay::display_keycode(key, code, link_palette());
    QCOMPARE(key.masked, masked);
    QCOMPARE(key.text, text);
    QCOMPARE(key.color, text_linked ? std::optional<QColor>(LINK) : std::nullopt);
    // The mask text is only compared when it is meaningful, that is, for masked keys or where the
    // data row expects one.
    if (masked || !mask_text.isEmpty())
        QCOMPARE(key.mask_text, mask_text);
    QCOMPARE(key.mask_color, mask_linked ? std::optional<QColor>(LINK) : std::nullopt);
    QCOMPARE(key.tooltip, tooltip);
}

// A layer tap for a layer the current keyboard lacks: masked, but its outer part has no
// entry and shows as a number above the inner label.
void TestKeycodeDisplay::display_of_unknown_layer_tap()
{
    // Building with 6 layers and then rebuilding with 4 checks that the rebuild drops the
    // layer-tap entries for layers 4 and 5 that the larger build had created.
    KeyboardKeycodeInfo info;
    info.layers = 6;
    Keycode::recreate_keyboard_keycodes(info);
    info.layers = 4;
    Keycode::recreate_keyboard_keycodes(info);
    FakeKey key;
    // 0x4504 is a layer tap for layer 5 on A, which is beyond the 4 layers. It stays masked and
    // shows its hex value with A beneath it. 0x4304 targets layer 3, which exists, so it gets its
    // catalogue label.
    KeycodeDisplay::display_keycode(key, 0x4504, link_palette());
    QVERIFY(key.masked);
    QCOMPARE(key.text, QStringLiteral("0x4504"));
    QCOMPARE(key.mask_text, QStringLiteral("A"));
    QVERIFY(key.tooltip.isEmpty());
    KeycodeDisplay::display_keycode(key, 0x4304, link_palette());
    QCOMPARE(key.text, QStringLiteral("LT 3"));
}

void TestKeycodeDisplay::buttons_double_ampersands_and_take_link_colour()
{
    // The four buttons cover a key whose QWERTY label contains &, & itself, a key that no table
    // overrides, and a wrapper that the Danish table relabels.
    FakeButton seven("KC_7"), amp("KC_AMPR"), a("KC_A"), altgr("RALT(kc)");
    const std::vector<KeycodeButtonItem*> buttons = {&seven, &amp, &a, &altgr};
    KeycodeDisplay::relabel_buttons(buttons, link_palette());
    // & is doubled because button text treats a single & as a shortcut marker and would hide it.
    // The unoverridden style is an empty QPushButton rule.
    QCOMPARE(seven.text, QStringLiteral("&&\n7"));
    QCOMPARE(amp.text, QStringLiteral("&&"));
    QCOMPARE(altgr.text, QStringLiteral("RAlt\n(kc)"));
    QCOMPARE(seven.style, QStringLiteral("QPushButton {}"));

    KeycodeDisplay::set_keymap_override(language("丹麦(QWERTY)"));
    KeycodeDisplay::relabel_buttons(buttons, link_palette());
    const QString linked = QStringLiteral("QPushButton { color: rgba(10, 20, 30, 200); }");
    // Under the Danish table, overridden labels take the Link colour through the style sheet,
    // while KC_A keeps its plain label and empty style.
    QCOMPARE(seven.text, QStringLiteral("/\n7   {"));
    QCOMPARE(seven.style, linked);
    QCOMPARE(amp.text, QStringLiteral("/"));
    QCOMPARE(altgr.text, QStringLiteral("AltGr\n(kc)"));
    QCOMPARE(altgr.style, linked);
    QCOMPARE(a.text, QStringLiteral("A"));
    QCOMPARE(a.style, QStringLiteral("QPushButton {}"));

    // Switching back to QWERTY must restore both the text and the empty style, not leave the
    // Danish values behind.
    KeycodeDisplay::set_keymap_override(keymap_qwerty());
    KeycodeDisplay::relabel_buttons(buttons, link_palette());
    QCOMPARE(seven.text, QStringLiteral("&&\n7"));
    QCOMPARE(seven.style, QStringLiteral("QPushButton {}"));
}

void TestKeycodeDisplay::clients_are_told_in_order()
{
    QStringList log;
    Client first(&log, "first"), second(&log, "second"), third(&log, "third");
    // Registering a client calls it once straight away, which is why the log already holds both
    // names before any switch.
    KeycodeDisplay::notify_keymap_override(&first);
    KeycodeDisplay::notify_keymap_override(&second);
    QCOMPARE(log, QStringList({"first", "second"}));

    log.clear();
    KeycodeDisplay::set_keymap_override(language("德国(QWERTZ)"));
    QCOMPARE(log, QStringList({"first", "second"}));
    // get_label reads the current override, so 0x1D (KC_Z) reads as Y under German and as Z again
    // after the switch back.
    QCOMPARE(KeycodeDisplay::get_label(0x1D), QStringLiteral("Y"));

    // A client that closes another while redrawing: the closed one is not called.
    KeycodeDisplay::notify_keymap_override(&third);
    // first removes second while the notification is running. The expected log shows that a client
    // removed mid-notification is skipped, and the clients after it are still called.
    first.extra = [&] { KeycodeDisplay::unregister_keymap_override(&second); };
    log.clear();
    KeycodeDisplay::set_keymap_override(keymap_qwerty());
    QCOMPARE(log, QStringList({"first", "third"}));
    QCOMPARE(KeycodeDisplay::get_label(0x1D), QStringLiteral("Z"));
    QVERIFY(!KeycodeDisplay::code_is_overriden(0x1D));

    KeycodeDisplay::unregister_keymap_override(&first);
    KeycodeDisplay::unregister_keymap_override(&third);
    log.clear();
    KeycodeDisplay::set_keymap_override(language("法国(AZERTY)"));
    // Once every client is unregistered, a switch calls nobody.
    QVERIFY(log.isEmpty());
}

QTEST_MAIN(TestKeycodeDisplay)
#include "test_keycode_display.moc"
