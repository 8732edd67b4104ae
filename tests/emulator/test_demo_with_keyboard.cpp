/*
 * Runs the application's Keyboard object over hid_send against the demo board. initTestCase must
 * run first: it loads the settings description that reload reads, and it replaces the unlock step
 * for every test with one that just polls the board's own countdown. The first test checks what
 * reload reads from the board, from protocol numbers to lighting and settings. The flashing test
 * saves a layout, unlocks and resets, then drives the bootloader interface by hand with raw padded
 * reports before reconnecting and restoring the saved layout.
 */
#include <QtTest>

#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/settings/qmk_settings.h"
#include "emulator/demo_keyboard.h"
#include "tests/support/emulator_fixture.h"

// The application's keyboard object against the emulator: the demo board loads with
// every feature, and a layout saved before flashing comes back afterwards.
class TestDemoWithKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void demo_board_loads_fully();
    void layout_restore_after_flashing();
};

void TestDemoWithKeyboard::initTestCase()
{
    QmkSettings::initialize(repo_resource("qmk_settings.json"));
    // Nobody holds keys here: the emulated board's own countdown does the unlock.
    Unlocker::set_implementation([](BaseProtocol& kb) {
        if (kb.get_unlock_status() == 1)
            return;
        kb.unlock_start();
        // The bound of 1000 polls keeps a board that never unlocks from hanging the suite.
        for (int i = 0; i < 1000 && kb.unlock_poll().at(0) != char(1); ++i) {}
    });
}

void TestDemoWithKeyboard::demo_board_loads_fully()
{
    EmulatorFixture f(demo_keyboard_config());
    Keyboard kb(f.connection, hid_send);
    kb.reload();
    QCOMPARE(kb.kelo_protocol, 5);
    QCOMPARE(kb.via_protocol, 9);
    QCOMPARE(kb.rows, 6);
    QCOMPARE(kb.cols, 16);
    QCOMPARE(kb.layers, 4);
    QCOMPARE(kb.encoder_count, 1);
    QCOMPARE(kb.encoders.size(), 2);
    QCOMPARE(kb.layout_options, qint64(0));
    QCOMPARE(kb.layout_labels.size(), size_t(4));
    QVERIFY(kb.kabu);
    QCOMPARE(kb.midi, QString("advanced"));
    QCOMPARE(kb.layout[KeymapAddress(0, 0, 0)], 0x29);
    QCOMPARE(kb.layout[KeymapAddress(0, 5, 10)], 0x5101);
    QCOMPARE(kb.encoder_layout[KeymapAddress(0, 0, 1)], 0xA9);  // volume up: clockwise
    // Layout alternatives carry their group and choice.
    int alternatives = 0;
    for (const Key& k : kb.keys)
        alternatives += k.layout_index >= 0 && k.layout_option > 0;
    // Counts keys that carry a layout group and a choice above 0; choice-0 keys are left out.
    QCOMPARE(alternatives, 2 + 2 + 2 + 7 + 6);
    QCOMPARE(kb.macro_count, 16);
    QCOMPARE(kb.macro_memory, 1024);
    QCOMPARE(kb.tap_dance_count, 8);
    QCOMPARE(kb.key_override_count, 8);
    QCOMPARE(int(kb.rgb_supported_effects.size()), 1 + 45 + 16);
    QCOMPARE(int(kb.ug_rgb_supported_effects.size()), 1 + 17);
    QCOMPARE(int(kb.ind_supported_effects.size()), 1 + 6);
    QVERIFY(kb.logo_rgb);
    QCOMPARE(kb.rgb_mode, 13);
    QCOMPARE(kb.lock_indicators[CAPS_LOCK].key_led, 1);
    QCOMPARE(int(kb.supported_settings.size()), 22);
    QCOMPARE(kb.settings[7], qint64(200));
    // Setting 40 is in the supported list yet absent from the read values, since only settings the
    // program describes are read.
    QVERIFY(!kb.settings.count(40));  // supported, unknown to the program: never read
}

void TestDemoWithKeyboard::layout_restore_after_flashing()
{
    EmulatorFixture f(demo_keyboard_config());
    auto kb = std::make_unique<Keyboard>(f.connection, hid_send);
    kb->reload();
    kb->set_key(1, 2, 3, 0x0104);
    kb->set_encoder(2, 0, 1, 0x00AB);
    kb->set_layout_options(5);
    kb->qmk_settings_set(7, 300);
    // The snapshot is taken before the reset so it holds the changed key, encoder, layout options
    // and setting 7.
    QByteArray saved = kb->save_layout();

    // Reboot, flash an image of two chunks, start it with enable-insecure.
    QByteArray uid = kb->get_uid();
    Unlocker::unlock(*kb);  // the firmware reboots only when unlocked
    kb->reset();
    // After the reset the raw-HID device has left the bus; the device with a "kabu:" serial is
    // looked up in its place.
    QVERIFY(!f.emu->plugged());
    std::unique_ptr<HidHandle> boot;
    for (const HidDeviceInfo& d : f.backend.enumerate())
        if (d.serial_number.contains("kabu:d4f8159c"))
            boot = f.backend.open_path(d.path);
    QVERIFY(boot);
    // Each bootloader report is a 0 report-id byte followed by pad_for_kabu of a command beginning
    // "VC"; the first reply's 8 bytes must equal the uid read before the reboot.
    boot->write(QByteArray(1, '\0') + pad_for_kabu(QByteArray("VC\x01", 3)));
    QByteArray out;
    boot->read(out, 8, 0);
    QCOMPARE(out, uid);
    boot->write(QByteArray(1, '\0') + pad_for_kabu(QByteArray("VC\x02\x02\x00", 5)));
    // Two 65-byte data reports follow: the first all 0x01 bytes, the second 0x02 bytes with its
    // first byte replaced by a 0 report id.
    boot->write(QByteArray(65, '\x01'));
    boot->write(QByteArray(65, '\x02').replace(0, 1, QByteArray(1, '\0')));
    boot->write(QByteArray(1, '\0') + pad_for_kabu(QByteArray("VC\x04", 3)));
    boot->write(QByteArray(1, '\0') + pad_for_kabu(QByteArray("VC\x03", 3)));
    // Once flashed, the earlier edits are gone from the board: key (1,2,3) reads 0x01 and the
    // layout options are 0.
    QVERIFY(f.emu->flashed());
    QCOMPARE(f.emu->keycode(1, 2, 3), quint16(0x01));
    QCOMPARE(f.emu->layout_options(), quint32(0));

    // The old handle belonged to the device before the reboot, so a new raw-HID handle and a new
    // Keyboard are needed before restoring.
    f.connection = f.open_rawhid();
    kb = std::make_unique<Keyboard>(f.connection, hid_send);
    kb->reload();
    kb->restore_layout(saved);
    // lock() runs last, and the board must then report itself locked.
    kb->lock();
    QCOMPARE(f.emu->keycode(1, 2, 3), quint16(0x0104));
    QCOMPARE(f.emu->encoder_keycode(2, 0, 1), quint16(0x00AB));
    QCOMPARE(f.emu->layout_options(), quint32(5));
    QCOMPARE(f.emu->qmk_setting(7), std::optional<quint32>(300));
    QVERIFY(!f.emu->unlocked());
}

QTEST_GUILESS_MAIN(TestDemoWithKeyboard)
#include "test_demo_with_keyboard.moc"
