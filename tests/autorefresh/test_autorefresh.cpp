#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "core/app/logger.h"
#include "core/autorefresh/autorefresh.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

namespace {
nlohmann::json small_definition()
{
    return nlohmann::json::parse(R"({"name": "Tiny", "matrix": {"rows": 1, "cols": 2},
                                     "layouts": {"keymap": [["0,0", "0,1"]]}})");
}

EmulatedKeyboardConfig kelo_board(quint16 pid)
{
    EmulatedKeyboardConfig c;
    c.definition = small_definition();
    c.product_id = pid;
    c.product = QString("Board %1").arg(pid);
    c.has_bootloader = false;
    c.qmk_settings.clear();
    return c;
}

// A plain VIA firmware: no serial marker, no Kelo commands.
EmulatedKeyboardConfig via_board(quint16 vid, quint16 pid)
{
    EmulatedKeyboardConfig c = kelo_board(pid);
    c.vendor_id = vid;
    c.serial_number = "";
    c.kelo_protocol = -1;
    c.manufacturer = "Plain";
    c.product = "Via";
    return c;
}

QString stack_for(quint16 vid, quint16 pid, const QString& name)
{
    nlohmann::json def = small_definition();
    def["name"] = name.toStdString();
    nlohmann::json stack = {{"definitions", {{std::to_string(quint32(vid) * 65536u + pid), def}}}};
    return QString::fromStdString(stack.dump());
}

QStringList titles(const KeloDeviceList& list)
{
    QStringList out;
    for (const auto& d : list)
        out << d->title();
    return out;
}
}  // namespace

// The watcher against the emulated bus: what it reports on plug and unplug, while
// locked, for VIA-stack keyboards, and that its thread ends with its owner.
class TestAutorefresh : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reports_follow_plug_and_unplug();
    void nothing_reported_while_locked();
    void hard_update_always_reports();
    void via_stack_keyboard_listed_and_opened_with_stack_definition();
    void bad_via_stack_keeps_old_stack();
    void open_error_keeps_thread_device();
    void thread_reports_plug_and_stops_quickly();
    void thread_errors_reported_once();

private:
    std::unique_ptr<EmulatorBackend> bus;
};

void TestAutorefresh::init()
{
    bus = std::make_unique<EmulatorBackend>();
    set_hid_backend(bus.get());
    set_hid_sleep([](int) {});
}

void TestAutorefresh::cleanup()
{
    set_hid_backend(nullptr);
    set_hid_sleep({});
    AutorefreshThread::set_error_handler({});
    bus.reset();
}

void TestAutorefresh::reports_follow_plug_and_unplug()
{
    Autorefresh ar(nullptr, false);
    QSignalSpy spy(&ar, &Autorefresh::devices_updated);

    // Nothing plugged, nothing reported: the empty list is what the watcher starts with.
    ar.update();
    QCOMPARE(spy.count(), 0);

    // First keyboard while none is selected: changed.
    EmulatedKeyboard* a = bus->add_keyboard(kelo_board(1));
    ar.update();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(titles(spy.last().at(0).value<KeloDeviceList>()), QStringList{"Kelo Board 1"});
    QCOMPARE(spy.last().at(1).toBool(), true);
    QCOMPARE(ar.devices.size(), 1);
    ar.select_device(0);
    QVERIFY(ar.current_device->is_open());

    // Same set again: silent, and the stored device objects stay.
    ar.update();
    QCOMPARE(spy.count(), 1);

    // A second keyboard while one is selected: reported, not changed.
    EmulatedKeyboard* b = bus->add_keyboard(kelo_board(2));
    ar.update();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(1).toBool(), false);
    QCOMPARE(ar.devices.size(), 2);

    // The other one leaves: still not changed.
    bus->unplug(b);
    ar.update();
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.last().at(1).toBool(), false);

    // The selected one leaves: changed.
    bus->unplug(a);
    ar.update();
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.last().at(1).toBool(), true);
    QVERIFY(spy.last().at(0).value<KeloDeviceList>().isEmpty());

    // No device selected: any change is a changed one.
    ar.select_device(-1);
    QVERIFY(!ar.current_device);
    bus->plug(b);
    ar.update();
    QCOMPARE(spy.count(), 5);
    QCOMPARE(spy.last().at(1).toBool(), true);
}

void TestAutorefresh::nothing_reported_while_locked()
{
    EmulatedKeyboard* a = bus->add_keyboard(kelo_board(1));
    Autorefresh ar(nullptr, false);
    QSignalSpy spy(&ar, &Autorefresh::devices_updated);
    ar.update();
    ar.select_device(0);
    QCOMPARE(spy.count(), 1);

    ar._lock();
    EmulatedKeyboard* b = bus->add_keyboard(kelo_board(2));
    ar.update();
    ar.update(false, true);  // a manual refresh is held back too
    bus->unplug(a);
    ar.update();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ar.thread->device_list().size(), 1);

    // After the lock: the difference against the list from before the lock.
    ar._unlock();
    ar.update();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(titles(spy.last().at(0).value<KeloDeviceList>()), QStringList{"Kelo Board 2"});
    QCOMPARE(spy.last().at(1).toBool(), true);
    Q_UNUSED(b);
}

void TestAutorefresh::hard_update_always_reports()
{
    bus->add_keyboard(kelo_board(1));
    Autorefresh ar(nullptr, false);
    QSignalSpy spy(&ar, &Autorefresh::devices_updated);
    ar.update();
    ar.select_device(0);
    ar.update(true, true);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(1).toBool(), true);
    // Delivered before update() returned, on this thread.
    QCOMPARE(ar.devices.size(), 1);
}

void TestAutorefresh::via_stack_keyboard_listed_and_opened_with_stack_definition()
{
    bus->add_keyboard(via_board(0x1234, 0x5678));
    // Same ids as a stack entry but carrying the Kelo marker: an ordinary keyboard.
    EmulatedKeyboardConfig marked = kelo_board(0x0001);
    marked.vendor_id = 0x1234;
    bus->add_keyboard(marked);

    Autorefresh ar(nullptr, false);
    nlohmann::json stack =
        nlohmann::json::parse(stack_for(0x1234, 0x5678, "From stack").toStdString());
    stack["definitions"][std::to_string(0x1234u * 65536u + 1u)] = small_definition();
    ar.load_via_stack(QByteArray::fromStdString(stack.dump()));
    ar.update();
    QCOMPARE(titles(ar.devices), (QStringList{"Plain Via [VIA]", "Kelo Board 1"}));
    QVERIFY(ar.devices[0]->via_stack);
    QVERIFY(!ar.devices[1]->via_stack);

    ar.select_device(0);
    auto* kb = dynamic_cast<KeloKeyboard*>(ar.current_device.get());
    QVERIFY(kb && kb->keyboard);
    QVERIFY(kb->keyboard->sideload);
    QCOMPARE(QString::fromStdString(kb->keyboard->definition.value("name", "")),
             QString("From stack"));

    // Without the stack the plain keyboard is not listed at all.
    Autorefresh bare(nullptr, false);
    bare.update();
    QCOMPARE(titles(bare.devices), QStringList{"Kelo Board 1"});
}

void TestAutorefresh::bad_via_stack_keeps_old_stack()
{
    Autorefresh ar(nullptr, false);
    ar.load_via_stack(stack_for(1, 2, "kept").toUtf8());
    QVERIFY_EXCEPTION_THROWN(ar.load_via_stack("{\"definitions\": {"), nlohmann::json::parse_error);
    QVERIFY(ar.thread->via_stack()["definitions"].contains(std::to_string(65536 + 2)));
}

void TestAutorefresh::open_error_keeps_thread_device()
{
    EmulatedKeyboardConfig broken = kelo_board(1);
    broken.definition_blob = QByteArray("not a compressed definition");
    bus->add_keyboard(kelo_board(2));
    bus->add_keyboard(broken);
    Autorefresh ar(nullptr, false);
    QSignalSpy spy(&ar, &Autorefresh::devices_updated);
    ar.update();
    ar.select_device(0);
    QVERIFY_EXCEPTION_THROWN(ar.select_device(1), std::exception);
    // The failed device is the facade's current one; the thread still has the old one,
    // so the old one leaving is what counts as a change for it.
    QCOMPARE(ar.current_device->title(), QString("Kelo Board 1"));
    bus->unplug(bus->keyboards().first());
    ar.update();
    QCOMPARE(spy.last().at(1).toBool(), true);
}

void TestAutorefresh::thread_reports_plug_and_stops_quickly()
{
    AutorefreshThread::set_poll_interval(20);
    auto* ar = new Autorefresh(nullptr, true);
    QSignalSpy spy(ar, &Autorefresh::devices_updated);
    bus->add_keyboard(kelo_board(7));
    // Queued from the watcher thread to this one.
    QVERIFY(spy.wait(5000));
    QCOMPARE(titles(spy.last().at(0).value<KeloDeviceList>()), QStringList{"Kelo Board 7"});
    QCOMPARE(ar->devices.size(), 1);

    QElapsedTimer timer;
    timer.start();
    delete ar;
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

// A backend whose enumeration fails.
class FailingBackend : public HidBackend {
public:
    QList<HidDeviceInfo> enumerate() override { throw std::runtime_error("bus gone"); }
    std::unique_ptr<HidHandle> open_path(const QByteArray&, HidOpenError*) override
    {
        return nullptr;
    }
};

void TestAutorefresh::thread_errors_reported_once()
{
    AutorefreshThread::set_poll_interval(20);
    FailingBackend failing;
    set_hid_backend(&failing);
    std::atomic<int> reports{0};
    AutorefreshThread::set_error_handler([&](const std::exception& e) {
        QCOMPARE(QString(e.what()), QString("bus gone"));
        ++reports;
    });
    {
        Autorefresh ar(nullptr, true);
        QTRY_COMPARE_WITH_TIMEOUT(reports.load(), 1, 3000);
        QTest::qWait(200);  // several more failing rounds
    }
    QCOMPARE(reports.load(), 1);
}

QTEST_MAIN(TestAutorefresh)
#include "test_autorefresh.moc"
