#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"

class Keyboard;

constexpr const char* KELO_SERIAL_NUMBER_MAGIC = "kelo:f64c2b3c";
constexpr const char* KABU_SERIAL_NUMBER_MAGIC = "kabu:d4f8159c";

// Keyboard ids the main window greets with its vendor message.
constexpr std::array<quint64, 4> EXAMPLE_KEYBOARDS = {
    15322198110998769671ULL,  // 0xD4A36200603E3007
    3672170662399714171ULL,   // 0x32F62BC2EEF2237B
    4093388473223890597ULL,   // 0x38CEA320F23046A5
    13750284741433232344ULL,  // 0xBED2D31EC59A0BD8
};

// A compatible device found by discovery; closed until open().
class KeloDevice {
public:
    explicit KeloDevice(const HidDeviceInfo& desc);
    virtual ~KeloDevice();

    // Opens the handle (10 attempts, 1 s apart); throws RuntimeError OPEN_FAILED_MESSAGE,
    // or OPEN_DENIED_MESSAGE at the first refusal of access. The base ignores
    // override_json.
    virtual void open(const nlohmann::json& override_json = nlohmann::json());
    // Writes report id 0 and data unchanged; returns the count written (negative on failure).
    int send(const QByteArray& data);
    // Reads one report of at most length bytes; empty when nothing came in time.
    QByteArray recv(int length, int timeout_ms = 0);
    // Closes the connection for everyone who shares it (the keyboard object too).
    void close();
    bool is_open() const { return connection && connection->is_open(); }

    virtual QString title() const = 0;
    // The device's 8-byte identifier, read without a keyboard object; empty when the
    // device cannot be opened or does not answer.
    virtual QByteArray get_uid() = 0;

    HidDeviceInfo desc;

protected:
    // Sends one identity request and reads its reply, opening the device for it when
    // it is closed.
    QByteArray ask_uid(const QByteArray& request, int reply_length);

public:
    std::shared_ptr<HidConnection> connection;
    bool via_stack = false;
};

// A keyboard on its raw-HID interface.
class KeloKeyboard : public KeloDevice {
public:
    explicit KeloKeyboard(const HidDeviceInfo& desc, bool via_stack = false);
    ~KeloKeyboard() override;

    // The base open, then a fresh keyboard object fully loaded. Errors of the load reach
    // the caller; the handle stays open.
    void open(const nlohmann::json& override_json = nlohmann::json()) override;
    QString title() const override;
    QByteArray get_uid() override;

    QString via_id;
    std::unique_ptr<Keyboard> keyboard;
};

// A keyboard in the Kabu bootloader.
class KeloBootloader : public KeloDevice {
public:
    using KeloDevice::KeloDevice;
    QString title() const override;
    QByteArray get_uid() override;
};

using KeloDeviceList = QList<std::shared_ptr<KeloDevice>>;

// A compatible interface that could not be opened: on Linux almost always a hidraw
// node the user has no permission for, so the keyboard would silently not appear.
struct HidAccessFailure {
    QByteArray path;
    QString rule;   // how it was recognised: "kelo serial magic", "kabu serial magic", "VIA stack"
    QString error;  // the system's reason
    bool operator==(const HidAccessFailure& o) const
    {
        return path == o.path && rule == o.rule && error == o.error;
    }
};
using HidAccessFailures = QList<HidAccessFailure>;

// open_error, when given, receives the reason when the interface has the raw-HID usage
// but cannot be opened.
bool is_rawhid(const HidDeviceInfo& desc, bool quiet, QString* open_error = nullptr);
// Every compatible device in enumeration order. via_stack_json: the VIA definition
// stack, whose "definitions" map keys like via_id. refused, when given, receives the
// recognised interfaces that could not be opened (bootloaders are tried too, but stay
// listed as before).
KeloDeviceList find_kelo_devices(const nlohmann::json& via_stack_json, bool quiet = false,
                                 HidAccessFailures* refused = nullptr);
