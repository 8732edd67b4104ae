#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

#include "core/hid/hid_backend.h"
#include "core/hid/hid_connection.h"
#include "core/hid/hid_send.h"
#include "core/protocol/protocol_combo.h"
#include "core/protocol/protocol_key_override.h"
#include "core/protocol/protocol_lighting.h"
#include "core/protocol/protocol_macro.h"
#include "core/protocol/protocol_tap_dance.h"
#include "core/protocol/unlocker.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

// The protocol groups on their own, the way the keyboard object combines them.
class ProtocolGroups : public ProtocolMacro,
                       public ProtocolTapDance,
                       public ProtocolCombo,
                       public ProtocolKeyOverride,
                       public ProtocolLighting {};

// One emulated keyboard on a private bus, opened through the real transport (without
// its pauses between attempts), with an unlock gate that counts its callers.
class GroupsFixture {
public:
    explicit GroupsFixture(const EmulatedKeyboardConfig& config)
    {
        old_sleep_ = set_hid_sleep([](int) {});
        keyboard = backend.add_keyboard(config);
        for (const HidDeviceInfo& info : backend.enumerate()) {
            if (info.usage_page == RAWHID_USAGE_PAGE && info.usage == RAWHID_USAGE) {
                connection = std::make_shared<HidConnection>(backend.open_path(info.path));
                break;
            }
        }
        groups.connection = connection;
        groups.usb_send = [this](HidHandle* dev, const QByteArray& msg, int retries) {
            attempts.append(retries);
            return hid_send(dev, msg, retries);
        };
        groups.via_protocol = config.via_protocol;
        groups.kelo_protocol = config.kelo_protocol;
        old_unlocker_ = Unlocker::set_implementation([this](BaseProtocol& kb) {
            ++unlock_calls;
            // The gate's own first question; an emulated keyboard set up locked stays so.
            if (kb.get_unlock_status() != 1)
                throw std::runtime_error("locked");
        });
        keyboard->clear_requests();
    }

    ~GroupsFixture()
    {
        Unlocker::set_implementation(old_unlocker_);
        set_hid_sleep(old_sleep_);
    }

    // Requests the keyboard received since the last call, without the unlock-status
    // questions of the gate.
    QList<QByteArray> take_requests()
    {
        QList<QByteArray> out;
        for (const QByteArray& r : keyboard->requests())
            if (!r.startsWith(QByteArray::fromHex("fe05")))
                out.append(r);
        keyboard->clear_requests();
        return out;
    }

    // The attempt counts given to the transport since the last call.
    QList<int> take_attempts()
    {
        QList<int> out = attempts;
        attempts.clear();
        return out;
    }

    // A request as it arrives: the given bytes, zero-padded to 32.
    static QByteArray wire(const char* hex)
    {
        QByteArray r = QByteArray::fromHex(hex);
        return r + QByteArray(MSG_LEN - r.size(), '\0');
    }

    EmulatorBackend backend;
    EmulatedKeyboard* keyboard = nullptr;
    std::shared_ptr<HidConnection> connection;
    ProtocolGroups groups;
    int unlock_calls = 0;
    QList<int> attempts;

private:
    SleepFunction old_sleep_;
    Unlocker::Implementation old_unlocker_;
};
