#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/firmware/firmware_worker.h"
#include "core/hid/hid_backend.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

namespace {
struct Bus {
    Bus()
    {
        EmulatedKeyboardConfig config;
        config.keyboard_id = 0x4B454C4F5A513735ULL;  // the demo firmware's UID
        keyboard = backend.add_keyboard(config);
        set_hid_backend(&backend);
        set_hid_sleep([](int) {});
    }
    EmulatorBackend backend;
    EmulatedKeyboard* keyboard = nullptr;
};

// The first input byte says what the target mends before flashing. A mutated file
// almost never carries the digest of its own payload (nor the right UID), so without
// mending every input would stop at the checks and none would reach the transfer.
// Inputs that mend nothing keep fuzzing the checks themselves.
enum Mend : uint8_t { MEND_DIGEST = 1, MEND_UID = 2 };

QByteArray mended(const QByteArray& file, uint8_t mend, const QByteArray& uid)
{
    if (file.size() < FIRMWARE_HEADER_SIZE)
        return file;
    QByteArray out = file;
    if (mend & MEND_UID)
        out.replace(8, FIRMWARE_UID_SIZE, uid);
    if (mend & MEND_DIGEST)
        out.replace(32, 32, payload_sha256(out));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Bus bus;
    if (size == 0)
        return 0;
    const QByteArray file =
        mended(QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1)), data[0],
               bus.keyboard->bootloader()->uid());
    bus.backend.replace(bus.keyboard, bus.keyboard->bootloader());
    std::shared_ptr<KeloDevice> bootloader;
    for (const auto& d : find_kelo_devices(nlohmann::json(), true))
        if (dynamic_cast<KeloBootloader*>(d.get()))
            bootloader = d;
    if (!bootloader)
        abort();
    bootloader->open();

    int endings = 0;
    bool complete = false;
    FlashCallbacks cb;
    cb.log = [](const QString&) {};
    cb.progress = [](double) {};
    cb.complete = [&](const QString&) {
        ++endings;
        complete = true;
    };
    cb.error = [&](const QString&) { ++endings; };
    flash_firmware(*bootloader, file, false, cb);

    if (endings != 1)
        abort();
    bool acceptable =
        check_firmware(file).isEmpty() && firmware_uid(file) == bus.keyboard->bootloader()->uid();
    if (complete != acceptable)
        abort();
    if (complete && bus.keyboard->bootloader()->image() != padded_payload(file))
        abort();
    // Whatever happened, the next input starts from a plugged keyboard.
    bus.backend.replace(bus.keyboard->bootloader(), bus.keyboard);
    return 0;
}
