/*
 * Feeds JSON in KLE serial form to Serial::deserialize and checks the keys it returns. The tests
 * cover positions and rotation clusters, where each legend text lands under each alignment, sizes
 * and colours per text, and which properties carry over from key to key or reset after one.
 * Malformed input must raise a ValueError whose message is compared in full. Each case parses its
 * own JSON, so the tests share no state.
 */
#include <QtTest>

#include "core/app/errors.h"
#include "core/kle/kle_serial.h"

using json = nlohmann::json;

class TestKleSerial : public QObject {
    Q_OBJECT

private slots:
    void positions_data();
    void positions();
    void errors_data();
    void errors();
    void iso_enter_second_rectangle();
    void legend_alignment();
    void text_sizes_by_text_index();
    void dropped_legend_index();
    void defaults_and_carried_properties();
    void text_colours();
};

Q_DECLARE_METATYPE(json)

void TestKleSerial::positions_data()
{
    // Each row gives a KLE array and the expected geometry of every key, in order.
    QTest::addColumn<QString>("kle");
    // Each expected key: x, y, width, height, rotation angle, rotation x, rotation y.
    QTest::addColumn<QList<QList<double>>>("expected");

    // Keys advance x by their width within a row, and each new row starts at x 0, one unit lower.
    QTest::newRow("rows") << R"([["a","b"],["c"]])"
                          << QList<QList<double>>{{0, 0, 1, 1, 0, 0, 0},
                                                  {1, 0, 1, 1, 0, 0, 0},
                                                  {0, 1, 1, 1, 0, 0, 0}};
    // w sets the width of the next key only, so b starts at x 2 and is 1 wide.
    QTest::newRow("width applies to one key")
        << R"([[{"w":2},"a","b"]])"
        << QList<QList<double>>{{0, 0, 2, 1, 0, 0, 0}, {2, 0, 1, 1, 0, 0, 0}};
    // The cluster origin rx, ry is where the row starts, and the second row starts at ry + 1 = 3
    // with the same rotation.
    QTest::newRow("rotation cluster")
        << R"([[{"r":15,"rx":1,"ry":2},"a"],["b"]])"
        << QList<QList<double>>{{1, 2, 1, 1, 15, 1, 2}, {1, 3, 1, 1, 15, 1, 2}};
    // The x and y offsets apply after the origin: 3 + 0.5 = 3.5 and 1 - 1 = 0.
    QTest::newRow("offset after cluster origin") << R"([[{"rx":3,"ry":1,"x":0.5,"y":-1},"a"]])"
                                                 << QList<QList<double>>{{3.5, 0, 1, 1, 0, 3, 1}};
    // Setting only rx starts the row again at the stored ry of 4, not at 5.
    QTest::newRow("cluster keeps last ry")
        << R"([[{"ry":4},"a"],[{"rx":2},"b"]])"
        << QList<QList<double>>{{0, 4, 1, 1, 0, 0, 4}, {2, 4, 1, 1, 0, 2, 4}};
    // A leading object is taken as metadata and produces no key.
    QTest::newRow("metadata first is ignored")
        << R"([{"name":"x"},["a"]])" << QList<QList<double>>{{0, 0, 1, 1, 0, 0, 0}};
    // Numbers and null among the keys, and a number in place of a row, are skipped.
    QTest::newRow("other elements ignored")
        << R"([["a", 5, null, "b"], 7])"
        << QList<QList<double>>{{0, 0, 1, 1, 0, 0, 0}, {1, 0, 1, 1, 0, 0, 0}};
}

void TestKleSerial::positions()
{
    QFETCH(QString, kle);
    QFETCH(QList<QList<double>>, expected);
    KleKeyboard kb = Serial::deserialize(json::parse(kle.toStdString()));
    QCOMPARE(kb.keys.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const Key& k = kb.keys[i];
        QList<double> got{k.x,          k.y,         k.width, k.height, k.rotation_angle,
                          k.rotation_x, k.rotation_y};
        QCOMPARE(got, expected[i]);
    }
}

void TestKleSerial::errors_data()
{
    QTest::addColumn<QString>("kle");
    QTest::addColumn<QString>("message");
    // r and rx are accepted only on the first element of a row; a property object counts as an
    // element, so rx after {"w":1} fails too.
    QTest::newRow("rotation not first")
        << R"([["a",{"r":15},"b"]])"
        << R"(Error: rotation can only be specified on the first key in a row {"r":15})";
    QTest::newRow("rx not first")
        << R"([[{"w":1},{"rx":1}]])"
        << R"(Error: rotation can only be specified on the first key in a row {"rx":1})";
    QTest::newRow("metadata later")
        << R"([["a"],{"name":"x"}])"
        << R"(Error: keyboard metadata must the be first element {"name":"x"})";
    QTest::newRow("not a list") << R"({"a":1})"
                                << "Error: the keyboard layout must be a list of rows";
    // A width given as a string is refused rather than converted.
    QTest::newRow("width not a number") << R"([[{"w":"2"},"a"]])"
                                        << R"(Error: property "w" must be a number: {"w":"2"})";
    QTest::newRow("alignment out of range")
        << R"([[{"a":9},"a"]])"
        << R"(Error: label alignment must be an integer between 0 and 7: {"a":9})";
    QTest::newRow("colour not a text") << R"([[{"c":1},"a"]])"
                                       << R"(Error: property "c" must be a text: {"c":1})";
}

void TestKleSerial::errors()
{
    QFETCH(QString, kle);
    QFETCH(QString, message);
    try {
        Serial::deserialize(json::parse(kle.toStdString()));
        QFAIL("no error raised");
    } catch (const ValueError& e) {
        // The whole message is compared, including the offending JSON appended to it.
        QCOMPARE(e.message(), message);
    }
}

void TestKleSerial::iso_enter_second_rectangle()
{
    auto kb = Serial::deserialize(
        json::parse(R"([[{"x":0.25,"w":1.25,"h":2,"x2":-0.25,"w2":1.5,"h2":1},"enter","next"]])"));
    QCOMPARE(kb.keys.size(), 2);
    const Key& enter = kb.keys[0];
    QCOMPARE(enter.x, 0.25);
    QCOMPARE(enter.width, 1.25);
    QCOMPARE(enter.height, 2.0);
    QCOMPARE(enter.x2, -0.25);
    QCOMPARE(enter.width2, 1.5);
    QCOMPARE(enter.height2, 1.0);
    const Key& next = kb.keys[1];
    // next starts at 0.25 + 1.25 = 1.5; its x2 goes back to 0, and its second size follows its own
    // width and height.
    QCOMPARE(next.x, 1.5);
    QCOMPARE(next.x2, 0.0);
    QCOMPARE(next.width2, next.width);
    QCOMPARE(next.height2, next.height);
}

void TestKleSerial::legend_alignment()
{
    // Texts 0, 3 and 9 of a legend land at positions 0, 8 and 4 under the starting alignment.
    auto kb = Serial::deserialize(json::parse(R"([["0,1\n\n\n0,1\n\n\n\n\n\ne"]])"));
    const Key& k = kb.keys[0];
    QCOMPARE(k.label(0), QString("0,1"));
    QCOMPARE(k.label(8), QString("0,1"));
    QCOMPARE(k.label(4), QString("e"));
    // The empty texts between the filled ones take no position, so exactly three are set.
    int present = 0;
    for (const auto& l : k.labels)
        present += l.has_value();
    QCOMPARE(present, 3);

    // Alignment 7 sends text 0 to the centre position 4 and drops text 1.
    kb = Serial::deserialize(json::parse(R"([[{"a":7},"A\nB"]])"));
    QCOMPARE(kb.keys[0].label(4), QString("A"));
    for (int i = 0; i < KLE_LABEL_COUNT; ++i)
        QVERIFY(i == 4 || !kb.keys[0].labels[i]);
}

void TestKleSerial::text_sizes_by_text_index()
{
    // f gives the default size 4, and f2 gives text 1 the size 5, while text 0 keeps the default.
    auto kb = Serial::deserialize(json::parse(R"([[{"f":4,"f2":5},"a\nb"]])"));
    const Key& k = kb.keys[0];
    QCOMPARE(k.default_.textSize, 4.0);
    // Text 0 (position 0) has no size of its own; text 1 (position 6) has 5.
    QVERIFY(!k.textSize[0]);
    QCOMPARE(k.textSize[6].value_or(-1), 5.0);
    // Sizes at positions without a legend are dropped.
    QVERIFY(!k.textSize[2]);

    // A size equal to the default is dropped; "fa" is kept for following keys.
    kb = Serial::deserialize(json::parse(R"([[{"fa":[3,7]},"a\nb","c\nd"]])"));
    QVERIFY(!kb.keys[0].textSize[0]);
    QCOMPARE(kb.keys[0].textSize[6].value_or(-1), 7.0);
    // The second key still gets 7 for text 1 because fa carries over.
    QCOMPARE(kb.keys[1].textSize[6].value_or(-1), 7.0);
}

void TestKleSerial::dropped_legend_index()
{
    // Under alignment 5, text index 2 maps to -1 and appears nowhere.
    auto kb = Serial::deserialize(json::parse(R"([[{"a":5},"x\ny\nhidden"]])"));
    for (const auto& l : kb.keys[0].labels)
        QVERIFY(!l || *l != "hidden");
    QCOMPARE(kb.keys[0].label(1), QString("x"));
    QCOMPARE(kb.keys[0].label(7), QString("y"));
}

void TestKleSerial::defaults_and_carried_properties()
{
    // A default-constructed Key shows the starting values that deserialize builds on.
    Key def;
    QCOMPARE(def.color, QString("#cccccc"));
    QCOMPARE(def.default_.textColor, QString("#000000"));
    QCOMPARE(def.default_.textSize, 3.0);
    QCOMPARE(def.width2, 1.0);
    QVERIFY(def.textSize.empty());

    auto kb = Serial::deserialize(json::parse(
        R"([[{"c":"#ff0000","p":"DCS","g":true,"d":true,"n":true,"l":true,"sm":"cherry"},"a","b"],[{"g":false},"c"]])"));
    QCOMPARE(kb.keys.size(), 3);
    QVERIFY(kb.keys[0].decal && kb.keys[0].nub && kb.keys[0].stepped);
    // Per-key flags reset after a key, the rest carries on (also across rows).
    QVERIFY(!kb.keys[1].decal && !kb.keys[1].nub && !kb.keys[1].stepped);
    QCOMPARE(kb.keys[2].color, QString("#ff0000"));
    QCOMPARE(kb.keys[2].profile, QString("DCS"));
    QCOMPARE(kb.keys[2].sm, QString("cherry"));
    QVERIFY(kb.keys[2].ghost);  // false never clears the ghost flag
}

void TestKleSerial::text_colours()
{
    // t lists colours per text, separated by newlines, and its first entry becomes the key's
    // default text colour.
    auto kb = Serial::deserialize(json::parse(R"([[{"t":"#111111\n#222222"},"a\nb\nc"]])"));
    const Key& k = kb.keys[0];
    QCOMPARE(k.default_.textColor, QString("#111111"));
    QVERIFY(!k.textColor[0]);  // equal to the default colour
    QCOMPARE(k.textColor[6].value_or(""), QString("#222222"));
    // Position 2 holds no legend, so no colour is kept there.
    QVERIFY(!k.textColor[2]);
}

QTEST_GUILESS_MAIN(TestKleSerial)
#include "test_kle_serial.moc"
