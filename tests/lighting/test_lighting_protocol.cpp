/*
 * Drives the lighting code of ProtocolGroups against an emulated keyboard through GroupsFixture,
 * checking the exact requests sent, in order, and how many attempts each one was allowed.
 * reload_persistent_rgb reads once what the board supports, steered by the definition's lighting
 * value. reload_rgb then reads the current state, and each setter writes one request carrying the
 * whole state of its group; set_qmk_rgblight_color is the exception and sends two. full_board()
 * turns on every facility with distinct byte values, so each read can be traced to its field, and
 * operations() lists the setters that set_requests_data numbers.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "tests/support/error_of.h"
#include "tests/support/groups_fixture.h"

using nlohmann::json;

namespace {

// Every facility, with a state whose bytes are easy to tell apart.
EmulatedKeyboardConfig full_board()
{
    // Twenty KeloRGB effects span two pages of fifteen, so reading the effect list takes more than
    // one request. The QMK values 0x21 to 0x26 all differ, so a read that lands in the wrong field
    // shows up.
    EmulatedKeyboardConfig c;
    c.qmk_rgblight = c.qmk_backlight = c.kelorgb = c.underglow_engine = c.indicators = true;
    for (int id = 1; id <= 20; ++id)
        c.kelorgb_effects.push_back(quint16(id));
    c.underglow_effects = {1, 2};
    c.indicator_effects = {0x0300};
    c.rgb_maximum_brightness = 180;
    c.ug_maximum_brightness = 170;
    c.logo_light = true;
    c.indicator_led_count = 9;
    EmulatedLighting& l = c.lighting;
    l.rgblight_brightness = 0x21;
    l.rgblight_effect = 0x22;
    l.rgblight_speed = 0x23;
    l.rgblight_hue = 0x24;
    l.rgblight_saturation = 0x25;
    l.backlight_brightness = 0x26;
    l.backlight_effect = 1;
    l.rgb_mode = 0x0105;
    l.rgb_speed = 0x80;
    l.rgb_hsv = {1, 2, 3};
    l.underglow_enable = 1;
    l.key_enable = 0;
    l.logo_enable = 1;
    l.indicator_override = 1;
    l.ug_mode = 6;
    l.ug_speed = 7;
    l.ug_hsv = {8, 9, 10};
    EmulatedIndicators& i = c.indicator_state;
    i.mode = {0x11, 0x12, 0x0313};
    i.hsv = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    i.all_led = {1, 0, 0};
    i.led = {2, 3, 4};
    i.key_led = {0, 1, 0};
    i.underglow_led = {0, 0, 1};
    i.logo_led = {1, 1, 1};
    return c;
}

// A null lighting leaves the key out entirely, which the loader treats differently from an unknown
// value. advanced adds the kelo block that marks RGB matrix control, underglow and indicators as
// advanced.
json definition(const char* lighting, bool advanced = true)
{
    json d = json::object();
    if (lighting)
        d["lighting"] = lighting;
    if (advanced)
        d["kelo"] = {{"rgb_matrix_control", "advanced"},
                     {"underglow_rgb_matrix", "advanced"},
                     {"rgb_indicators", "advanced"}};
    return d;
}

// Converts hex text into the request bytes the fixture records, by way of GroupsFixture::wire.
QByteArray wire(const QString& hex)
{
    return GroupsFixture::wire(hex.toLatin1().constData());
}

using Operation = std::function<void(ProtocolLighting&)>;

// The list is built once. Each lambda's position is the op number used in set_requests_data, so
// inserting an entry shifts every row after it.
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> ops = {
        [](ProtocolLighting& k) { k.set_qmk_rgblight_brightness(0x40); },
        [](ProtocolLighting& k) { k.set_qmk_rgblight_effect(3); },
        [](ProtocolLighting& k) { k.set_qmk_rgblight_effect_speed(9); },
        [](ProtocolLighting& k) { k.set_qmk_backlight_brightness(5); },
        [](ProtocolLighting& k) { k.set_qmk_backlight_effect(0); },
        [](ProtocolLighting& k) { k.set_kelorgb_color(10, 20, 30); },
        [](ProtocolLighting& k) { k.set_kelorgb_brightness(99); },
        [](ProtocolLighting& k) { k.set_kelorgb_speed(0x44); },
        [](ProtocolLighting& k) { k.set_kelorgb_mode(0x0203); },
        [](ProtocolLighting& k) { k.set_ugrgb_color(11, 12, 13); },
        [](ProtocolLighting& k) { k.set_ugrgb_brightness(50); },
        [](ProtocolLighting& k) { k.set_ugrgb_speed(2); },
        [](ProtocolLighting& k) { k.set_ugrgb_mode(0x0102); },
        [](ProtocolLighting& k) { k.set_key_rgb(1); },
        [](ProtocolLighting& k) { k.set_underglow_rgb(0); },
        [](ProtocolLighting& k) { k.set_logo_rgb(0); },
        [](ProtocolLighting& k) { k.set_indicator_override(0); },
        [](ProtocolLighting& k) { k.set_lock_mode(CAPS_LOCK, 0x0203); },
        [](ProtocolLighting& k) { k.set_lock_color(SCROLL_LOCK, 0xA, 0xB, 0xC); },
        [](ProtocolLighting& k) { k.set_lock_brightness(NUM_LOCK, 0x77); },
        [](ProtocolLighting& k) { k.set_lock_led(CAPS_LOCK, &LockIndicator::key_led, 0); },
        [](ProtocolLighting& k) { k.set_lock_led(SCROLL_LOCK, &LockIndicator::led, 7); },
        [](ProtocolLighting& k) { k.set_lock_led(NUM_LOCK, &LockIndicator::logo_led, 0); },
        [](ProtocolLighting& k) { k.save_rgb(); },
        [](ProtocolLighting& k) { k.save_rgb_indicators(); },
    };
    return ops;
}

}  // namespace

class TestLightingProtocol : public QObject {
    Q_OBJECT

private slots:
    void lighting_kinds_data();
    void lighting_kinds();
    void persistent_reads();
    void unsupported_version();
    void effect_list_without_end_fails();
    void current_values();
    void switches_without_kelorgb();
    void without_logo_light();
    void set_requests_data();
    void set_requests();
    void rgblight_color_is_two_requests();
};

void TestLightingProtocol::lighting_kinds_data()
{
    QTest::addColumn<QString>("lighting");
    QTest::addColumn<bool>("rgblight");
    QTest::addColumn<bool>("backlight");
    QTest::addColumn<bool>("kelorgb");

    // Each row gives the flags expected after a reload that began with both QMK flags on. An
    // unknown value turns all three off, while a missing lighting key leaves the QMK flags as they
    // were.
    QTest::newRow("rgblight") << "qmk_rgblight" << true << false << false;
    QTest::newRow("backlight") << "qmk_backlight" << false << true << false;
    QTest::newRow("both") << "qmk_backlight_rgblight" << true << true << false;
    QTest::newRow("kelorgb") << "kelorgb" << false << false << true;
    QTest::newRow("other value clears") << "disco" << false << false << false;
    QTest::newRow("missing keeps") << "" << true << true << false;
}

void TestLightingProtocol::lighting_kinds()
{
    QFETCH(QString, lighting);
    QFETCH(bool, rgblight);
    QFETCH(bool, backlight);
    QFETCH(bool, kelorgb);

    GroupsFixture f(full_board());
    // Both flags are switched on first so that the missing row can show they survive the reload.
    f.groups.lighting_qmk_rgblight = f.groups.lighting_qmk_backlight = true;
    const std::string value = lighting.toStdString();
    // An empty row stands for a definition with no lighting key. value is a named string so the
    // c_str pointer stays valid for the whole call.
    f.groups.reload_persistent_rgb(definition(lighting.isEmpty() ? nullptr : value.c_str(), false));
    QCOMPARE(f.groups.lighting_qmk_rgblight, rgblight);
    QCOMPARE(f.groups.lighting_qmk_backlight, backlight);
    QCOMPARE(f.groups.lighting_kelorgb, kelorgb);
    // Only KeloRGB has something to read once.
    QCOMPARE(f.take_requests().isEmpty(), !kelorgb);
}

void TestLightingProtocol::persistent_reads()
{
    GroupsFixture f(full_board());
    f.groups.reload_persistent_rgb(definition("kelorgb"));
    ProtocolGroups& k = f.groups;
    QCOMPARE(k.rgb_version, 1);
    QCOMPARE(k.rgb_maximum_brightness, 180);
    QVERIFY(k.logo_rgb);
    // Effect 0 is expected in every supported set, even though the board lists only ids 1 to 20.
    std::set<int> effects = {0};
    for (int id = 1; id <= 20; ++id)
        effects.insert(id);
    QCOMPARE(k.rgb_supported_effects, effects);
    QCOMPARE(k.ug_rgb_maximum_brightness, 170);
    QCOMPARE(k.ug_rgb_supported_effects, (std::set<int>{0, 1, 2}));
    QCOMPARE(k.ind_supported_effects, (std::set<int>{0, 0x0300}));
    QCOMPARE(k.lock_indicators[NUM_LOCK].all_led, 1);
    QCOMPARE(k.lock_indicators[SCROLL_LOCK].led, 4);
    QCOMPARE(k.indicator_led_num, 9);
    QCOMPARE(k.lock_indicators[CAPS_LOCK].key_led, 1);
    QCOMPARE(k.lock_indicators[SCROLL_LOCK].underglow_led, 1);
    QCOMPARE(k.lock_indicators[NUM_LOCK].logo_led + k.lock_indicators[CAPS_LOCK].logo_led +
                 k.lock_indicators[SCROLL_LOCK].logo_led,
             3);
    // Effects come in pages of fifteen: the second page starts after id 15.
    QCOMPARE(f.take_requests(),
             (QList<QByteArray>{wire("0840"), wire("08420000"), wire("08420f00"), wire("0845"),
                                wire("08470000"), wire("0848"), wire("084a0000")}));
    // A reload starts the sets afresh.
    k.rgb_supported_effects.insert(999);
    // The set is rebuilt on reload, so the 999 inserted just above is gone afterwards.
    k.reload_persistent_rgb(definition("kelorgb"));
    QCOMPARE(k.rgb_supported_effects, effects);
}

void TestLightingProtocol::unsupported_version()
{
    EmulatedKeyboardConfig c = full_board();
    c.kelorgb_version = 2;
    GroupsFixture f(c);
    // Only the version read goes out: loading stops with this message before any effect list is
    // requested.
    QCOMPARE(error_of([&] { f.groups.reload_persistent_rgb(definition("kelorgb")); }),
             QString("Unsupported KeloRGB protocol (2), update your Kelo version to latest"));
    QCOMPARE(f.take_requests().size(), 1);
}

void TestLightingProtocol::effect_list_without_end_fails()
{
    GroupsFixture f(full_board());
    f.keyboard->omit_list_terminator(true);
    const QString error = error_of([&] { f.groups.reload_persistent_rgb(definition("kelorgb")); });
    QVERIFY2(error.contains("does not end"), qPrintable(error));
    // Two full pages, then a page that does not move on.
    QCOMPARE(f.take_requests().size(), 1 + 3);
}

void TestLightingProtocol::current_values()
{
    GroupsFixture f(full_board());
    ProtocolGroups& k = f.groups;
    k.lighting_qmk_rgblight = k.lighting_qmk_backlight = true;
    k.reload_persistent_rgb(definition("kelorgb"));
    // Loading a kelorgb definition clears the QMK flags, as the kelorgb row of lighting_kinds
    // shows. They are turned back on here so reload_rgb also reads the rgblight and backlight
    // state.
    k.lighting_qmk_rgblight = k.lighting_qmk_backlight = true;
    f.take_requests();
    k.reload_rgb();
    // QMK rgblight state lands in the underglow_* fields: brightness 0x21, effect 0x22, speed
    // 0x23, and hue with saturation together as underglow_color.
    QCOMPARE(k.underglow_brightness, 0x21);
    QCOMPARE(k.underglow_effect, 0x22);
    QCOMPARE(k.underglow_effect_speed, 0x23);
    QCOMPARE(k.underglow_color, (std::array<int, 2>{0x24, 0x25}));
    QCOMPARE(k.backlight_brightness, 0x26);
    QCOMPARE(k.backlight_effect, 1);
    QCOMPARE(k.rgb_mode, 0x0105);
    QCOMPARE(k.rgb_speed, 0x80);
    QCOMPARE(k.rgb_hsv, (Hsv{1, 2, 3}));
    QCOMPARE(k.underglow_rgb_enable, 1);
    QCOMPARE(k.key_rgb_enable, 0);
    QCOMPARE(k.logo_rgb_enable, 1);
    QCOMPARE(k.indicator_override, 1);
    QCOMPARE(k.ug_rgb_mode, 6);
    QCOMPARE(k.ug_rgb_speed, 7);
    QCOMPARE(k.ug_rgb_hsv, (Hsv{8, 9, 10}));
    QCOMPARE(k.lock_indicators[SCROLL_LOCK].mode, 0x0313);
    QCOMPARE(k.lock_indicators[CAPS_LOCK].hsv, (Hsv{4, 5, 6}));
    QCOMPARE(f.take_requests(), (QList<QByteArray>{wire("0880"), wire("0881"), wire("0882"),
                                                   wire("0883"), wire("0809"), wire("080a"),
                                                   wire("0841"), wire("0846"), wire("0849")}));
}

void TestLightingProtocol::switches_without_kelorgb()
{
    GroupsFixture f(full_board());
    json d = definition("qmk_rgblight", false);
    d["kelo"] = {{"rgb_matrix_control", "advanced"}};
    f.groups.reload_persistent_rgb(d);
    f.groups.reload_rgb();
    // Without KeloRGB the switches come out as 1, 1, 0, 0 although the emulator holds 1, 0, 1, 1.
    // No request reads them; only the four rgblight reads are sent.
    QCOMPARE(f.groups.underglow_rgb_enable, 1);
    QCOMPARE(f.groups.key_rgb_enable, 1);
    QCOMPARE(f.groups.logo_rgb_enable, 0);
    QCOMPARE(f.groups.indicator_override, 0);
    QCOMPARE(f.take_requests(),
             (QList<QByteArray>{wire("0880"), wire("0881"), wire("0882"), wire("0883")}));
}

void TestLightingProtocol::without_logo_light()
{
    EmulatedKeyboardConfig c = full_board();
    c.logo_light = false;
    GroupsFixture f(c);
    f.groups.reload_persistent_rgb(definition("kelorgb"));
    QVERIFY(!f.groups.logo_rgb);
    // The logo flags are not read, and the logo switch reads as off on every reload.
    QCOMPARE(f.groups.lock_indicators[NUM_LOCK].logo_led +
                 f.groups.lock_indicators[CAPS_LOCK].logo_led +
                 f.groups.lock_indicators[SCROLL_LOCK].logo_led,
             0);
    f.groups.reload_rgb();
    QCOMPARE(f.groups.logo_rgb_enable, 0);
    f.groups.logo_rgb_enable = 1;
    f.groups.reload_rgb();
    QCOMPARE(f.groups.logo_rgb_enable, 0);
}

void TestLightingProtocol::set_requests_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("hex");
    // The rgblight writes and both saves are allowed 20 attempts; every other write is tried once.
    QTest::addColumn<int>("attempts");

    // State after loading: mode 0x0105, speed 0x80, hsv 1 2 3; switches ug 1, key 0,
    // logo 1, override 1; underglow engine 6, 7, 8 9 10; locks as in full_board().
    QTest::newRow("rgblight brightness") << 0 << "078040" << 20;
    QTest::newRow("rgblight effect") << 1 << "078103" << 20;
    QTest::newRow("rgblight speed") << 2 << "078209" << 20;
    QTest::newRow("backlight brightness") << 3 << "070905" << 1;
    QTest::newRow("backlight effect") << 4 << "070a00" << 1;
    QTest::newRow("kelorgb color") << 5 << "07410501800a141e" << 1;
    // The whole KeloRGB state goes out each time: 07 41, then mode 0x0105 little-endian as 05 01,
    // speed 80, hue 01, saturation 02, and the new brightness 99 as 63.
    QTest::newRow("kelorgb brightness keeps hue") << 6 << "0741050180010263" << 1;
    QTest::newRow("kelorgb speed") << 7 << "0741050144010203" << 1;
    QTest::newRow("kelorgb mode") << 8 << "0741030280010203" << 1;
    QTest::newRow("underglow color") << 9 << "074406000 70b0c0d" << 1;
    QTest::newRow("underglow brightness") << 10 << "0744060007080932" << 1;
    QTest::newRow("underglow speed") << 11 << "0744060002080 90a" << 1;
    QTest::newRow("underglow mode") << 12 << "07440201070 8090a" << 1;
    // Switch bytes run underglow, key, logo, override. Starting from 1 0 1 1, turning the key
    // light on gives 01 01 01 01.
    QTest::newRow("key switch") << 13 << "074301010101" << 1;
    QTest::newRow("underglow switch") << 14 << "074300000101" << 1;
    QTest::newRow("logo switch") << 15 << "074301000001" << 1;
    QTest::newRow("indicator override") << 16 << "074301000100" << 1;
    // Lock rows list the locks in NUM, CAPS, SCROLL order: first the modes as little-endian words
    // 11 00, 12 00, 13 03, then three HSV triples. Setting the CAPS mode to 0x0203 therefore
    // replaces the second word with 03 02.
    QTest::newRow("caps lock mode") << 17 << "0745110003021303010203040506070809" << 1;
    QTest::newRow("scroll lock color") << 18 << "074511001200130301020304050 60a0b0c" << 1;
    QTest::newRow("num lock brightness") << 19 << "0745110012001303010277040506070809" << 1;
    // LED flag rows send all_led, led, key_led, underglow_led and logo_led, three bytes each.
    // Clearing CAPS key_led turns 00 01 00 into 00 00 00.
    QTest::newRow("caps lock key light") << 20 << "0746010000020304000000000001010101" << 1;
    QTest::newRow("scroll lock single LED") << 21 << "0746010000020307000100000001010101" << 1;
    QTest::newRow("num lock logo light") << 22 << "0746010000020304000100000001000101" << 1;
    QTest::newRow("save") << 23 << "09" << 20;
    QTest::newRow("save indicators") << 24 << "090b" << 20;
}

void TestLightingProtocol::set_requests()
{
    QFETCH(int, op);
    QFETCH(QString, hex);
    QFETCH(int, attempts);

    // Spaces inside the hex text are removed before conversion.
    const QByteArray expected = wire(QString(hex).remove(' '));
    GroupsFixture f(full_board());
    f.groups.reload_persistent_rgb(definition("kelorgb"));
    // As in current_values, the QMK flags are turned back on after loading, so that rgblight and
    // backlight state is read as well.
    f.groups.lighting_qmk_rgblight = f.groups.lighting_qmk_backlight = true;
    f.groups.reload_rgb();
    // Drains the loading traffic, so only the operation's own request and attempt count are
    // compared.
    f.take_requests();
    f.take_attempts();
    operations()[size_t(op)](f.groups);
    QCOMPARE(f.take_requests(), QList<QByteArray>{expected});
    QCOMPARE(f.take_attempts(), QList<int>{attempts});
}

void TestLightingProtocol::rgblight_color_is_two_requests()
{
    GroupsFixture f(full_board());
    f.groups.reload_persistent_rgb(definition("qmk_rgblight"));
    f.groups.reload_rgb();
    f.take_requests();
    f.take_attempts();
    f.groups.set_qmk_rgblight_color(10, 20, 30);
    // Brightness goes first as 1e (30), then hue and saturation as 0a 14. The first request is
    // allowed 20 attempts and the second one.
    QCOMPARE(f.take_requests(), (QList<QByteArray>{wire("07801e"), wire("07830a14")}));
    // Only the brightness is mirrored into the stored state; underglow_color keeps the values read
    // during loading.
    QCOMPARE(f.groups.underglow_brightness, 30);
    QCOMPARE(f.groups.underglow_color, (std::array<int, 2>{0x24, 0x25}));
    QCOMPARE(f.keyboard->lighting().rgblight_hue, quint8(10));
    QCOMPARE(f.keyboard->lighting().rgblight_brightness, quint8(30));
    QCOMPARE(f.take_attempts(), (QList<int>{20, 1}));
    // A lost reply to a single-attempt request is an error; the stored value stays.
    f.keyboard->lose_replies(1);
    QVERIFY(!error_of([&] { f.groups.set_key_rgb(0); }).isEmpty());
    QCOMPARE(f.groups.key_rgb_enable, 0);
}

// Runs without a GUI application, since nothing in this protocol test builds widgets.
QTEST_GUILESS_MAIN(TestLightingProtocol)
#include "test_lighting_protocol.moc"
