#pragma once

#include <QByteArray>
#include <QList>

class HidHandle;

// Length of every request to and reply from a keyboard.
constexpr int MSG_LEN = 32;
constexpr quint16 RAWHID_USAGE_PAGE = 0xFF60;
constexpr quint16 RAWHID_USAGE = 0x61;

// Sends one request (at most 32 bytes, zero-padded, report id 0 in front) and returns
// the reply, making up to `retries` attempts 0.5 s apart. Throws RuntimeError
// "failed to communicate with the device" when no attempt succeeds. An I/O error from a
// device that has left the system ends the attempts at once with DEVICE_GONE_MESSAGE;
// an I/O error from a device still there fails only that attempt.
QByteArray hid_send(HidHandle* dev, const QByteArray& msg, int retries = 1);

// A reply zero-padded to MSG_LEN: a short reply reads as zeros past its end.
QByteArray padded_reply(QByteArray reply);

// Consecutive pieces of `size` bytes, the last one shorter when needed.
QList<QByteArray> chunks(const QByteArray& data, int size);

// The message followed by zero bytes up to 64 bytes (messages to the Kabu bootloader).
QByteArray pad_for_kabu(const QByteArray& msg);
