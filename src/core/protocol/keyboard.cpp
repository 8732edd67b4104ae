#include "core/protocol/keyboard.h"

Keyboard::Keyboard(HidHandle* d, UsbSend send)
{
    dev = d;
    usb_send = std::move(send);
}

Keyboard::~Keyboard() = default;

void Keyboard::reload(const nlohmann::json&)
{
}
