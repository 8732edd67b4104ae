// The transport and device recognition, against a scripted HID backend.
#include <QtTest>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"
#include "core/hid/hid_send.h"
#include "tests/support/error_of.h"

// Declared before the first test data table uses it.
Q_DECLARE_METATYPE(QList<HidDeviceInfo>)

namespace {

// One scripted reply per write: a QByteArray to answer, an empty one for a time-out.
struct Script {
    QList<QByteArray> writes;
    QList<QByteArray> replies;
    // Any value other than -2 is returned as is, so a short count or -1 can be simulated.
    int write_result = -2;  // -2: the report's own length
    int read_errors = 0;    // the next reads fail with an I/O error
    bool gone = false;      // the device has left the system
};

class ScriptedHandle : public HidHandle {
public:
    explicit ScriptedHandle(Script* s) : s_(s) {}
    // Records the report exactly as written, including its leading report ID byte, so tests can
    // compare the bytes on the wire.
    int write(const QByteArray& report) override
    {
        s_->writes.append(report);
        return s_->write_result == -2 ? report.size() : s_->write_result;
    }
    // Queued read errors are used up first. After that, an empty reply stands for a time-out (size
    // 0), and a longer reply is cut to max_len.
    int read(QByteArray& out, int max_len, int) override
    {
        if (s_->read_errors > 0) {
            --s_->read_errors;
            return -1;
        }
        out = s_->replies.isEmpty() ? QByteArray() : s_->replies.takeFirst().left(max_len);
        return out.size();
    }
    bool gone() override { return s_->gone; }

private:
    Script* s_;
};

class ScriptedBackend : public HidBackend {
public:
    // Returned unchanged by enumerate, in the order given.
    QList<HidDeviceInfo> devices;
    QSet<QByteArray> unopenable;  // fail for a reason other than permission
    // Paths that fail with a permission error; when a path is in both sets, denied wins.
    QSet<QByteArray> denied;
    // Every handle this backend opens shares this one script, so writes from all handles go into
    // the same list.
    Script script;
    // Counts every open attempt, failed ones included, so retry counts can be checked.
    int opens = 0;

    QList<HidDeviceInfo> enumerate() override { return devices; }
    std::unique_ptr<HidHandle> open_path(const QByteArray& path, HidOpenError* error) override
    {
        ++opens;
        if (unopenable.contains(path) || denied.contains(path)) {
            if (error)
                *error = denied.contains(path) ? HidOpenError{"Permission denied", true}
                                               : HidOpenError{"Device or resource busy", false};
            return nullptr;
        }
        return std::make_unique<ScriptedHandle>(&script);
    }
};

// Builds a device record whose default usage page and usage are those of the raw-HID interface in
// the rows below, with fixed manufacturer and product strings.
HidDeviceInfo record(const char* path, quint16 vid, quint16 pid, const QString& serial,
                     quint16 page = 0xFF60, quint16 usage = 0x61)
{
    HidDeviceInfo d;
    d.path = path;
    d.vendor_id = vid;
    d.product_id = pid;
    d.serial_number = serial;
    d.manufacturer_string = "Maker";
    d.product_string = "Board";
    d.usage_page = page;
    d.usage = usage;
    return d;
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

}  // namespace

// Checks framing, retries and pauses, I/O failures, device discovery and titles, and uid reads
// against the scripted backend, with every requested sleep recorded instead of waited.
class TestHidTransport : public QObject {
    Q_OBJECT

    ScriptedBackend backend;
    QList<int> sleeps;

private slots:
    void init()
    {
        // Resets the backend's devices, script and open count before each test so that no state
        // leaks between tests.
        backend = ScriptedBackend();
        sleeps.clear();
        set_hid_backend(&backend);
        // Records each requested pause in milliseconds instead of sleeping, so delays can be
        // checked exactly.
        set_hid_sleep([this](int ms) { sleeps.append(ms); });
        Logger::instance().set_console_enabled(false);
    }
    void cleanup()
    {
        set_hid_backend(nullptr);
        // An empty function clears the sleep hook set in init.
        set_hid_sleep({});
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QByteArray>("wire");
        // A message is sent as report ID 0 followed by the message padded with zeros to 32 bytes,
        // 33 bytes in all. For example 0x11 becomes 00 11 followed by 31 zeros.
        QTest::newRow("layer count")
            << bytes({0x11}) << (bytes({0x00, 0x11}) + QByteArray(31, '\0'));
        QByteArray full(32, '\x7f');
        QTest::newRow("exactly 32 bytes") << full << (bytes({0x00}) + full);
        // An empty message still sends a full 33-byte report.
        QTest::newRow("empty") << QByteArray() << QByteArray(33, '\0');
    }
    void framing()
    {
        QFETCH(QByteArray, msg);
        QFETCH(QByteArray, wire);
        ScriptedHandle h(&backend.script);
        backend.script.replies = {QByteArray(32, '\x01')};
        QCOMPARE(hid_send(&h, msg, 20), QByteArray(32, '\x01'));
        QCOMPARE(backend.script.writes, QList<QByteArray>{wire});
        // An answer on the first attempt causes no pause.
        QVERIFY(sleeps.isEmpty());
    }

    // A 33-byte message is rejected before anything is written to the device.
    void overlong_request_writes_nothing()
    {
        ScriptedHandle h(&backend.script);
        try {
            hid_send(&h, QByteArray(33, '\0'), 20);
            QFAIL("no error");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.message(), QString("message must be less than 32 bytes"));
        }
        QVERIFY(backend.script.writes.isEmpty());
    }

    void attempts_and_pauses_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("lost");  // replies lost before one arrives
        QTest::addColumn<bool>("ok");
        QTest::newRow("single attempt, answered") << 1 << 0 << true;
        QTest::newRow("single attempt, silent") << 1 << 1 << false;
        QTest::newRow("third of 20 answered") << 20 << 2 << true;
        QTest::newRow("20 silent attempts") << 20 << 20 << false;
        QTest::newRow("reply on the last attempt") << 3 << 2 << true;
    }
    void attempts_and_pauses()
    {
        QFETCH(int, retries);
        QFETCH(int, lost);
        QFETCH(bool, ok);
        ScriptedHandle h(&backend.script);
        for (int i = 0; i < lost; ++i)
            backend.script.replies.append(QByteArray());
        backend.script.replies.append(bytes({0x11, 4}));
        bool failed = false;
        try {
            // The reply is read attempt by attempt, so an empty reply uses up one attempt.
            QCOMPARE(hid_send(&h, bytes({0x11}), retries), bytes({0x11, 4}));
        } catch (const RuntimeError& e) {
            failed = true;
            QCOMPARE(e.message(), QString("failed to communicate with the device"));
        }
        QCOMPARE(!failed, ok);
        // For example, retries 20 with lost 2 gives 3 writes and the pauses {500, 500}. A failure
        // uses every attempt, with a pause before each one except the first.
        int attempts = ok ? lost + 1 : retries;
        QCOMPARE(backend.script.writes.size(), attempts);
        QCOMPARE(sleeps, QList<int>(QVector<int>(attempts - 1, 500).toList()));
    }

    void io_errors_data()
    {
        QTest::addColumn<int>("write_result");
        QTest::addColumn<int>("read_errors");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("error");  // empty: the reply came
        const QString failed = "failed to communicate with the device";
        // Writing 5 bytes of a 33-byte report counts as a failed attempt and is retried until all
        // 3 attempts are used.
        QTest::newRow("short write, retried") << 5 << 0 << false << 3 << failed;
        QTest::newRow("write error, device still there") << -1 << 0 << false << 3 << failed;
        // Two failed reads use up two attempts, and the third attempt reads the reply.
        QTest::newRow("read error, device still there, answered later")
            << -2 << 2 << false << 3 << QString();
        // Once the device reports it has gone, sending stops after the first write and gives the
        // device-gone message instead of retrying.
        QTest::newRow("write error, device gone") << -1 << 0 << true << 1 << DEVICE_GONE_MESSAGE;
        QTest::newRow("read error, device gone") << -2 << 1 << true << 1 << DEVICE_GONE_MESSAGE;
    }
    void io_errors()
    {
        QFETCH(int, write_result);
        QFETCH(int, read_errors);
        QFETCH(bool, gone);
        QFETCH(int, writes);
        QFETCH(QString, error);
        ScriptedHandle h(&backend.script);
        backend.script.write_result = write_result;
        backend.script.read_errors = read_errors;
        backend.script.gone = gone;
        backend.script.replies = {bytes({1, 2})};
        // error_of returns an empty string when the call throws nothing, which matches the rows
        // where the reply arrives.
        QCOMPARE(error_of([&] { QCOMPARE(hid_send(&h, bytes({1}), 3), bytes({1, 2})); }), error);
        QCOMPARE(backend.script.writes.size(), writes);
    }

    void pad_and_chunks()
    {
        // Kabu reports are padded to 64 bytes: 3 bytes plus 61 zeros. Exactly 64 stays unchanged
        // and 65 throws.
        QCOMPARE(pad_for_kabu("VC\x01"), QByteArray("VC\x01") + QByteArray(61, '\0'));
        QByteArray full(64, 'x');
        QCOMPARE(pad_for_kabu(full), full);
        QVERIFY_EXCEPTION_THROWN(pad_for_kabu(QByteArray(65, 'x')), RuntimeError);
        // The last chunk holds whatever is left over, and an input whose length divides evenly has
        // no short final chunk.
        QCOMPARE(chunks("abcdefg", 3), (QList<QByteArray>{"abc", "def", "g"}));
        QCOMPARE(chunks("abcdef", 3), (QList<QByteArray>{"abc", "def"}));
        QVERIFY(chunks(QByteArray(), 28).isEmpty());
    }

    void discovery_data()
    {
        QTest::addColumn<QList<HidDeviceInfo>>("records");
        QTest::addColumn<QStringList>("titles");
        const QString kelo = "x-kelo:f64c2b3c-1";
        const QString kabu = "kabu:d4f8159c";
        QTest::newRow("kelo keyboard: only the raw-HID interface")
            << QList<HidDeviceInfo>{record("a0", 1, 2, kelo, 0x01, 0x06), record("a1", 1, 2, kelo)}
            << QStringList{"Maker Board"};
        // Bootloaders are listed on every interface whatever their usage page, so one device shows
        // up twice. Vendor and product ids are printed as four-digit uppercase hex.
        QTest::newRow("bootloader on any usage page, once per interface")
            << QList<HidDeviceInfo>{record("b0", 0x1209, 0xab, kabu, 0xFF00, 1),
                                    record("b1", 0x1209, 0xab, kabu)}
            << QStringList{"Kelo Bootloader [1209:00AB]", "Kelo Bootloader [1209:00AB]"};
        // With an empty serial, a device is only recognised when its via_id is a key in the
        // stack's definitions, and its title then gets the [VIA] suffix.
        QTest::newRow("VIA stack match") << QList<HidDeviceInfo>{record("c0", 0x1234, 0x5678, "")}
                                         << QStringList{"Maker Board [VIA]"};
        QTest::newRow("kelo magic wins over the VIA stack")
            << QList<HidDeviceInfo>{record("c0", 0x1234, 0x5678, kelo)}
            << QStringList{"Maker Board"};
        // Even with a matching via_id, the interface must have the raw-HID usage to be listed.
        QTest::newRow("VIA stack, wrong usage page")
            << QList<HidDeviceInfo>{record("c0", 0x1234, 0x5678, "", 0xFF60, 0x62)}
            << QStringList{};
        QTest::newRow("unknown device skipped")
            << QList<HidDeviceInfo>{record("d0", 0x1111, 0x2222, "abc")} << QStringList{};
        // A raw-HID interface that fails to open is left out of the results instead of causing an
        // error.
        QTest::newRow("raw-HID interface that cannot be opened")
            << QList<HidDeviceInfo>{record("locked", 1, 2, kelo)} << QStringList{};
    }
    void discovery()
    {
        QFETCH(QList<HidDeviceInfo>, records);
        QFETCH(QStringList, titles);
        backend.devices = records;
        backend.unopenable = {"locked"};
        // The key is the decimal via_id of vid 0x1234 and pid 0x5678, which is (0x1234 << 16) |
        // 0x5678 = 305419896.
        nlohmann::json stack = {{"definitions", {{"305419896", nlohmann::json::object()}}}};
        QStringList got;
        for (const auto& dev : find_kelo_devices(stack, true))
            got << dev->title();
        QCOMPARE(got, titles);
    }

    // An empty definitions object means the VIA rule matches no device, even one that has the
    // raw-HID usage.
    void empty_stack_disables_via_rule()
    {
        backend.devices = {record("c0", 0x1234, 0x5678, "")};
        QVERIFY(
            find_kelo_devices(nlohmann::json{{"definitions", nlohmann::json::object()}}).isEmpty());
    }

    void discovery_logs()
    {
        QTemporaryDir dir;
        Logger::instance().open_file(dir.path());
        // The serial matches the Kelo rule, but usage page 0x0C is not raw-HID, so the log gets
        // both an info line and a warning.
        backend.devices = {record("p0", 0xAB, 0xCD, "kelo:f64c2b3c", 0x0C, 0x1)};
        find_kelo_devices(nlohmann::json::object());
        QFile f(dir.filePath("kelo.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        // The log file is closed only after it has been read, and this also stops logging into the
        // temporary folder once it is deleted.
        Logger::instance().close_file();
        QVERIFY2(text.contains(" - INFO - kelo_device:"), qPrintable(text));
        QVERIFY(text.contains(
            "Matching VID=00AB, PID=00CD, serial=kelo:f64c2b3c, path=p0 - kelo serial magic\n"));
        QVERIFY(text.contains(" - WARNING - kelo_device:"));
        QVERIFY(text.contains("is_rawhid: p0 does not match - usage_page=000C usage=01\n"));
    }

    void titles_with_empty_strings()
    {
        HidDeviceInfo d = record("x", 1, 2, "");
        d.manufacturer_string.clear();
        d.product_string.clear();
        // The title joins manufacturer and product and trims the result, so both empty gives "",
        // while the VIA suffix keeps its leading space.
        QCOMPARE(KeloKeyboard(d).title(), QString(""));
        QCOMPARE(KeloKeyboard(d, true).title(), QString(" [VIA]"));
        d.product_string = " Pad ";
        QCOMPARE(KeloKeyboard(d).title(), QString("Pad"));
    }

    void via_id_text()
    {
        // via_id is the vendor id in the high 16 bits and the product id in the low 16 bits,
        // written in decimal. With 0xFFFF for both it stays unsigned: 4294967295.
        QCOMPARE(KeloKeyboard(record("x", 0x1234, 0x5678, "")).via_id, QString("305419896"));
        QCOMPARE(KeloKeyboard(record("x", 0xFFFF, 0xFFFF, "")).via_id, QString("4294967295"));
    }

    void keyboard_uid()
    {
        backend.devices = {record("k", 1, 2, "kelo:f64c2b3c")};
        // The uid is taken from the reply's fifth byte on, eight bytes long, so the trailing 9 is
        // ignored.
        backend.script.replies = {bytes({0xFE, 0, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})};
        KeloKeyboard kb(backend.devices[0]);
        QCOMPARE(kb.get_uid(), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(backend.script.writes,
                 QList<QByteArray>{bytes({0, 0xFE, 0}) + QByteArray(30, '\0')});
        // get_uid opens the device itself and closes it again, so the keyboard is left closed.
        QVERIFY(!kb.is_open());
        backend.script.replies.clear();
        // With no reply, get_uid returns an empty result instead of throwing.
        QCOMPARE(kb.get_uid(), QByteArray());
    }

    void bootloader_uid()
    {
        HidDeviceInfo d = record("b", 1, 2, "kabu:d4f8159c");
        backend.script.replies = {QByteArray(8, '\xff')};
        KeloBootloader bl(d);
        QCOMPARE(bl.get_uid(), QByteArray(8, '\xff'));
        // The bootloader query is padded to 64 bytes and sent after report ID 0, 65 bytes in all.
        QCOMPARE(backend.script.writes,
                 QList<QByteArray>{bytes({0, 'V', 'C', 1}) + QByteArray(61, '\0')});
    }

    void open_failure_data()
    {
        QTest::addColumn<bool>("denied");
        QTest::addColumn<int>("opens");
        QTest::addColumn<QString>("error");
        // A busy device is tried ten times with a 1000 ms pause after each attempt, so the last
        // attempt is also followed by a pause.
        QTest::newRow("busy: ten attempts a second apart") << false << 10 << OPEN_FAILED_MESSAGE;
        QTest::newRow("no permission: final at once") << true << 1 << OPEN_DENIED_MESSAGE;
    }
    void open_failure()
    {
        QFETCH(bool, denied);
        QFETCH(int, opens);
        QFETCH(QString, error);
        (denied ? backend.denied : backend.unopenable) = {"locked"};
        KeloBootloader bl(record("locked", 1, 2, "kabu:d4f8159c"));
        QCOMPARE(error_of([&] { bl.open(); }), error);
        QCOMPARE(backend.opens, opens);
        QCOMPARE(sleeps, QList<int>(QVector<int>(denied ? 0 : 10, 1000).toList()));
        // After a failed open, get_uid still returns an empty result instead of throwing.
        QCOMPARE(bl.get_uid(), QByteArray());
    }

    void send_and_recv()
    {
        KeloBootloader bl(record("b", 1, 2, "kabu:d4f8159c"));
        // Sending on a device that is not open returns -1 without writing.
        QCOMPARE(bl.send("ab"), -1);  // not open
        bl.open();
        // The report ID byte is added in front of the data, and the count returned includes it.
        QCOMPARE(bl.send("ab"), 3);
        QCOMPARE(backend.script.writes.last(), QByteArray("\0ab", 3));
        QCOMPARE(bl.recv(8, 500), QByteArray());
        backend.script.replies = {"0123456789"};
        // recv returns an empty result on a time-out and cuts a longer reply to the requested
        // length.
        QCOMPARE(bl.recv(8, 500), QByteArray("01234567"));
    }
};

QTEST_GUILESS_MAIN(TestHidTransport)
#include "test_hid_transport.moc"
