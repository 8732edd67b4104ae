// A plain VIA keyboard of protocol 12 describes its lighting in its definition's menus,
// which no tab renders yet: neither lighting tab is offered and nothing asks it for the
// fixed lighting values, whatever its definition claims.
#include <QtTest>

#include "gui/editor/indicator_configurator.h"
#include "gui/editor/rgb_configurator.h"
#include "tests/lighting_gui/lighting_fixture.h"
#include "tests/support/test_main.h"

class TestMenuLighting : public QObject {
    Q_OBJECT

private slots:
    void no_lighting_tabs_data();
    void no_lighting_tabs();
};

// Both rows use the same lighting definition and differ only in the protocol number: 11 expects
// both tabs and lighting traffic, 12 expects neither.
void TestMenuLighting::no_lighting_tabs_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<bool>("tabs");
    QTest::newRow("VIA 11") << 11 << true;
    QTest::newRow("VIA 12") << 12 << false;
}

void TestMenuLighting::no_lighting_tabs()
{
    QFETCH(int, via);
    QFETCH(bool, tabs);
    // The board keeps qmk_rgblight lighting and an advanced controller, so what the rows compare
    // comes from the protocol number alone.
    LightingBoard board{"qmk_rgblight", "advanced", false, true, false};
    EmulatedKeyboardConfig cfg = lighting_config(board);
    cfg.via_protocol = via;
    cfg.kelo_protocol = -1;
    cfg.serial_number = "";
    // Keys the definition by vendor and product id packed as vendor << 16 | product, written in
    // decimal; vendor 1 with product 2 gives "65538".
    const nlohmann::json stack = {
        {"definitions",
         {{QString::number(quint32(cfg.vendor_id) << 16 | cfg.product_id).toStdString(),
           cfg.definition}}}};

    // A no-op sleep keeps the emulated exchanges from waiting; the previous function is put back
    // at the end.
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    EmulatorBackend backend;
    backend.add_keyboard(cfg);
    set_hid_backend(&backend);
    // value(0) yields an empty pointer when nothing is found, which the QVERIFY below rejects.
    std::shared_ptr<KeloDevice> device = find_kelo_devices(stack, true).value(0);
    QVERIFY(device && device->via_stack);
    device->open(cfg.definition);

    QWidget host;
    auto* rgb = new RGBConfigurator();
    auto* indicators = new IndicatorConfigurator();
    auto* layout = new QVBoxLayout(&host);
    layout->addLayout(rgb);
    layout->addLayout(indicators);
    rgb->rebuild(device);
    indicators->rebuild(device);
    QCOMPARE(rgb->valid(), tabs);
    QCOMPARE(indicators->valid(), tabs);
    int lighting_requests = 0;
    // Counts logged requests whose first byte is one of the three lighting commands.
    for (const EmulatorLogEntry& e : backend.log()) {
        const quint8 cmd = quint8(e.bytes.at(0));
        lighting_requests += cmd == CMD_VIA_LIGHTING_GET_VALUE ||
                             cmd == CMD_VIA_LIGHTING_SET_VALUE || cmd == CMD_VIA_LIGHTING_SAVE;
    }
    QCOMPARE(lighting_requests > 0, tabs);
    // Closes the device before the backend is removed, then restores the sleep function.
    device->close();
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
}

KELO_GUI_TEST_MAIN(TestMenuLighting)
#include "test_menu_lighting.moc"
