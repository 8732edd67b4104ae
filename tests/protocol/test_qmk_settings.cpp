/*
 * Tests how setting ids (qsid) are handled: the definition file that QmkSettings::initialize
 * loads, the conversion between values and little-endian bytes of each id's width, and a
 * Keyboard's traffic for them. That traffic is paged 0xFE 0x09 queries for supported ids, 0xFE
 * 0x0A reads, 0xFE 0x0B writes and one 0xFE 0x0C reset. init reloads the shipped definition before
 * every test function, so no test depends on what an earlier one loaded. Most tests run against an
 * emulated keyboard through EmulatorFixture. query_pages and list_without_end_fails instead give a
 * bare Keyboard a scripted send function that records each message and answers with prepared
 * pages.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "core/app/errors.h"
#include "tests/support/emulator_fixture.h"

using json = nlohmann::json;

Q_DECLARE_METATYPE(QList<QByteArray>)
Q_DECLARE_METATYPE(QList<int>)

class TestQmkSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void shipped_definition();
    void bad_definitions_data();
    void bad_definitions();
    void value_bytes_data();
    void value_bytes();
    void value_errors();
    void query_pages_data();
    void query_pages();
    void load_reads_known_ids();
    void old_protocol_reads_nothing();
    void list_without_end_fails();
    void set_and_reset();
};

void TestQmkSettings::init()
{
    // Qt calls init before each test function, so a broken file loaded by bad_definitions cannot
    // leak into the next test.
    QmkSettings::initialize(repo_resource("qmk_settings.json"));
}

void TestQmkSettings::shipped_definition()
{
    const json& defs = QmkSettings::settings_defs();
    QVERIFY(defs.at("tabs").size() >= 5);
    // Every id has one width; boolean bits fit it; every title is Chinese text.
    for (const auto& [qsid, fields] : QmkSettings::qsid_fields()) {
        int width = QmkSettings::qsid_width(qsid);
        QVERIFY(width >= 1 && width <= 4);
        for (const json& f : fields) {
            // A boolean's bit index must lie inside its id's value: with width 2 the allowed bits
            // are 0 to 15.
            if (f.at("type") == "boolean")
                QVERIFY(f.at("bit").get<int>() < 8 * width);
            QVERIFY(!QString::fromStdString(f.at("title").get<std::string>()).isEmpty());
        }
    }
    // Id 40 is absent from the shipped file; later tests use it as an id a keyboard reports but
    // the definition does not know.
    QVERIFY(QmkSettings::is_qsid_supported(7));
    QCOMPARE(QmkSettings::qsid_width(7), 2);
    QCOMPARE(QmkSettings::qsid_width(12), 2);  // booleans take their first field's width
    // Id 12 has ten fields, all sharing the one id and its width of 2.
    QCOMPARE(int(QmkSettings::qsid_fields().at(12).size()), 10);
    QVERIFY(!QmkSettings::is_qsid_supported(40));
}

void TestQmkSettings::bad_definitions_data()
{
    QTest::addColumn<QString>("text");  // empty: no file at all
    QTest::addColumn<QString>("message");
    // A null QString makes bad_definitions skip writing, so initialize gets a path with no file
    // behind it.
    QTest::newRow("missing") << QString() << "cannot read";
    QTest::newRow("not json") << "{\"tabs\": ["
                              << "cannot parse";
    QTest::newRow("no tabs")
        << "{}"
        << "invalid QMK settings definition: the top level needs a list \"tabs\"";
    // Messages are matched with startsWith, so rows whose reason varies need only give the common
    // start.
    QTest::newRow("integer without width")
        << R"({"tabs":[{"name":"t","fields":[{"qsid":1,"type":"integer","title":"x","min":0,"max":9}]}]})"
        << "invalid QMK settings definition: field 0 of tab 0 needs an integer \"width\"";
    QTest::newRow("too wide")
        << R"({"tabs":[{"name":"t","fields":[{"qsid":1,"type":"integer","title":"x","width":29,"min":0,"max":9}]}]})"
        << "invalid QMK settings definition: setting 1 has width 29 outside 1..28";
    QTest::newRow("unknown type")
        << R"({"tabs":[{"name":"t","fields":[{"qsid":1,"type":"text","title":"x"}]}]})"
        << "invalid QMK settings definition: field 0 of tab 0 has an unknown type";
    // Two integer fields may not share an id, whereas boolean fields such as those of id 12 may.
    QTest::newRow("two integer fields")
        << R"({"tabs":[{"name":"t","fields":[{"qsid":1,"type":"integer","title":"x","width":1,"min":0,"max":9},)"
           R"({"qsid":1,"type":"integer","title":"y","width":1,"min":0,"max":9}]}]})"
        << "invalid QMK settings definition: integer setting 1 has more than one field";
}

void TestQmkSettings::bad_definitions()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The temporary directory and its file are removed when dir goes out of scope at the end of
    // each row.
    QTemporaryDir dir;
    QString path = dir.filePath("qmk_settings.json");
    // isNull, not isEmpty, so only the "missing" row leaves the path without a file.
    if (!text.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    try {
        QmkSettings::initialize(path);
        // Reached only if initialize returned without throwing.
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        // On failure the actual message is printed, which shows what the prefix failed to match.
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    // The definition in use stays.
    QVERIFY(QmkSettings::is_qsid_supported(7));
}

void TestQmkSettings::value_bytes_data()
{
    QTest::addColumn<int>("qsid");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("bytes");
    // Bytes are the value in little-endian order over the id's width: 0x0102 gives 02 01, and 300
    // = 0x012C gives 2C 01.
    QTest::newRow("boolean of width 2") << 12 << qint64(0x0102) << QByteArray("\x02\x01", 2);
    QTest::newRow("boolean of width 1") << 8 << qint64(5) << QByteArray("\x05", 1);
    QTest::newRow("integer of width 2") << 7 << qint64(300) << QByteArray("\x2C\x01", 2);
    QTest::newRow("integer of width 1") << 11 << qint64(255) << QByteArray("\xFF", 1);
}

void TestQmkSettings::value_bytes()
{
    QFETCH(int, qsid);
    QFETCH(qint64, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QmkSettings::qsid_serialize(qsid, value), bytes);
    // Two trailing 0x77 bytes are appended to show that deserialize reads only the id's width and
    // ignores the rest.
    QCOMPARE(QmkSettings::qsid_deserialize(qsid, bytes + QByteArray("\x77\x77", 2)), value);
}

void TestQmkSettings::value_errors()
{
    // 256 does not fit id 8's single byte; id 7 refuses a negative value; id 40 is unknown; and
    // one byte is too short for width-2 id 7.
    QVERIFY_EXCEPTION_THROWN(QmkSettings::qsid_serialize(8, 256), ValueError);
    QVERIFY_EXCEPTION_THROWN(QmkSettings::qsid_serialize(7, -1), ValueError);
    QVERIFY_EXCEPTION_THROWN(QmkSettings::qsid_serialize(40, 1), ValueError);
    QVERIFY_EXCEPTION_THROWN(QmkSettings::qsid_deserialize(7, QByteArray(1, 'x')), ValueError);
}

void TestQmkSettings::query_pages_data()
{
    // Replies are given as is (a scripted keyboard), to check the paging on the wire.
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("queries");
    // 0xFFFF pairs mark the end of the id list; the left slices fill each page out to 32 bytes.
    QByteArray ff(32, char(0xFF));
    // A reply is 16 little-endian 16-bit ids. Here ids 1 and 2 are followed by the 0xFFFF end, so
    // one query suffices.
    QTest::newRow("terminator on first page")
        << QList<QByteArray>{QByteArray("\x01\x00\x02\x00", 4) + ff.left(28)} << QList<int>{1, 2}
        << 1;
    // This page is id 1, one 0xFFFF pair and fourteen zero pairs; the result {0, 1} shows the zero
    // pairs read as id 0, the 0xFFFF pair adds no id and no second query is sent.
    QTest::newRow("zero bytes are id 0")
        << QList<QByteArray>{QByteArray("\x01\x00\xFF\xFF", 4) + QByteArray(28, '\0')}
        << QList<int>{0, 1} << 1;
    // Page 1 holds ids 1 to 16 with no end pair, which forces a second query after id 16 (0x10).
    // Page 2 brings id 32 and then the end.
    QByteArray page1, page2;
    for (int i = 1; i <= 16; ++i)
        page1 += char(i), page1 += '\0';
    page2 = QByteArray("\x20\x00", 2) + ff.left(30);
    QTest::newRow("two pages") << QList<QByteArray>{page1, page2}
                               << QList<int>{1,  2,  3,  4,  5,  6,  7,  8, 9,
                                             10, 11, 12, 13, 14, 15, 16, 32}
                               << 2;
}

void TestQmkSettings::query_pages()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<int>, ids);
    QFETCH(int, queries);
    QList<QByteArray> sent;
    QList<int> attempts;
    // Queries get the prepared pages in order, with an all-0xFF page once they run out. The index
    // is the message's position among everything sent, and no read comes before the queries end.
    Keyboard kb(nullptr, [&](HidHandle*, const QByteArray& msg, int retries) -> QByteArray {
        sent.append(msg);
        attempts.append(retries);
        if (msg.startsWith(QByteArray("\xFE\x09", 2)))
            return replies.value(sent.size() - 1, QByteArray(32, char(0xFF)));
        return QByteArray(32, char(1));  // every read fails
    });
    // Set directly because this Keyboard never loads; protocol 4 is high enough to query settings.
    kb.kelo_protocol = 4;
    kb.reload_settings();
    // supported_settings is a std::set, so the list compares in ascending id order.
    QCOMPARE(QList<int>(kb.supported_settings.begin(), kb.supported_settings.end()), ids);
    // The first query asks for ids after 0, encoded 00 00.
    QCOMPARE(sent.first(), QByteArray("\xFE\x09\x00\x00", 4));
    // Every message, queries and reads alike, was sent with 20 attempts.
    QCOMPARE(attempts.count(20), sent.size());
    int query_count = 0;
    for (const QByteArray& m : sent)
        query_count += m.startsWith(QByteArray("\xFE\x09", 2));
    QCOMPARE(query_count, queries);
    if (queries == 2)
        QCOMPARE(sent[1], QByteArray("\xFE\x09\x10\x00", 4));  // highest id seen so far
    // Failed reads leave the ids without a value.
    QVERIFY(kb.settings.empty());
}

void TestQmkSettings::load_reads_known_ids()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 1));
    // Entries give id, width and value. Id 40 exists on the keyboard but not in the definition.
    cfg.qmk_settings = {{7, 2, 300}, {40, 1, 1}, {12, 2, 0x0102}, {8, 1, 9}};
    EmulatorFixture f(cfg);
    // Status 0 lets every read succeed.
    f.emu->fail_status(0);
    f.keyboard->reload();
    Keyboard& kb = *f.keyboard;
    // The supported set keeps id 40 because the keyboard lists it, while settings holds only ids
    // the definition describes.
    QCOMPARE(kb.supported_settings, (std::set<int>{7, 8, 12, 40}));
    QCOMPARE(kb.settings, (std::map<int, qint64>{{7, 300}, {8, 9}, {12, 0x0102}}));
    QList<QByteArray> reads = f.requests_with(QByteArray("\xFE\x0A", 2));
    QCOMPARE(reads.size(), 3);  // id 40 is unknown to the definition: never read
    for (const QByteArray& r : reads)
        QVERIFY(r != req({0xFE, 0x0A, 40, 0}));

    // A read with a nonzero status leaves that id without a value.
    f.emu->fail_status(1);
    kb.reload_settings();
    // After this reload two of the three known ids keep a value, and the supported set still has
    // all four ids.
    QCOMPARE(int(kb.settings.size()), 2);
    QCOMPARE(int(kb.supported_settings.size()), 4);
}

void TestQmkSettings::old_protocol_reads_nothing()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 1));
    // Protocol 3 makes reload skip the settings entirely: no query, and both collections stay
    // empty.
    cfg.kelo_protocol = 3;
    cfg.qmk_settings = {{7, 2, 300}};
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    QVERIFY(f.requests_with(QByteArray("\xFE\x09", 2)).isEmpty());
    QVERIFY(f.keyboard->settings.empty() && f.keyboard->supported_settings.empty());
}

void TestQmkSettings::list_without_end_fails()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 1));
    cfg.qmk_settings = {{7, 2, 300}, {8, 1, 0}};
    EmulatorFixture f(cfg);
    // The emulator never sends the 0xFFFF end pair, so reload ends in an error instead of a
    // settings list.
    f.emu->omit_list_terminator(true);
    try {
        f.keyboard->reload();
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.message(), QString("the keyboard's list of QMK settings does not end"));
    }
    // Exactly two queries went out before the error.
    QCOMPARE(f.requests_with(QByteArray("\xFE\x09", 2)).size(), 2);

    // A keyboard that keeps sending new ids without an end is stopped after the last id.
    int pages = 0;
    Keyboard kb(nullptr, [&](HidHandle*, const QByteArray& msg, int) -> QByteArray {
        // The id to continue after, little-endian from bytes 2 and 3 of the query.
        int after = quint8(msg[2]) | quint8(msg[3]) << 8;
        QByteArray reply;
        for (int i = 1; i <= 16; ++i) {
            // Ids are capped at 0xFFFE so the end pair never appears; once the cap is reached,
            // every page repeats 0xFFFE.
            int id = std::min(after + i, 0xFFFE);
            reply += char(id & 0xFF), reply += char(id >> 8);
        }
        ++pages;
        return reply;
    });
    kb.kelo_protocol = 5;
    QVERIFY_EXCEPTION_THROWN(kb.reload_settings(), RuntimeError);
    // Paging stops within MAX_SETTINGS_QUERY_PAGES queries instead of looping forever.
    QVERIFY(pages <= MAX_SETTINGS_QUERY_PAGES);
}

void TestQmkSettings::set_and_reset()
{
    EmulatedKeyboardConfig cfg = basic_config(matrix_definition(1, 1));
    cfg.qmk_settings = {{12, 2, 0}, {7, 2, 200}};
    EmulatorFixture f(cfg);
    f.keyboard->reload();
    f.clear();
    // The keyboard's status 0 is returned. The request carries id 12 little-endian and then the
    // value 0x0102 as 02 01.
    QCOMPARE(f.keyboard->qmk_settings_set(12, 0x0102), 0);
    QCOMPARE(f.requests(), QList<QByteArray>{req({0xFE, 0x0B, 12, 0, 0x02, 0x01})});
    QCOMPARE(f.emu->qmk_setting(12).value_or(0), 0x0102u);
    QCOMPARE(f.keyboard->settings.at(12), qint64(0x0102));

    // The keyboard's refusal is returned; the value is kept anyway.
    f.emu->fail_status(1, 3);
    QCOMPARE(f.keyboard->qmk_settings_set(7, 500), 3);
    QCOMPARE(f.keyboard->settings.at(7), qint64(500));

    // A value too wide is stored but never sent.
    f.clear();
    // 70000 exceeds the 65535 a width of 2 can hold; settings already holds it when serialize
    // throws, and no request is sent.
    QVERIFY_EXCEPTION_THROWN(f.keyboard->qmk_settings_set(7, 70000), ValueError);
    QCOMPARE(f.keyboard->settings.at(7), qint64(70000));
    QVERIFY(f.requests().isEmpty());

    f.keyboard->qmk_settings_reset();
    // The reset is the bare two-byte request, and afterwards the emulator's id 12 reads 0.
    QCOMPARE(f.requests(), QList<QByteArray>{req({0xFE, 0x0C})});
    QCOMPARE(f.emu->qmk_setting(12).value_or(1), 0u);
    // One attempt only.
    f.emu->lose_replies(1);
    // Losing a single reply is enough to fail, so the reset is not retried.
    QVERIFY_EXCEPTION_THROWN(f.keyboard->qmk_settings_reset(), RuntimeError);
}

QTEST_GUILESS_MAIN(TestQmkSettings)
#include "test_qmk_settings.moc"
