/*
 * Emulates a Kabu bootloader device: a single vendor-page interface that answers commands starting
 * with 'V','C' with 64-byte replies. A flash command sets how many reports to expect. Until they
 * have all arrived, every report is taken as image data; after that the image is kept and the
 * transfer counts as complete. A reboot either makes the bootloader leave the bus or hands the bus
 * back to its EmulatedKeyboard, passing on whether a new image arrived and whether an insecure
 * start was asked for.
 */
#include <algorithm>
#include "emulator/emulated_keyboard.h"

#include "emulator/emulator_backend.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr quint8 KABU_VERSION = 0x00;
constexpr quint8 KABU_UID = 0x01;
constexpr quint8 KABU_FLASH = 0x02;
constexpr quint8 KABU_REBOOT = 0x03;
constexpr quint8 KABU_ENABLE_INSECURE = 0x04;
constexpr int KABU_REPORT = 64;
}  // namespace

EmulatedBootloader::EmulatedBootloader(EmulatedKeyboard* keyboard, quint8 version,
                                       const QByteArray& uid, quint16 vendor_id, quint16 product_id)
    : keyboard_(keyboard), version_(version), vendor_id_(vendor_id), product_id_(product_id)
{
    set_uid(uid);
}

void EmulatedBootloader::set_uid(const QByteArray& uid)
{
    Lock lock(emulator_mutex());
    // The uid is always exactly eight bytes: a 3-byte uid gets five zero bytes added, and a
    // 12-byte one loses its last four.
    uid_ = uid.left(8) + QByteArray(8 - std::min(8, int(uid.size())), '\0');
}

QList<HidDeviceInfo> EmulatedBootloader::interfaces(const QByteArray& path_prefix) const
{
    HidDeviceInfo info;
    info.path = path_prefix + "/kabu";
    info.vendor_id = vendor_id_;
    info.product_id = product_id_;
    info.serial_number = "kabu:d4f8159c";
    info.manufacturer_string = "Kelo";
    info.product_string = "Kabu Bootloader";
    info.usage_page = 0xFF00;
    info.usage = 0x01;
    return {info};
}

void EmulatedBootloader::on_plug()
{
    // A new plug forgets any transfer in progress and any earlier insecure request.
    expected_ = received_ = 0;
    flashing_ = complete_ = insecure_ = false;
    incoming_.clear();
}

QList<QByteArray> EmulatedBootloader::receive(const QByteArray& report)
{
    if (flashing_) {
        // Every report of a running transfer is payload, whatever it starts with.
        incoming_ += report;
        // Each report counts as one chunk whatever its content: with expected_ at 3, the third
        // report completes the image.
        if (++received_ == expected_) {
            flashing_ = false;
            complete_ = true;
            damaged_ = false;
            image_ = incoming_;
        }
        return {};
    }
    if (report.size() < 3 || report[0] != 'V' || report[1] != 'C')
        return {};
    QByteArray reply(KABU_REPORT, '\0');
    switch (static_cast<quint8>(report[2])) {
    case KABU_VERSION:
        reply[0] = static_cast<char>(version_);
        return {reply};
    case KABU_UID:
        reply.replace(0, 8, uid_);
        return {reply};
    case KABU_FLASH:
        // The chunk count is little-endian in bytes 3 and 4: 0x10 then 0x02 means 0x0210, which is
        // 528 reports.
        expected_ = static_cast<quint8>(report[3]) | static_cast<quint8>(report[4]) << 8;
        received_ = 0;
        incoming_.clear();
        // A count of 0 completes at once with an empty image and marks nothing damaged.
        complete_ = expected_ == 0;
        flashing_ = expected_ > 0;
        damaged_ = flashing_;
        if (complete_)
            image_.clear();
        return {};
    case KABU_REBOOT:
        // A keyboard only starts from a whole image; an interrupted transfer (even
        // across a power cycle) leaves the bootloader waiting for another one.
        if (damaged_)
            return {};
        if (!keyboard_returns_) {
            if (bus())
                bus()->unplug(this);
            return {};
        }
        if (keyboard_)
            keyboard_->start_from_bootloader(complete_, insecure_);
        return {};
    case KABU_ENABLE_INSECURE:
        insecure_ = true;
        return {};
    default:
        return {};
    }
}

QByteArray EmulatedBootloader::image() const
{
    Lock lock(emulator_mutex());
    return image_;
}

int EmulatedBootloader::chunks_expected() const
{
    Lock lock(emulator_mutex());
    return expected_;
}

int EmulatedBootloader::chunks_received() const
{
    Lock lock(emulator_mutex());
    return received_;
}

void EmulatedBootloader::set_keyboard_returns(bool returns)
{
    Lock lock(emulator_mutex());
    keyboard_returns_ = returns;
}

bool EmulatedBootloader::insecure() const
{
    Lock lock(emulator_mutex());
    return insecure_;
}
