#pragma once

#include <QByteArray>

#include <functional>

#include <nlohmann/json.hpp>

class HidHandle;

using UsbSend = std::function<QByteArray(HidHandle* dev, const QByteArray& msg, int retries)>;

// Everything known about one opened keyboard, and every protocol operation on it.
class Keyboard {
public:
    Keyboard(HidHandle* dev, UsbSend usb_send);
    virtual ~Keyboard();

    // Reads the whole keyboard; override_json, when not null, is the definition to use
    // instead of the one stored on the keyboard.
    void reload(const nlohmann::json& override_json = nlohmann::json());

    HidHandle* dev;
    UsbSend usb_send;
};
