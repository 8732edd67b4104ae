/*
 * Builds Kabu bootloader messages and pushes fixed-size reports with retries. Each command is
 * "VC", the operation byte and its arguments, padded by pad_for_kabu. That call throws past 64
 * bytes, so the arguments may take at most 61.
 */
#include "core/firmware/kabu.h"

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_send.h"

QByteArray kabu_command(quint8 operation, const QByteArray& arguments)
{
    QByteArray msg("VC");
    msg.append(char(operation));
    msg.append(arguments);
    return pad_for_kabu(msg);
}

QByteArray kabu_flash_command(quint16 chunks)
{
    QByteArray count;
    // The low byte comes first: 300 chunks (0x012C) go out as 0x2C, 0x01.
    count.append(char(chunks & 0xFF));
    count.append(char(chunks >> 8));
    return kabu_command(KABU_CMD_FLASH, count);
}

bool send_retries(KeloDevice& device, const QByteArray& data, int retries)
{
    if (data.size() != KABU_CHUNK_SIZE)
        throw RuntimeError("sending invalid data length");
    for (int attempt = 0; attempt < retries; ++attempt) {
        int written = device.send(data);
        if (written == KABU_CHUNK_SIZE + 1)
            return true;
        // A short, non-negative count ends at once. Only a negative count is paused for and
        // retried, so the default 200 attempts pause at most 2 s in all.
        if (written >= 0)
            return false;
        hid_sleep(KABU_RETRY_PAUSE_MS);
    }
    return false;
}
