#pragma once

#include "core/hid/hid_backend.h"

// The system's HID library (hidraw on Linux).
class HidapiBackend : public HidBackend {
public:
    HidapiBackend();
    ~HidapiBackend() override;
    QList<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open_path(const QByteArray& path,
                                         HidOpenError* error = nullptr) override;
};
