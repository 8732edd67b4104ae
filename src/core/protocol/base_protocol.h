#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "core/commands/constants.h"

class HidConnection;
class HidHandle;

// The transport of every keyboard request: hid_send, or a stand-in in tests.
using UsbSend = std::function<QByteArray(HidHandle* dev, const QByteArray& msg, int retries)>;

// State shared by every protocol group of the keyboard object, and the lock operations
// that every group may need before a sensitive write. Groups derive from it virtually,
// so one keyboard object holds one copy; the keyboard object sets the fields.
class BaseProtocol {
public:
    BaseProtocol() = default;
    virtual ~BaseProtocol() = default;
    BaseProtocol(const BaseProtocol&) = delete;
    BaseProtocol& operator=(const BaseProtocol&) = delete;

    // Sends one request through usb_send; throws DEVICE_GONE_MESSAGE once the
    // connection is closed.
    QByteArray send(const QByteArray& msg, int retries = DEFAULT_RETRIES);
    // A request made of the given byte values (each taken modulo 256).
    static QByteArray request(std::initializer_list<int> bytes);

    // Lock state. A keyboard without the Kelo protocol (kelo_protocol < 0) has no lock:
    // these send nothing and report it unlocked.
    int get_unlock_status(int retries = DEFAULT_RETRIES);
    int get_unlock_in_progress();
    QList<QPair<int, int>> get_unlock_keys();
    void unlock_start();
    QByteArray unlock_poll();
    void lock();
    // Reboots into the bootloader (one attempt, always sent), then closes the connection.
    void reset();

    // Keycodes at the wire. A keyboard without the Kelo protocol that reports VIA
    // protocol 12 or later uses the newer numbering; everything else is sent as it is.
    bool newer_keycodes() const;
    // The keycode the program holds for one read from the keyboard: the same number,
    // its equivalent, or for a keycode without one the foreign form that keeps it.
    int keycode_from_wire(int wire) const;
    // The keycode to send for one the program holds; none when the keyboard's numbering
    // has no equivalent (or the code does not fit 16 bits).
    std::optional<int> keycode_to_wire(int code) const;
    // keycode_to_wire, or ValueError naming the keycode that cannot be stored.
    int wire_keycode(int code) const;

    // Shared with the device object: whoever closes it closes it for both.
    std::shared_ptr<HidConnection> connection;
    UsbSend usb_send;
    int via_protocol = -1;
    qint64 kelo_protocol = -1;
    int macro_count = 0;
    int macro_memory = 0;
    QByteArray macro;

private:
    QByteArray unlock_status_reply(int retries);
};
