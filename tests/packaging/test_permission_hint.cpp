/*
 * Checks how refused HID access is handled, using the emulated bus from WindowFixture. The
 * data-driven test builds one emulated keyboard per row, may swap it for its bootloader or add a
 * matching definition to the stack, and may refuse opening it. It then compares what
 * find_kelo_devices lists with what it reports through its HidAccessFailures out-parameter. The
 * window test holds a refused keyboard through several polls and a manual refresh, checking the
 * hint label, the signal count, error boxes and the log before the refusal is lifted. init and
 * cleanup give each test function cleared settings and a fresh fixture.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "core/app/logger.h"
#include "core/autorefresh/autorefresh.h"
#include "core/device/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "tests/support/window_fixture.h"

namespace {
constexpr const char* DENIED = "Permission denied";

// The smallest definition the emulator takes, one row with two keys. Settings are cleared and the
// board starts unlocked; the serial decides whether discovery recognises it by its marker.
EmulatedKeyboardConfig board(const QString& serial)
{
    EmulatedKeyboardConfig c;
    c.definition = nlohmann::json::parse(R"({"name": "Tiny", "matrix": {"rows": 1, "cols": 2},
                                             "layouts": {"keymap": [["0,0", "0,1"]]}})");
    c.serial_number = serial;
    c.qmk_settings.clear();
    c.start_unlocked = true;
    return c;
}

// Builds a stack whose only definition is keyed by the decimal vendor/product number vendor_id *
// 65536 + product_id; vendor 1 and product 2 would give "65538".
nlohmann::json stack_for(const EmulatedKeyboardConfig& c)
{
    return {{"definitions",
             {{std::to_string(quint32(c.vendor_id) * 65536u + c.product_id), c.definition}}}};
}

// Counts lines that contain needle, or returns -1 when the file cannot be opened, so a missing log
// also fails a comparison with 1.
int count_lines(const QString& path, const QString& needle)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (QString::fromUtf8(line).contains(needle))
            ++n;
    return n;
}
}  // namespace

// A recognised interface that refuses to open: discovery names it instead of dropping it
// silently, and the window tells the user how to get access.
class TestPermissionHint : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void discovery_reports_refused_interfaces_data();
    void discovery_reports_refused_interfaces();
    void window_shows_hint_once_and_clears_it();

private:
    std::unique_ptr<WindowFixture> fixture;
    EmulatorBackend* bus = nullptr;
};

void TestPermissionHint::init()
{
    // Settings left by an earlier test could change what the window shows, so they are wiped
    // before each fixture is built.
    QSettings("Kelo", "Kelo").clear();
    fixture = std::make_unique<WindowFixture>();
    bus = &fixture->bus;
}

void TestPermissionHint::cleanup()
{
    fixture.reset();
}

void TestPermissionHint::discovery_reports_refused_interfaces_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("rule");  // empty: nothing refused

    QTest::newRow("kelo keyboard refused")
        << "kelo" << true << QStringList{} << "kelo serial magic";
    QTest::newRow("kelo keyboard allowed") << "kelo" << false << QStringList{"Kelo Keyboard"} << "";
    // A bootloader stays listed as before; its refusal is still worth the hint.
    QTest::newRow("bootloader refused")
        << "kabu" << true << QStringList{"Kelo Bootloader [4B45:4B42]"} << "kabu serial magic";
    QTest::newRow("VIA stack keyboard refused") << "via" << true << QStringList{} << "VIA stack";
    // Not recognised at all: none of our business.
    QTest::newRow("unknown keyboard refused") << "none" << true << QStringList{} << "";
}

void TestPermissionHint::discovery_reports_refused_interfaces()
{
    QFETCH(QString, kind);
    QFETCH(bool, refuse);
    QFETCH(QStringList, listed);
    QFETCH(QString, rule);

    // Only the kelo row gets a marked serial; the other rows rely on the bootloader, the stack or
    // nothing for recognition.
    EmulatedKeyboardConfig c = board(kind == "kelo" ? "kelo:f64c2b3c" : "");
    c.product = "Keyboard";
    nlohmann::json stack = {{"definitions", nlohmann::json::object()}};
    if (kind == "via")
        stack = stack_for(c);
    EmulatedKeyboard* kb = bus->add_keyboard(c);
    EmulatedDevice* device = kb;
    if (kind == "kabu") {
        // The keyboard leaves the bus and its bootloader takes its place, so the refusal is set on
        // the bootloader device.
        bus->replace(kb, kb->bootloader_device().get());
        device = kb->bootloader_device().get();
    }
    if (refuse)
        device->refuse_open(DENIED);

    HidAccessFailures refused;
    KeloDeviceList found = find_kelo_devices(stack, true, &refused);
    QStringList titles;
    for (const auto& d : found)
        titles << d->title();
    QCOMPARE(titles, listed);

    if (rule.isEmpty()) {
        QVERIFY(refused.isEmpty());
        return;
    }
    // One entry, for the configuration interface only (not the typing interface).
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].rule, rule);
    QCOMPARE(refused[0].error, QString(DENIED));
    QByteArray expected_path;
    // For a bootloader the expected path is the last enumerated one; otherwise it is the raw HID
    // interface, picked by its usage page.
    for (const HidDeviceInfo& d : bus->enumerate())
        if (kind == "kabu" || d.usage_page == RAWHID_USAGE_PAGE)
            expected_path = d.path;
    QCOMPARE(refused[0].path, expected_path);

    // Without the out-parameter nothing changes for other callers.
    QCOMPARE(find_kelo_devices(stack, true).size(), listed.size());
}

void TestPermissionHint::window_shows_hint_once_and_clears_it()
{
    QTemporaryDir log_dir;
    QVERIFY(init_logger(log_dir.path()));
    const QString log_path = Logger::instance().file_path();

    QStringList error_boxes;
    UncaughtHook::set_box_function([&](const QString& text) { error_boxes << text; });

    EmulatedKeyboard* kb = bus->add_keyboard(board("kelo:f64c2b3c"));
    kb->refuse_open(DENIED);

    MainWindow w(nullptr, nullptr, false);
    // Because it is created after the window, the spy counts only changes from here on.
    QSignalSpy spy(w.autorefresh, &Autorefresh::access_failures_changed);

    // Not listed, but not silent: the hint with the command, the no-devices page.
    QCOMPARE(w.combobox_devices->count(), 0);
    QVERIFY(!w.lbl_no_devices->isHidden());
    QVERIFY(!w.lbl_access_hint->isHidden());
    const QString hint = w.lbl_access_hint->text();
    QVERIFY2(hint.contains("sudo ") && hint.contains("udevadm control --reload-rules"),
             qPrintable(hint));
    QVERIFY2(hint.contains("70-kelo-zq.rules"), qPrintable(hint));
    QVERIFY2(hint.contains("没有权限"), qPrintable(hint));

    // The watcher goes on polling: no new report, no box, one log line naming the path
    // and the reason.
    for (int i = 0; i < 3; ++i)
        w.autorefresh->update();
    w.on_click_refresh();
    QCOMPARE(spy.count(), 0);
    QVERIFY(error_boxes.isEmpty());
    QVERIFY(Dialogs::shown().isEmpty());
    QCOMPARE(count_lines(log_path, "cannot open emulator/1/keyboard/rawhid (kelo serial magic): " +
                                       QString(DENIED)),
             1);

    // Access granted (the rule installed, the keyboard replugged): hint gone, keyboard in.
    kb->refuse_open(QString());
    // An empty reason lifts the refusal, and the next poll sees a changed failure set and emits
    // exactly once.
    w.autorefresh->update();
    QCOMPARE(spy.count(), 1);
    QVERIFY(w.lbl_access_hint->isHidden());
    QCOMPARE(w.combobox_devices->count(), 1);
    QVERIFY(w.current_keyboard());
    QVERIFY(error_boxes.isEmpty());

    // The log file is closed before log_dir is removed at the end of the scope.
    Logger::instance().close_file();
}

QTEST_MAIN(TestPermissionHint)
#include "test_permission_hint.moc"
