#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// The firmware file (.kfw): a 64-byte header, then the image. Numbers are little-endian.
//   0   8  magic "KELOFW00" or "KELOFW01"
//   8   8  UID of the keyboard the image is built for
//  16   8  build time, seconds since 1970-01-01 UTC
//  24   8  reserved
//  32  32  SHA-256 of the payload
//  64   -  payload
constexpr int FIRMWARE_HEADER_SIZE = 64;
constexpr int FIRMWARE_UID_SIZE = 8;
constexpr qint64 FIRMWARE_MAX_FILE_SIZE = 10485760;
// Every report to the bootloader, and every piece of payload, is this long.
constexpr int KABU_CHUNK_SIZE = 64;
// The flash command carries the chunk count in 16 bits.
constexpr int KABU_MAX_CHUNKS = 65535;

// Field access; each is empty (or 0) when the file is too short to hold the field.
QByteArray firmware_magic(const QByteArray& file);
QByteArray firmware_uid(const QByteArray& file);
quint64 firmware_build_time(const QByteArray& file);
QByteArray firmware_digest(const QByteArray& file);
QByteArray firmware_payload(const QByteArray& file);

// The payload padded with zero bytes to a whole number of chunks.
QByteArray padded_payload(const QByteArray& file);
// Chunks needed for the padded payload.
qint64 firmware_chunk_count(const QByteArray& file);

// SHA-256 of the payload.
QByteArray payload_sha256(const QByteArray& file);

// Each check returns the log text of the fault, or an empty string when the file passes.
QString check_firmware_size(qint64 size);
QString check_firmware_signature(const QByteArray& file);
// A header without payload (its digest is that of nothing) would "flash" zero chunks.
QString check_firmware_payload(const QByteArray& file);
QString check_firmware_digest(const QByteArray& file);
QString check_firmware_chunks(const QByteArray& file);
// All of the above, in that order: the first fault, or empty.
QString check_firmware(const QByteArray& file);
// Reads an opened firmware file into data and checks it: the first fault, or empty. A
// file too big is refused before it is read.
QString read_firmware(QIODevice& file, QByteArray* data);

// The UID as lower-case hexadecimal, in stored byte order.
QString uid_hex(const QByteArray& uid);
