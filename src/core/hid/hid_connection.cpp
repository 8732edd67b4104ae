/*
 * Shares one open handle. After close(), handle() throws DEVICE_GONE_MESSAGE rather than return a
 * freed pointer.
 */
#include "core/hid/hid_connection.h"

#include "core/app/errors.h"
#include "core/hid/hid_backend.h"

HidConnection::HidConnection(std::unique_ptr<HidHandle> handle) : handle_(std::move(handle)) {}

// Defined here, where HidHandle is complete, so unique_ptr can delete it.
HidConnection::~HidConnection() = default;

void HidConnection::close()
{
    handle_.reset();
}

HidHandle* HidConnection::handle() const
{
    if (!handle_)
        throw RuntimeError(DEVICE_GONE_MESSAGE);
    return handle_.get();
}
