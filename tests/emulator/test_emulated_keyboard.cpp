/*
 * Exercises the emulated keyboard one raw request at a time through EmulatorFixture, comparing
 * 32-byte replies and the emulator's stored state. Most tests start from small_config and change a
 * few fields before building the fixture. Writes that could place the bootloader keycode or change
 * the macro buffer are checked both while locked and after running the unlock sequence with the
 * keys held. Faults are injected through emulator hooks (failing status replies, missing list
 * terminators), and bad_requests checks that each malformed request leaves the keyboard answering
 * normally.
 */
#include <QtTest>

#include <lzma.h>

#include "core/app/errors.h"
#include "tests/support/emulator_fixture.h"

namespace {
// Uses liblzma's auto decoder, which accepts both .xz and legacy .lzma streams, so one helper
// serves both definition containers; any setup failure gives an empty result, which then fails the
// JSON comparison.
QByteArray unpack(const QByteArray& packed)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_auto_decoder(&strm, UINT64_MAX, 0) != LZMA_OK)
        return QByteArray();
    QByteArray out;
    char buf[4096];
    strm.next_in = reinterpret_cast<const uint8_t*>(packed.constData());
    strm.avail_in = size_t(packed.size());
    lzma_ret ret = LZMA_OK;
    // lzma_code with LZMA_FINISH is called until it stops returning LZMA_OK, taking output 4096
    // bytes at a time and appending only the part that was filled.
    while (ret == LZMA_OK) {
        strm.next_out = reinterpret_cast<uint8_t*>(buf);
        strm.avail_out = sizeof(buf);
        ret = lzma_code(&strm, LZMA_FINISH);
        out.append(buf, int(sizeof(buf) - strm.avail_out));
    }
    lzma_end(&strm);
    // Only LZMA_STREAM_END counts as success; an error or truncated input gives empty output.
    return ret == LZMA_STREAM_END ? out : QByteArray();
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}
}  // namespace

class TestEmulatedKeyboard : public QObject {
    Q_OBJECT

private slots:
    void lists_typing_and_rawhid_interfaces();
    void identity_and_definition_download_data();
    void identity_and_definition_download();
    void keymap_buffer_and_writes();
    void encoders();
    void layout_options();
    void macro_buffer_needs_unlock();
    void dynamic_entries();
    void qmk_settings_pages_and_values();
    void kelorgb_lighting();
    void underglow_indicators_and_save();
    void qmk_rgblight_and_backlight();
    void unlock_sequence();
    void switch_matrix_packing();
    void bad_requests_data();
    void bad_requests();
    void plain_via_firmware_has_no_kelo_commands();
};

void TestEmulatedKeyboard::lists_typing_and_rawhid_interfaces()
{
    EmulatorFixture f;
    QList<HidDeviceInfo> list = f.backend.enumerate();
    QCOMPARE(list.size(), 2);  // the bootloader is not on the bus yet
    QCOMPARE(list[0].serial_number, QString("kelo:f64c2b3c"));
    QCOMPARE(list[1].serial_number, list[0].serial_number);
    QVERIFY(list[0].usage_page != RAWHID_USAGE_PAGE);
    QCOMPARE(list[1].usage_page, RAWHID_USAGE_PAGE);
    QCOMPARE(list[1].usage, RAWHID_USAGE);
    // The typing interface opens but takes no output reports.
    auto typing = f.backend.open_path(list[0].path);
    QVERIFY(typing);
    // A negative write result means the typing interface refused the output report.
    QVERIFY(typing->write(QByteArray(33, '\0')) < 0);
    // An unknown path opens to null.
    QVERIFY(!f.backend.open_path("emulator/99/none"));
}

void TestEmulatedKeyboard::identity_and_definition_download_data()
{
    QTest::addColumn<int>("container");
    QTest::newRow("xz") << int(DefinitionContainer::Xz);
    QTest::newRow("legacy lzma") << int(DefinitionContainer::LegacyLzma);
}

void TestEmulatedKeyboard::identity_and_definition_download()
{
    QFETCH(int, container);
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.container = DefinitionContainer(container);
    c.keyboard_id = 0x0102030405060708ULL;
    c.kelo_protocol = 4;
    EmulatorFixture f(c);

    // 0x01 replies with 0x00 0x09 in bytes 1-2, the same 9 the Keyboard test reads as
    // via_protocol.
    QCOMPARE(f.send({0x01}), EmulatorFixture::padded({0x01, 0x00, 0x09}));
    // Protocol 4 as 32 bits and keyboard_id as 64 bits, each low byte first, then zeros to 32
    // bytes.
    QCOMPARE(f.send({0xFE, 0x00}), hex("04000000"
                                       "0807060504030201") +
                                       QByteArray(20, '\0'));

    QByteArray size_reply = f.send({0xFE, 0x01});
    // Size is little-endian; e.g. bytes 10 02 00 00 give 0x210 = 528 bytes.
    quint32 size = quint8(size_reply[0]) | quint8(size_reply[1]) << 8 |
                   quint8(size_reply[2]) << 16 | quint32(quint8(size_reply[3])) << 24;
    QCOMPARE(int(size), f.emu->definition_blob().size());
    QByteArray packed;
    // Blocks are 32 bytes with the block number sent low byte first; 528 bytes need 17 blocks (0
    // to 16), and truncate drops the padding of the last one.
    for (quint32 block = 0; block * 32 < size; ++block)
        packed += f.send({0xFE, 0x02, int(block & 0xFF), int(block >> 8), 0, 0});
    packed.truncate(int(size));
    QCOMPARE(nlohmann::json::parse(unpack(packed).toStdString()), c.definition);
    // Past the end: zeros, and a huge block number does not overflow.
    QCOMPARE(f.send({0xFE, 0x02, 0x00, 0x01, 0x00, 0x00}), QByteArray(32, '\0'));
    QCOMPARE(f.send({0xFE, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}), QByteArray(32, '\0'));
}

void TestEmulatedKeyboard::keymap_buffer_and_writes()
{
    EmulatorFixture f;
    // 0x11 replies with the layer count, 3.
    QCOMPARE(f.send({0x11}), EmulatorFixture::padded({0x11, 3}));
    // 3 layers x 2 rows x 10 cols x 2 bytes = 120 bytes; layer 2, row 1, col 9 at 118.
    QByteArray buffer;
    // Pieces of at most 28 bytes because the reply spends 4 bytes on the echoed header: offsets 0,
    // 28, 56, 84 and 112, the last piece 8 bytes.
    for (int offset = 0; offset < 120; offset += 28) {
        int n = qMin(28, 120 - offset);
        QByteArray reply = f.send({0x12, offset >> 8, offset & 0xFF, n});
        QCOMPARE(reply.left(4), EmulatorFixture::msg({0x12, offset >> 8, offset & 0xFF, n}));
        buffer += reply.mid(4, n);
    }
    QCOMPARE(buffer.size(), 120);
    QCOMPARE(buffer.mid(0, 2), hex("0029"));
    // Keycodes are big-endian; the byte offset is ((layer * 2 + row) * 10 + col) * 2, so (2,1,9)
    // gives (50 + 9) * 2 = 118.
    QCOMPARE(buffer.mid(118, 2), hex("5101"));

    // 0x05 takes layer, row, col and a big-endian keycode, and echoes the request.
    QCOMPARE(f.send({0x05, 1, 1, 3, 0x12, 0x34}),
             EmulatorFixture::padded({0x05, 1, 1, 3, 0x12, 0x34}));
    QCOMPARE(f.emu->keycode(1, 1, 3), quint16(0x1234));
    QCOMPARE(f.send({0x04, 1, 1, 3}).mid(4, 2), hex("1234"));
    // Outside the matrix: ignored, and the buffer reads zeros past its end.
    f.send({0x05, 3, 0, 0, 0x00, 0x04});
    f.send({0x05, 0, 2, 0, 0x00, 0x04});
    // From offset 118 only 2 keymap bytes remain of the 28 asked for; the rest read as zeros.
    QCOMPARE(f.send({0x12, 0x00, 118, 28}).mid(4, 4), hex("51010000"));
    // The bootloader keycode is refused while locked, taken once unlocked.
    f.send({0x05, 0, 0, 1, 0x5C, 0x00});
    QCOMPARE(f.emu->keycode(0, 0, 1), quint16(0));
    // Holding the keys, starting and polling three times matches unlock_counter 3 in small_config.
    f.emu->hold_unlock_keys();
    f.send({0xFE, 0x06});
    for (int i = 0; i < 3; ++i)
        f.send({0xFE, 0x07});
    QVERIFY(f.emu->unlocked());
    f.send({0x05, 0, 0, 1, 0x5C, 0x00});
    QCOMPARE(f.emu->keycode(0, 0, 1), quint16(0x5C00));
}

void TestEmulatedKeyboard::encoders()
{
    EmulatorFixture f;
    QCOMPARE(f.emu->encoder_count(), 2);
    // 0xFE 0x03 layer, encoder replies with two big-endian keycodes, direction 0 then 1; layer 1
    // encoder 1 direction 0 holds 0x00A9 from small_config.
    QCOMPARE(f.send({0xFE, 0x03, 1, 1}), EmulatorFixture::padded({0x00, 0xA9, 0x00, 0x00}));
    // 0xFE 0x04 takes layer, encoder, direction and a big-endian keycode, and echoes the request.
    QCOMPARE(f.send({0xFE, 0x04, 2, 0, 1, 0x51, 0x02}),
             EmulatorFixture::padded({0xFE, 0x04, 2, 0, 1, 0x51, 0x02}));
    QCOMPARE(f.emu->encoder_keycode(2, 0, 1), quint16(0x5102));
    QCOMPARE(f.send({0xFE, 0x03, 2, 0}), EmulatorFixture::padded({0x00, 0x00, 0x51, 0x02}));
    // No such encoder, direction or layer.
    QCOMPARE(f.send({0xFE, 0x03, 0, 2}), QByteArray(32, '\0'));
    // Direction 2 and layer 3 are out of range and change nothing.
    f.send({0xFE, 0x04, 0, 0, 2, 0x00, 0x04});
    f.send({0xFE, 0x04, 3, 0, 0, 0x00, 0x04});
    QCOMPARE(f.emu->encoder_keycode(0, 0, 0), quint16(0));
}

void TestEmulatedKeyboard::layout_options()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.layout_options = 0x01020304;
    EmulatorFixture f(c);
    // Layout options are a big-endian 32-bit value in bytes 2-5.
    QCOMPARE(f.send({0x02, 0x02}), EmulatorFixture::padded({0x02, 0x02, 0x01, 0x02, 0x03, 0x04}));
    // 0x03 0x02 sets them in the same byte order: 80 00 00 05 gives 0x80000005.
    f.send({0x03, 0x02, 0x80, 0x00, 0x00, 0x05});
    QCOMPARE(f.emu->layout_options(), quint32(0x80000005));
    QCOMPARE(f.send({0x02, 0x02}).mid(2, 4), hex("80000005"));
}

void TestEmulatedKeyboard::macro_buffer_needs_unlock()
{
    EmulatorFixture f;
    // 0x0C replies with the macro count, 0x0D with the buffer size as a big-endian 16-bit value,
    // 40.
    QCOMPARE(f.send({0x0C}), EmulatorFixture::padded({0x0C, 4}));
    QCOMPARE(f.send({0x0D}), EmulatorFixture::padded({0x0D, 0x00, 40}));
    // 0x0E takes a big-endian offset and a length; the data follows the 4-byte header.
    QCOMPARE(f.send({0x0E, 0, 0, 6}),
             EmulatorFixture::padded({0x0E, 0, 0, 6, 'a', 'b', 0, 'c', 0, 0}));
    // The last piece stops at the buffer's end.
    QCOMPARE(f.send({0x0E, 0, 38, 4}), EmulatorFixture::padded({0x0E, 0, 38, 4}));

    QByteArray write = EmulatorFixture::msg({0x0F, 0, 1, 3, 'x', 'y', 'z'});
    // The write is echoed even though a locked board keeps its buffer unchanged.
    QCOMPARE(f.send(write), write + QByteArray(25, '\0'));
    QCOMPARE(f.emu->macro_buffer().left(5), QByteArray("ab\0c\0", 5));  // locked: unchanged

    f.emu->hold_unlock_keys();
    f.send({0xFE, 0x06});
    for (int i = 0; i < 3; ++i)
        f.send({0xFE, 0x07});
    f.send(write);
    // Offset 1 receives "xyz", overwriting "b", the 0 and "c".
    QCOMPARE(f.emu->macro_buffer().left(5), QByteArray("axyz\0", 5));
    // A piece reaching past the end writes only what fits.
    f.send({0x0F, 0, 39, 3, 'p', 'q', 'r'});
    QCOMPARE(f.emu->macro_buffer().size(), 40);
    // Byte 39 receives "p"; "q" and "r" are dropped and the buffer keeps its 40 bytes.
    QCOMPARE(f.emu->macro_buffer().right(1), QByteArray("p"));
}

void TestEmulatedKeyboard::dynamic_entries()
{
    EmulatorFixture f;
    // 0xFE 0x0D 0x00 replies with status 0 and the tap dance, combo and key override counts: 2, 1
    // and 1 from small_config.
    QCOMPARE(f.send({0xFE, 0x0D, 0x00}).left(3), hex("020101"));
    // Operation 0x01 reads a tap-dance entry: status 0, then five 16-bit values low byte first,
    // 0x29, 0x35, 0x39, 0 and 200 (0xC8).
    QCOMPARE(f.send({0xFE, 0x0D, 0x01, 0}).left(11), hex("00"
                                                         "2900"
                                                         "3500"
                                                         "3900"
                                                         "0000"
                                                         "c800"));
    QCOMPARE(f.send({0xFE, 0x0D, 0x01, 1}).left(11), QByteArray(11, '\0'));

    QByteArray combo =
        EmulatorFixture::msg({0xFE, 0x0D, 0x04, 0, 0x0D, 0, 0x0E, 0, 0, 0, 0, 0, 0x29, 0});
    // Operation 0x04 writes a combo; byte 0 is the status, and the ten entry bytes are stored as
    // sent and read back by 0x03.
    QCOMPARE(f.send(combo)[0], '\0');
    QCOMPARE(f.emu->combo(0), (EntryBytes{0x0D, 0, 0x0E, 0, 0, 0, 0, 0, 0x29, 0}));
    QCOMPARE(f.send({0xFE, 0x0D, 0x03, 0}).mid(1, 10), combo.mid(4, 10));

    // Key override: trigger, replacement, layers, three masks, options.
    f.send({0xFE, 0x0D, 0x06, 0, 0x2A, 0, 0x4C, 0, 0xFF, 0xFF, 0x02, 0x00, 0x02, 0x81});
    QCOMPARE(f.send({0xFE, 0x0D, 0x05, 0}).left(11), hex("00"
                                                         "2a00"
                                                         "4c00"
                                                         "ffff"
                                                         "02"
                                                         "00"
                                                         "02"
                                                         "81"));

    // Index out of range, an unknown operation, the bootloader keycode while locked.
    QCOMPARE(quint8(f.send({0xFE, 0x0D, 0x01, 2})[0]), quint8(0xFF));
    // Only one key override exists, so writing index 1 fails with 0xFF.
    QCOMPARE(quint8(f.send({0xFE, 0x0D, 0x06, 1})[0]), quint8(0xFF));
    QCOMPARE(quint8(f.send({0xFE, 0x0D, 0x07, 0})[0]), quint8(0xFF));
    // Writing tap dance 1 with the bootloader keycode 0x5C00 (sent as 00 5C) while locked fails,
    // and entry 1 stays empty.
    QCOMPARE(quint8(f.send({0xFE, 0x0D, 0x02, 1, 0, 0, 0x00, 0x5C})[0]), quint8(0xFF));
    QCOMPARE(f.emu->tap_dance(1), EntryBytes{});
    // A bootloader keycode as a combo input is no danger.
    QCOMPARE(f.send({0xFE, 0x0D, 0x04, 0, 0x00, 0x5C})[0], '\0');

    // Injected status: the next two status replies fail and change nothing.
    f.emu->fail_status(2, 0x07);
    QCOMPARE(f.send({0xFE, 0x0D, 0x01, 0})[0], '\x07');
    QCOMPARE(f.send({0xFE, 0x0D, 0x02, 0, 1, 0})[0], '\x07');
    QCOMPARE(f.emu->tap_dance(0)[0], quint8(0x29));
    // The third status reply is 0 again: the two injected failures were spent on the read and the
    // write.
    QCOMPARE(f.send({0xFE, 0x0D, 0x01, 0})[0], '\0');

    // Below protocol 4 the firmware has no such command.
    EmulatedKeyboardConfig old = EmulatorFixture::small_config();
    old.kelo_protocol = 3;
    EmulatorFixture g(old);
    // Without the command the reply is 0xFF followed by the echoed 0x0D, the same shape as any
    // unknown command.
    QCOMPARE(g.send({0xFE, 0x0D, 0x00}), EmulatorFixture::padded({0xFF, 0x0D}));
}

void TestEmulatedKeyboard::qmk_settings_pages_and_values()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    // Adds ids 10 to 29 to the three configured ones (2, 7, 8), 23 in all.
    for (quint16 id = 10; id < 30; ++id)
        c.qmk_settings.push_back({id, 1, id});
    EmulatorFixture f(c);

    // 23 ids: 16 on the first page, 7 and the terminator on the second.
    QByteArray first = f.send({0xFE, 0x09, 0, 0});
    // Ids are 16-bit, low byte first; the request's 16-bit argument is the id the page starts
    // after, 0 for the first page.
    QCOMPARE(first.left(8), hex("0200"
                                "0700"
                                "0800"
                                "0a00"));
    // Sixteen ids fill the 32 bytes, so page one ends with id 22 (0x16).
    QCOMPARE(first.right(2), hex("1600"));
    // Starting after 0x16 gives ids 23 to 29, then 0xFFFF in every remaining slot.
    QByteArray second = f.send({0xFE, 0x09, 0x16, 0});
    QCOMPARE(second.left(16), hex("1700"
                                  "1800"
                                  "1900"
                                  "1a00"
                                  "1b00"
                                  "1c00"
                                  "1d00"
                                  "ffff"));
    QCOMPARE(second.right(2), hex("ffff"));

    // A read replies with status 0 and the value low byte first: 200 is c8 00.
    QCOMPARE(f.send({0xFE, 0x0A, 7, 0}).left(3), hex("00c800"));
    // Writes 300 as 2c 01; setting 7 is two bytes wide per small_config's {7, 2, 200}.
    QCOMPARE(f.send({0xFE, 0x0B, 7, 0, 0x2C, 0x01})[0], '\0');
    QCOMPARE(f.emu->qmk_setting(7), std::optional<quint32>(300));
    QCOMPARE(f.send({0xFE, 0x0A, 7, 0}).left(3), hex("002c01"));
    // A one-byte setting takes one byte of the value.
    f.send({0xFE, 0x0B, 8, 0, 0x05, 0x77});
    // Setting 8 is one byte wide, so the 0x77 is not stored.
    QCOMPARE(f.emu->qmk_setting(8), std::optional<quint32>(5));
    // Unknown id: failure status.
    QCOMPARE(quint8(f.send({0xFE, 0x0A, 3, 0})[0]), quint8(0xFF));
    QCOMPARE(quint8(f.send({0xFE, 0x0B, 3, 0, 1})[0]), quint8(0xFF));
    QVERIFY(!f.emu->qmk_setting(3));

    // 0xFE 0x0C brings settings 7 and 8 back to the values small_config gave them.
    f.send({0xFE, 0x0C});
    QCOMPARE(f.emu->qmk_setting(7), std::optional<quint32>(200));
    QCOMPARE(f.emu->qmk_setting(8), std::optional<quint32>(3));

    // A faulty list: pages without the terminator.
    f.emu->omit_list_terminator(true);
    // After id 29 no ids remain, and without the terminator the page is all zeros.
    QCOMPARE(f.send({0xFE, 0x09, 0x1D, 0}), QByteArray(32, '\0'));
}

void TestEmulatedKeyboard::kelorgb_lighting()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.logo_light = true;
    c.kelorgb_effects.clear();
    for (quint16 id = 1; id <= 20; ++id)
        c.kelorgb_effects.push_back(id);
    EmulatorFixture f(c);
    // The reply carries the configured maximum brightness, 150, in byte 4.
    QCOMPARE(f.send({0x08, 0x40}), EmulatorFixture::padded({0x08, 0x40, 0x01, 0x00, 150, 0x11}));

    // Pages of fifteen ids above the one given; the second ends with the terminator.
    QByteArray page = f.send({0x08, 0x42, 0, 0});
    QCOMPARE(page.left(6), hex("0842"
                               "0100"
                               "0200"));
    // Fifteen 2-byte ids after the 2-byte echo fill the 32 bytes, so page one ends at id 15.
    QCOMPARE(page.right(2), hex("0f00"));
    // Starting after 15 gives ids 16 to 20, then 0xFFFF to the end.
    page = f.send({0x08, 0x42, 15, 0});
    QCOMPARE(page.mid(2, 12), hex("1000"
                                  "1100"
                                  "1200"
                                  "1300"
                                  "1400"
                                  "ffff"));
    QCOMPARE(page.right(2), hex("ffff"));
    // A faulty list: the last ids, then zeros instead of the terminator.
    f.emu->omit_list_terminator(true);
    // Starting after 19 only id 20 (0x14) remains, followed by zeros.
    QCOMPARE(f.send({0x08, 0x42, 19, 0}), EmulatorFixture::padded({0x08, 0x42, 0x14, 0x00}));
    f.emu->omit_list_terminator(false);

    // Mode, speed, colour; brightness held to the maximum; controller switches.
    f.send({0x07, 0x41, 0x02, 0x00, 90, 10, 20, 250});
    // Sets four switches, read back as 0, 1, 1, 1 after the HSV bytes.
    f.send({0x07, 0x43, 0, 1, 1, 1});
    QCOMPARE(f.send({0x08, 0x41}),
             EmulatorFixture::padded({0x08, 0x41, 0x02, 0x00, 90, 10, 20, 150, 0, 1, 1, 1}));
    // An effect the firmware lacks is ignored, the rest applies.
    f.send({0x07, 0x41, 0x30, 0x00, 91, 11, 21, 31});
    EmulatedLighting l = f.emu->lighting();
    QCOMPARE(l.rgb_mode, quint16(2));
    QCOMPARE(l.rgb_speed, quint8(91));
    // A value of 31 is within the maximum, so it is kept as sent.
    QCOMPARE(l.rgb_hsv, (std::array<quint8, 3>{11, 21, 31}));
    // Facilities the board does not have are unknown values.
    QCOMPARE(f.send({0x08, 0x46}), EmulatorFixture::padded({0xFF, 0x46}));
    QCOMPARE(f.send({0x07, 0x80, 5}), EmulatorFixture::padded({0xFF, 0x80, 5}));
}

void TestEmulatedKeyboard::underglow_indicators_and_save()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.underglow_engine = true;
    c.indicators = true;
    c.underglow_effects = {4, 5};
    c.indicator_effects = {1, 2, 3};
    c.ug_maximum_brightness = 100;
    c.indicator_led_count = 7;
    c.logo_light = true;
    EmulatorFixture f(c);

    // Byte 4 carries ug_maximum_brightness, 100, apart from the 150 set for rgb.
    QCOMPARE(f.send({0x08, 0x45})[4], char(100));
    QCOMPARE(f.send({0x08, 0x47, 0, 0}).mid(2, 6), hex("0400"
                                                       "0500"
                                                       "ffff"));
    // A value of 200 reads back as 100 (0x64), the underglow maximum.
    f.send({0x07, 0x44, 0x05, 0x00, 33, 1, 2, 200});
    QCOMPARE(f.send({0x08, 0x46}).left(8), hex("0846"
                                               "0500"
                                               "21"
                                               "0102"
                                               "64"));

    // Indicator modes (17 bytes) and LEDs (15 bytes), read back in their own layouts.
    f.send({0x07, 0x45, 1, 0, 2, 0, 3, 0, 10, 11, 12, 20, 21, 22, 30, 31, 32});
    QCOMPARE(f.send({0x08, 0x49}).left(17), hex("0849"
                                                "010002000300"
                                                "0a0b0c"
                                                "141516"
                                                "1e1f20"));
    f.send({0x07, 0x46, 1, 0, 0, 4, 5, 6, 0, 1, 0, 0, 0, 1, 1, 1, 0});
    QCOMPARE(f.send({0x08, 0x48}).left(18), hex("0848"
                                                "010000"
                                                "040506"
                                                "07"
                                                "000100"
                                                "000001"
                                                "010100"));

    // Save stores the lighting and, with 0x0B, the indicators; a replug brings back
    // what was saved.
    EmulatedLighting before = f.emu->lighting();
    // 0x09 saves the lighting only, so the mode change after it is not kept; 0x09 0x0B then saves
    // the indicators, and the change after that is not kept either.
    f.send({0x09});
    f.send({0x07, 0x44, 0x04, 0x00, 1, 1, 1, 1});
    f.send({0x09, 0x0B});
    f.send({0x07, 0x45, 0, 0, 0, 0, 0, 0});
    QVERIFY(f.emu->saved_lighting() == before);
    QCOMPARE(f.emu->saved_indicators().mode, (std::array<quint16, 3>{1, 2, 3}));
    // Unplugging and plugging back loads the saved lighting and indicators.
    f.backend.unplug(f.emu);
    f.backend.plug(f.emu);
    QVERIFY(f.emu->lighting() == before);
    QCOMPARE(f.emu->indicators().mode, (std::array<quint16, 3>{1, 2, 3}));
}

void TestEmulatedKeyboard::qmk_rgblight_and_backlight()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.kelorgb = false;
    c.qmk_rgblight = true;
    c.qmk_backlight = true;
    EmulatorFixture f(c);
    f.send({0x07, 0x80, 30});
    f.send({0x07, 0x81, 7});
    f.send({0x07, 0x82, 9});
    f.send({0x07, 0x83, 10, 20});
    f.send({0x07, 0x09, 40});
    f.send({0x07, 0x0A, 1});
    QCOMPARE(f.send({0x08, 0x80}), EmulatorFixture::padded({0x08, 0x80, 30}));
    QCOMPARE(f.send({0x08, 0x81})[2], char(7));
    QCOMPARE(f.send({0x08, 0x82})[2], char(9));
    QCOMPARE(f.send({0x08, 0x83}).left(4), hex("08830a14"));
    QCOMPARE(f.send({0x08, 0x09})[2], char(40));
    QCOMPARE(f.send({0x08, 0x0A})[2], char(1));
    QCOMPARE(f.send({0x08, 0x40}), EmulatorFixture::padded({0xFF, 0x40}));
}

void TestEmulatedKeyboard::unlock_sequence()
{
    EmulatorFixture f;
    // Byte 0 is the unlocked flag and byte 1 the in-progress flag; the unlock keys follow as row,
    // col pairs (0,0) and (1,9), then 0xFF padding.
    QCOMPARE(f.send({0xFE, 0x05}), hex("0000"
                                       "0000"
                                       "0109") +
                                       QByteArray(26, '\xFF'));
    f.send({0xFE, 0x06});
    QCOMPARE(f.send({0xFE, 0x05}).left(2), hex("0001"));

    // Not held: the counter stays at its start; held: it falls by one per poll.
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("000103"));
    f.emu->press(0, 0);
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("000103"));
    f.emu->press(1, 9);
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("000102"));
    // Letting go starts again.
    f.emu->release(1, 9);
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("000103"));
    f.emu->hold_unlock_keys();
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("000102"));
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("000101"));
    // The poll that reaches zero reports unlocked and clears the in-progress flag and the counter.
    QCOMPARE(f.send({0xFE, 0x07}).left(3), hex("010000"));
    QVERIFY(f.emu->unlocked());
    QCOMPARE(f.send({0xFE, 0x05}).left(2), hex("0100"));

    // 0xFE 0x08 locks the board again.
    f.send({0xFE, 0x08});
    QVERIFY(!f.emu->unlocked());
    QCOMPARE(f.send({0xFE, 0x05}).left(2), hex("0000"));
    // A replug locks a keyboard unlocked in an earlier session.
    f.send({0xFE, 0x06});
    for (int i = 0; i < 3; ++i)
        f.send({0xFE, 0x07});
    f.backend.unplug(f.emu);
    f.backend.plug(f.emu);
    QVERIFY(!f.emu->unlocked());
}

void TestEmulatedKeyboard::switch_matrix_packing()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    c.definition["matrix"]["cols"] = 16;
    c.start_unlocked = true;
    EmulatorFixture f(c);
    f.emu->press(0, 9);
    f.emu->press(0, 0);
    f.emu->press(1, 15);
    // Two bytes per row, highest columns first.
    QCOMPARE(f.send({0x02, 0x03}), EmulatorFixture::padded({0x02, 0x03, 0x02, 0x01, 0x80, 0x00}));
    f.emu->release_all();
    QCOMPARE(f.send({0x02, 0x03}), EmulatorFixture::padded({0x02, 0x03}));

    // A locked keyboard tells nothing about its switches.
    f.emu->press(0, 0);
    // 0xFE 0x08 locks the board that started unlocked; with a key still pressed, the matrix reads
    // empty.
    f.send({0xFE, 0x08});
    QCOMPARE(f.send({0x02, 0x03}), EmulatorFixture::padded({0x02, 0x03}));
}

void TestEmulatedKeyboard::bad_requests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    auto p = [](std::initializer_list<int> b) { return EmulatorFixture::padded(b); };
    // A rejected command replies with 0xFF in byte 0 and the rest of the request echoed, except in
    // the rows below that expect otherwise.
    QTest::newRow("unknown command") << p({0x42, 1, 2}) << p({0xFF, 1, 2});
    QTest::newRow("command zero") << p({}) << p({0xFF});
    QTest::newRow("unknown keyboard value") << p({0x02, 0x09}) << p({0xFF, 0x09});
    QTest::newRow("unknown value to set") << p({0x03, 0x07, 1}) << p({0xFF, 0x07, 1});
    QTest::newRow("unknown kelo command") << p({0xFE, 0x33}) << p({0xFF, 0x33});
    QTest::newRow("unknown lighting value") << p({0x08, 0x99}) << p({0xFF, 0x99});
    // Offset 0xFFF0 with length 0xFF lies past the buffer: only the header is echoed, with no data
    // and no 0xFF.
    QTest::newRow("oversized keymap read")
        << p({0x12, 0xFF, 0xF0, 0xFF}) << p({0x12, 0xFF, 0xF0, 0xFF});
    QTest::newRow("keycode outside the matrix")
        << p({0x05, 9, 9, 9, 1, 1}) << p({0x05, 9, 9, 9, 1, 1});
    // The encoder read has no status byte, so an invalid encoder reads as all zeros.
    QTest::newRow("encoder outside") << p({0xFE, 0x03, 200, 200}) << p({});
}

void TestEmulatedKeyboard::bad_requests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    EmulatorFixture f;
    QCOMPARE(f.send(request), reply);
    // The keyboard answers normally afterwards.
    QCOMPARE(f.send({0x11}), EmulatorFixture::padded({0x11, 3}));
}

void TestEmulatedKeyboard::plain_via_firmware_has_no_kelo_commands()
{
    EmulatedKeyboardConfig c = EmulatorFixture::small_config();
    // A protocol of -1 leaves out the 0xFE command set.
    c.kelo_protocol = -1;
    c.serial_number = "123456";
    EmulatorFixture f(c);
    // Even 0xFE 0x00 is unknown here, answered by 0xFF and the echoed 0x00.
    QCOMPARE(f.send({0xFE, 0x00}), EmulatorFixture::padded({0xFF}));
    // Without the Kelo lock, macros can be written directly.
    f.send({0x0F, 0, 0, 1, 'z'});
    QCOMPARE(f.emu->macro_buffer()[0], 'z');
}

QTEST_GUILESS_MAIN(TestEmulatedKeyboard)
#include "test_emulated_keyboard.moc"
