/*
 * Discovers compatible HID interfaces and wraps each one as a keyboard or a bootloader that opens
 * a shared HidConnection on demand. find_kelo_devices walks the backend's enumeration and
 * classifies each interface by serial-number magic or by its vendor and product pair in the VIA
 * stack's definitions; keyboards must also pass the raw-HID usage test. KeloDevice holds the open,
 * send, recv and close plumbing. KeloKeyboard::open builds a Keyboard object on the same
 * connection, and both get_uid overrides go through ask_uid, which opens a closed device only for
 * the duration of one request.
 */
#include "core/device/kelo_device.h"

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"

namespace {
// With OPEN_PAUSE_MS: up to ten tries, each failed one followed by a 1000 ms pause, so a node that
// never opens costs about ten seconds.
constexpr int OPEN_ATTEMPTS = 10;
constexpr int OPEN_PAUSE_MS = 1000;
// How long ask_uid waits for the identity reply.
constexpr int UID_TIMEOUT_MS = 500;

// Four upper-case hex digits, zero-padded: 0x4b1 gives "04B1".
QString hex4(quint16 v)
{
    return QString("%1").arg(v, 4, 16, QChar('0')).toUpper();
}

// Vendor in the high 16 bits, product in the low 16, written in decimal: vendor 0x1234, product
// 0x0001 gives 0x12340001, which is "305397761".
QString via_id_of(const HidDeviceInfo& desc)
{
    return QString::number(quint32(desc.vendor_id) * 65536u + desc.product_id);
}

void log_match(const HidDeviceInfo& d, const char* rule)
{
    KLOG_INFO(QString("Matching VID=%1, PID=%2, serial=%3, path=%4 - %5")
                  .arg(hex4(d.vendor_id), hex4(d.product_id), d.serial_number,
                       QString::fromUtf8(d.path), rule));
}
}  // namespace

KeloDevice::KeloDevice(const HidDeviceInfo& d) : desc(d) {}

KeloDevice::~KeloDevice() = default;

void KeloDevice::open(const nlohmann::json&)
{
    HidOpenError error;
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        std::unique_ptr<HidHandle> handle = hid_backend().open_path(desc.path, &error);
        if (handle) {
            // The old connection may be shared with a keyboard object, so it is shut before being
            // replaced rather than left open.
            close();
            connection = std::make_shared<HidConnection>(std::move(handle));
            return;
        }
        // Permissions do not change while we wait.
        if (error.denied)
            break;
        hid_sleep(OPEN_PAUSE_MS);
    }
    // The box says only what failed; the log keeps which node and the system's words.
    KLOG_WARNING(QString("open %1 failed: %2").arg(QString::fromUtf8(desc.path), error.text));
    // Only a refusal of access gives the denied message; any other failure, including ten
    // timeouts, gives the generic one.
    throw RuntimeError(error.denied ? OPEN_DENIED_MESSAGE : OPEN_FAILED_MESSAGE);
}

int KeloDevice::send(const QByteArray& data)
{
    if (!is_open())
        return -1;
    // The leading zero byte is the report id in front of the payload.
    return connection->handle()->write(QByteArray(1, '\0') + data);
}

QByteArray KeloDevice::recv(int length, int timeout_ms)
{
    QByteArray out;
    // A timeout and a read error both come back as an empty array.
    if (!is_open() || connection->handle()->read(out, length, timeout_ms) <= 0)
        return QByteArray();
    return out;
}

QByteArray KeloDevice::ask_uid(const QByteArray& request, int reply_length)
{
    // An open device keeps its connection (its keyboard object uses it); a closed one
    // is opened just for the question.
    const bool was_open = is_open();
    if (!was_open) {
        try {
            // The qualified call skips the virtual override, so a KeloKeyboard gets no keyboard
            // object and no full reload just to read its id.
            KeloDevice::open();
        } catch (const Error&) {
            return QByteArray();
        }
    }
    // A write that fails shows up as an empty reply after UID_TIMEOUT_MS.
    send(request);
    QByteArray reply = recv(reply_length, UID_TIMEOUT_MS);
    if (!was_open)
        close();
    return reply;
}

// On a device that was never opened there is nothing to close, and reset does nothing.
void KeloDevice::close()
{
    if (connection)
        connection->close();
    connection.reset();
}

KeloKeyboard::KeloKeyboard(const HidDeviceInfo& d, bool stack) : KeloDevice(d)
{
    via_stack = stack;
    // Stored once from the descriptor; the key used to look up the VIA stack's definitions.
    via_id = via_id_of(d);
}

KeloKeyboard::~KeloKeyboard() = default;

void KeloKeyboard::open(const nlohmann::json& override_json)
{
    KeloDevice::open(override_json);
    // The keyboard object shares the connection, so close() on this device also shuts it for the
    // keyboard.
    keyboard = std::make_unique<Keyboard>(connection, hid_send);
    keyboard->reload(override_json);
}

QString KeloKeyboard::title() const
{
    QString t = QString("%1 %2").arg(desc.manufacturer_string, desc.product_string).trimmed();
    if (via_stack)
        t += " [VIA]";
    return t;
}

QByteArray KeloKeyboard::get_uid()
{
    // MSG_LEN zero bytes with byte 0 set to the Kelo prefix; byte 1 stays 0, the get-keyboard-id
    // sub-command. The id is reply bytes 4 to 11, and an empty reply yields an empty id.
    QByteArray request(MSG_LEN, '\0');
    request[0] = char(0xFE);
    return ask_uid(request, MSG_LEN).mid(4, 8);
}

QString KeloBootloader::title() const
{
    return QString("Kelo Bootloader [%1:%2]").arg(hex4(desc.vendor_id), hex4(desc.product_id));
}

QByteArray KeloBootloader::get_uid()
{
    // The three-byte request is padded by pad_for_kabu, and all 8 reply bytes are the id.
    return ask_uid(pad_for_kabu(QByteArray("VC\x01", 3)), 8);
}

// The usage page and usage must match first. On Linux the node must also open; the probe handle is
// dropped at once. Elsewhere the usage match alone decides.
bool is_rawhid(const HidDeviceInfo& desc, bool quiet, QString* open_error)
{
    if (desc.usage_page != RAWHID_USAGE_PAGE || desc.usage != RAWHID_USAGE) {
        if (!quiet)
            KLOG_WARNING(QString("is_rawhid: %1 does not match - usage_page=%2 usage=%3")
                             .arg(QString::fromUtf8(desc.path), hex4(desc.usage_page),
                                  QString("%1").arg(desc.usage, 2, 16, QChar('0')).toUpper()));
        return false;
    }
#ifdef Q_OS_LINUX
    HidOpenError error;
    auto handle = hid_backend().open_path(desc.path, &error);
    if (!handle) {
        if (open_error)
            *open_error = error.text.isEmpty() ? QString("open failed") : error.text;
        if (!quiet)
            KLOG_WARNING(QString("is_rawhid: %1 does not match - open_path error %2")
                             .arg(QString::fromUtf8(desc.path), error.text));
        return false;
    }
#endif
    return true;
}

KeloDeviceList find_kelo_devices(const nlohmann::json& via_stack_json, bool quiet,
                                 HidAccessFailures* refused)
{
    // Left null unless "definitions" is an object, and then the VIA-stack rule matches nothing.
    const nlohmann::json* definitions = nullptr;
    if (via_stack_json.is_object() && via_stack_json.contains("definitions") &&
        via_stack_json["definitions"].is_object())
        definitions = &via_stack_json["definitions"];

    // Tests one raw-HID candidate; a refusal to open is remembered for the caller.
    auto rawhid = [&](const HidDeviceInfo& d, const char* rule) {
        QString error;
        bool ok = is_rawhid(d, quiet, refused ? &error : nullptr);
        // A usage mismatch leaves error empty, so only interfaces that matched but could not be
        // opened are recorded.
        if (!ok && refused && !error.isEmpty())
            refused->append({d.path, rule, error});
        return ok;
    };

    KeloDeviceList devices;
    for (const HidDeviceInfo& d : hid_backend().enumerate()) {
        // Kelo magic is tested before Kabu magic. The VIA-stack lookup runs only when neither
        // magic is in the serial number.
        if (d.serial_number.contains(KELO_SERIAL_NUMBER_MAGIC)) {
            if (!quiet)
                log_match(d, "kelo serial magic");
            if (rawhid(d, "kelo serial magic"))
                devices.append(std::make_shared<KeloKeyboard>(d));
        } else if (d.serial_number.contains(KABU_SERIAL_NUMBER_MAGIC)) {
            if (!quiet)
                log_match(d, "kabu serial magic");
#ifdef Q_OS_LINUX
            // Listed whatever happens (the flasher may still reach it later), but a
            // bootloader nobody may open is worth the same hint as a keyboard.
            if (refused) {
                HidOpenError error;
                if (!hid_backend().open_path(d.path, &error))
                    refused->append({d.path, "kabu serial magic",
                                     error.text.isEmpty() ? QString("open failed") : error.text});
            }
#endif
            // Bootloaders skip the raw-HID usage test and are listed even when the probe open
            // failed.
            devices.append(std::make_shared<KeloBootloader>(d));
        } else if (definitions && definitions->contains(via_id_of(d).toStdString())) {
            if (!quiet)
                log_match(d, "VIA stack");
            if (rawhid(d, "VIA stack"))
                devices.append(std::make_shared<KeloKeyboard>(d, true));
        }
    }
    return devices;
}
