#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include "core/protocol/base_protocol.h"

// Everything known about one opened keyboard, and every protocol operation on it.
class Keyboard : public virtual BaseProtocol {
public:
    Keyboard(HidHandle* dev, UsbSend usb_send);
    ~Keyboard() override;

    // Reads the whole keyboard; override_json, when not null, is the definition to use
    // instead of the one stored on the keyboard.
    void reload(const nlohmann::json& override_json = nlohmann::json());
};
