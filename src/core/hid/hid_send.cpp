/*
 * hid_send writes a 33-byte report (report id 0 plus 32 bytes) and reads one reply, retrying
 * failed attempts. The other helpers split data into pieces or zero-pad replies and bootloader
 * messages.
 */
#include "core/hid/hid_send.h"

#include "core/app/errors.h"
#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"

namespace {
constexpr int READ_TIMEOUT_MS = 500;
constexpr int RETRY_PAUSE_MS = 500;
constexpr int KABU_MSG_LEN = 64;
}  // namespace

QByteArray hid_send(HidHandle* dev, const QByteArray& msg, int retries)
{
    if (msg.size() > MSG_LEN)
        throw RuntimeError("message must be less than 32 bytes");
    if (!dev)
        throw RuntimeError(DEVICE_GONE_MESSAGE);
    // A 5-byte message becomes one id byte, the 5 bytes and 27 zeros, 33 in all. The write count
    // must equal this for the attempt to go on.
    QByteArray report(1, '\0');
    report += msg;
    report += QByteArray(MSG_LEN - msg.size(), '\0');

    for (int attempt = 0; attempt < retries; ++attempt) {
        if (attempt > 0)
            hid_sleep(RETRY_PAUSE_MS);
        const int written = dev->write(report);
        // gone() is asked only after a negative count, so an error from a device that is still
        // present fails just this attempt.
        if (written < 0 && dev->gone())
            throw RuntimeError(DEVICE_GONE_MESSAGE);
        if (written != report.size())
            continue;
        QByteArray reply;
        const int read = dev->read(reply, MSG_LEN, READ_TIMEOUT_MS);
        if (read < 0 && dev->gone())
            throw RuntimeError(DEVICE_GONE_MESSAGE);
        // A read time-out (0) is retried like a failed write. With retries at 0 or below the loop
        // never runs and the call throws.
        if (read <= 0)
            continue;
        return reply;
    }
    throw RuntimeError("failed to communicate with the device");
}

QList<QByteArray> chunks(const QByteArray& data, int size)
{
    QList<QByteArray> out;
    // 70 bytes in pieces of 32 give 32, 32 and 6 bytes. Empty data gives an empty list.
    for (int i = 0; i < data.size(); i += size)
        out.append(data.mid(i, size));
    return out;
}

QByteArray padded_reply(QByteArray reply)
{
    if (reply.size() < MSG_LEN)
        reply.append(QByteArray(MSG_LEN - reply.size(), '\0'));
    return reply;
}

QByteArray pad_for_kabu(const QByteArray& msg)
{
    if (msg.size() > KABU_MSG_LEN)
        throw RuntimeError("kabu message too long");
    return msg + QByteArray(KABU_MSG_LEN - msg.size(), '\0');
}
