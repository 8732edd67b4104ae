/*
 * Reads fields out of a firmware buffer at fixed offsets and runs the checks a file must pass
 * before it is flashed. field returns empty for any buffer too short to hold the field, so every
 * accessor yields empty or zero instead of reading past the end. check_firmware runs the checks in
 * two groups, size and signature first, then payload, digest and chunk count, and returns the
 * first fault text.
 */
#include "core/firmware/firmware_file.h"

#include <QCryptographicHash>
#include <QIODevice>

namespace {
const QByteArray MAGIC_V0 = "KELOFW00";
const QByteArray MAGIC_V1 = "KELOFW01";

// In a 20-byte file, offset 8 size 8 gives bytes 8 to 15, while offset 16 size 8 needs 24 bytes
// and gives empty.
QByteArray field(const QByteArray& file, int offset, int size)
{
    return file.size() >= offset + size ? file.mid(offset, size) : QByteArray();
}
}  // namespace

QByteArray firmware_magic(const QByteArray& file)
{
    return field(file, 0, 8);
}

QByteArray firmware_uid(const QByteArray& file)
{
    return field(file, 8, FIRMWARE_UID_SIZE);
}

quint64 firmware_build_time(const QByteArray& file)
{
    QByteArray bytes = field(file, 16, 8);
    quint64 v = 0;
    // Little-endian, so it folds from the last byte down: bytes 10 27 00 00 00 00 00 00 give
    // 0x2710, which is 10000.
    for (int i = bytes.size() - 1; i >= 0; --i)
        v = v << 8 | quint8(bytes[i]);
    return v;
}

QByteArray firmware_digest(const QByteArray& file)
{
    return field(file, 32, 32);
}

QByteArray firmware_payload(const QByteArray& file)
{
    return file.mid(FIRMWARE_HEADER_SIZE);
}

QByteArray padded_payload(const QByteArray& file)
{
    QByteArray payload = firmware_payload(file);
    // A 130-byte payload leaves rest 2, gets 62 zero bytes and becomes 192 bytes, three chunks.
    int rest = payload.size() % KABU_CHUNK_SIZE;
    if (rest != 0)
        payload += QByteArray(KABU_CHUNK_SIZE - rest, '\0');
    return payload;
}

qint64 firmware_chunk_count(const QByteArray& file)
{
    // Clamped so a file shorter than the header counts 0 chunks; then ceiling division: 130
    // payload bytes give (130 + 63) / 64 = 3.
    qint64 size = qMax(0, file.size() - FIRMWARE_HEADER_SIZE);
    return (size + KABU_CHUNK_SIZE - 1) / KABU_CHUNK_SIZE;
}

QByteArray payload_sha256(const QByteArray& file)
{
    return QCryptographicHash::hash(firmware_payload(file), QCryptographicHash::Sha256);
}

QString check_firmware_size(qint64 size)
{
    if (size > FIRMWARE_MAX_FILE_SIZE)
        return "错误: 固件过大. 请检查是否选择了正确的文件";
    return QString();
}

QString check_firmware_signature(const QByteArray& file)
{
    QByteArray magic = firmware_magic(file);
    // Tested before the length, so a short file with the wrong magic reports a bad signature; a
    // file under 8 bytes has empty magic.
    if (magic != MAGIC_V0 && magic != MAGIC_V1)
        return "错误: 无效的签名";
    // A file cut inside its header has no digest to check against.
    if (file.size() < FIRMWARE_HEADER_SIZE)
        return "错误: 固件文件不完整";
    return QString();
}

QString check_firmware_payload(const QByteArray& file)
{
    if (file.size() <= FIRMWARE_HEADER_SIZE)
        return "错误: 固件为空. 请检查是否选择了正确的文件";
    return QString();
}

QString check_firmware_digest(const QByteArray& file)
{
    QByteArray expected = firmware_digest(file);
    QByteArray got = payload_sha256(file);
    if (expected != got)
        return QString("错误: 固件完整性检查失败\n\texpected=%1\n\tgot=%2")
            .arg(QString::fromLatin1(expected.toHex()), QString::fromLatin1(got.toHex()));
    return QString();
}

QString check_firmware_chunks(const QByteArray& file)
{
    qint64 count = firmware_chunk_count(file);
    if (count > KABU_MAX_CHUNKS)
        return QString("错误: 固件过大: %1 个数据块, 引导加载程序最多接受 %2 个")
            .arg(count)
            .arg(KABU_MAX_CHUNKS);
    return QString();
}

QString check_firmware(const QByteArray& file)
{
    // Each braced list is built in full before its loop, so every check of a group runs even after
    // an earlier one in it has failed; only the second group waits on the first.
    for (const QString& problem :
         {check_firmware_size(file.size()), check_firmware_signature(file)})
        if (!problem.isEmpty())
            return problem;
    for (const QString& problem :
         {check_firmware_payload(file), check_firmware_digest(file), check_firmware_chunks(file)})
        if (!problem.isEmpty())
            return problem;
    return QString();
}

QString read_firmware(QIODevice& file, QByteArray* data)
{
    // Cleared first so a refused file leaves the caller an empty buffer. The size comes from the
    // device before anything is read.
    data->clear();
    QString problem = check_firmware_size(file.size());
    if (!problem.isEmpty())
        return problem;
    *data = file.readAll();
    return check_firmware(*data);
}

QString uid_hex(const QByteArray& uid)
{
    return QString::fromLatin1(uid.toHex());
}
