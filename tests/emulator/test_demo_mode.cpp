/*
 * Checks the built-in demo keyboard and the environment-variable entry point that installs
 * emulated keyboards. The demo definition is validated both as JSON (matrix size, lighting, key
 * positions) and through EmulatorFixture by sending raw requests. The unlock and switch-matrix
 * tests rely on the demo board advancing its own state on each poll, with no keys held by the
 * test. environment_values drives add_emulators with the "demo" keyword and colon-separated
 * definition files in a temporary directory, counting keyboards and messages. The last test
 * installs a global backend from the variable and then clears both again.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "core/hid/hid_send.h"
#include "emulator/demo_keyboard.h"
#include "emulator/demo_mode.h"
#include "tests/support/emulator_fixture.h"

class TestDemoMode : public QObject {
    Q_OBJECT

private slots:
    void demo_board_definition();
    void demo_unlock_counts_down_by_itself();
    void demo_matrix_walks_over_the_keys();
    void environment_values_data();
    void environment_values();
    void without_the_variable_nothing_is_installed();
};

void TestDemoMode::demo_board_definition()
{
    EmulatedKeyboardConfig c = demo_keyboard_config();
    const nlohmann::json& d = c.definition;
    QCOMPARE(d["matrix"]["rows"].get<int>(), 6);
    QCOMPARE(d["matrix"]["cols"].get<int>(), 16);
    QCOMPARE(d["lighting"].get<std::string>(), std::string("kelorgb"));
    QVERIFY(d["kelo"]["kabu"].get<bool>());
    QCOMPARE(d["layouts"]["labels"].size(), size_t(4));

    EmulatorFixture f(c);
    QCOMPARE(f.emu->encoder_count(), 1);
    QCOMPARE(f.emu->keycode(0, 0, 0), quint16(0x29));
    QCOMPARE(f.emu->encoder_keycode(0, 0, 1), quint16(0xA9));  // volume up: clockwise
    // Macro 1 carries a delay of 100 ms in its stored form.
    QVERIFY(f.emu->macro_buffer().contains(QByteArray::fromHex("01046501")));
    // Every key of the layout names a position inside the matrix, and there are
    // about eighty of them without the layout alternatives.
    int keys = 0;
    for (const auto& row : d["layouts"]["keymap"]) {
        for (const auto& item : row) {
            if (!item.is_string())
                continue;
            // Each layout item is newline-separated fields: field 0 is "row,col"; an item is
            // skipped as an alternative when field 3 is set and does not end in ",0", and as an
            // encoder when field 9 is "e", so only plain keys reach the count of 84.
            QStringList lines = QString::fromStdString(item.get<std::string>()).split('\n');
            QStringList rc = lines[0].split(',');
            QCOMPARE(rc.size(), 2);
            QVERIFY(rc[0].toInt() < 6 && rc[1].toInt() < 16);
            bool alternative = lines.size() > 3 && !lines[3].isEmpty() && !lines[3].endsWith(",0");
            bool encoder = lines.size() > 9 && lines[9] == "e";
            if (!alternative && !encoder)
                ++keys;
        }
    }
    QCOMPARE(keys, 84);
}

void TestDemoMode::demo_unlock_counts_down_by_itself()
{
    EmulatorFixture f(demo_keyboard_config());
    // 0xFE 0x06 starts the unlock, and each 0xFE 0x07 poll reports byte 0 as 1 once unlocked; no
    // keys are pressed here, so the countdown must run on the demo board by itself.
    f.send({0xFE, 0x06});
    int polls = 0;
    while (f.send({0xFE, 0x07}).at(0) != char(1) && polls < 1000)
        ++polls;
    // The poll that finally answers 1 ends the loop without being counted, hence polls + 1; the
    // 1000 bound stops a board that never unlocks from hanging the test.
    QCOMPARE(polls + 1, 20);  // one step per poll from the starting counter
    QVERIFY(f.emu->unlocked());
}

void TestDemoMode::demo_matrix_walks_over_the_keys()
{
    EmulatedKeyboardConfig c = demo_keyboard_config();
    c.start_unlocked = true;
    EmulatorFixture f(c);
    // 25 polls per key: the first key is (0,0), the next (0,1).
    QByteArray first = f.send({0x02, 0x03});
    QCOMPARE(first.mid(2, 2), QByteArray::fromHex("0001"));
    QCOMPARE(first.mid(4), QByteArray(28, '\0'));
    // Twenty-four more polls complete the first key's 25, so the next poll shows 0x0002, column 1.
    for (int i = 0; i < 24; ++i)
        f.send({0x02, 0x03});
    QCOMPARE(f.send({0x02, 0x03}).mid(2, 2), QByteArray::fromHex("0002"));
}

void TestDemoMode::environment_values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("keyboards");
    QTest::addColumn<int>("errors");
    QTest::newRow("demo") << "demo" << 1 << 0;
    QTest::newRow("definition file") << "@good" << 1 << 0;
    // A broken definition gives one message but does not stop the good file from loading.
    QTest::newRow("two, one broken") << "@good:@broken" << 1 << 1;
    QTest::newRow("not JSON") << "@garbage" << 0 << 1;
    QTest::newRow("missing file") << "@missing" << 0 << 1;
    QTest::newRow("demo and a definition") << "demo:@good" << 2 << 0;
}

void TestDemoMode::environment_values()
{
    QFETCH(QString, value);
    QFETCH(int, keyboards);
    QFETCH(int, errors);
    QTemporaryDir dir;
    auto write = [&dir](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("good.json", R"({"name": "Pad", "matrix": {"rows": 2, "cols": 3},
                           "layouts": {"keymap": [["0,0", "0,1", "0,2"], ["1,0", "1,1", "1,2"]]}})");
    write("broken.json", R"({"name": "No matrix", "layouts": {"keymap": []}})");
    write("garbage.json", "{\"matrix\": ");
    // Placeholders become paths in the temporary directory, so every expected message can be
    // matched on that directory's path.
    value.replace("@good", dir.filePath("good.json"))
        .replace("@broken", dir.filePath("broken.json"))
        .replace("@garbage", dir.filePath("garbage.json"))
        .replace("@missing", dir.filePath("missing.json"));

    EmulatorBackend backend;
    QStringList messages;
    QCOMPARE(add_emulators(backend, value, &messages), keyboards);
    QCOMPARE(backend.keyboards().size(), keyboards);
    QCOMPARE(messages.size(), errors);
    for (const QString& m : messages)
        QVERIFY2(m.startsWith("KELO_EMULATOR: keyboard definition " + dir.path()), qPrintable(m));

    // A designer's keyboard answers with its own definition and a stable id.
    for (EmulatedKeyboard* k : backend.keyboards()) {
        if (k->config().definition.value("name", "") != "Pad")
            continue;
        QCOMPARE(k->rows(), 2);
        // The expected keycodes count up from 0x04 in key order: (1,2) is the sixth key of the
        // file's keymap, index 5.
        QCOMPARE(k->keycode(0, 1, 2), quint16(0x04 + 5));
        // A second, separate load of the same file must give the same keyboard_id, so the id does
        // not change between runs.
        EmulatorBackend again;
        add_emulators(again, dir.filePath("good.json"), nullptr);
        QCOMPARE(again.keyboards()[0]->config().keyboard_id, k->config().keyboard_id);
    }
}

void TestDemoMode::without_the_variable_nothing_is_installed()
{
    // With the variable unset no backend is installed and null comes back.
    qunsetenv(KELO_EMULATOR_ENV);
    QVERIFY(!install_emulators_from_env());
    qputenv(KELO_EMULATOR_ENV, "demo");
    EmulatorBackend* installed = install_emulators_from_env();
    QVERIFY(installed);
    QCOMPARE(installed->keyboards().size(), 1);
    int emulated = 0;
    // Enumeration goes through the global backend, which now carries the installed emulator; its
    // devices have paths starting with "emulator/".
    for (const HidDeviceInfo& d : hid_backend().enumerate())
        emulated += d.path.startsWith("emulator/");
    QCOMPARE(emulated, 2);  // the demo board's two interfaces, beside any real device
    // Clears the global backend and the variable so later tests see neither.
    set_hid_backend(nullptr);
    qunsetenv(KELO_EMULATOR_ENV);
}

QTEST_GUILESS_MAIN(TestDemoMode)
#include "test_demo_mode.moc"
