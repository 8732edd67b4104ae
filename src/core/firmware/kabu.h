#pragma once

#include <QByteArray>

class KeloDevice;

// Commands of the Kabu bootloader: "VC", the operation, its arguments, zero-padded to
// 64 bytes.
constexpr quint8 KABU_CMD_VERSION = 0x00;
constexpr quint8 KABU_CMD_UID = 0x01;
constexpr quint8 KABU_CMD_FLASH = 0x02;
constexpr quint8 KABU_CMD_REBOOT = 0x03;
constexpr quint8 KABU_CMD_ENABLE_INSECURE = 0x04;
// Length of every bootloader reply read.
constexpr int KABU_REPLY_SIZE = 8;
// Attempts of send_retries, 10 ms apart while the device reports an error.
constexpr int KABU_SEND_RETRIES = 200;
constexpr int KABU_RETRY_PAUSE_MS = 10;

QByteArray kabu_command(quint8 operation, const QByteArray& arguments = QByteArray());
// The flash command announcing `chunks` reports of payload (16 bits, little-endian).
QByteArray kabu_flash_command(quint16 chunks);

// Sends one 64-byte report; true once the device took all 65 bytes (report id included).
// Retries while the device reports an error; any other short count ends at once.
// Throws RuntimeError "sending invalid data length" unless data is 64 bytes.
bool send_retries(KeloDevice& device, const QByteArray& data, int retries = KABU_SEND_RETRIES);
