#include "core/protocol/unlocker.h"

#include "core/app/errors.h"
#include "core/protocol/base_protocol.h"

namespace {

void default_unlock(BaseProtocol& keyboard)
{
    if (keyboard.get_unlock_status() == 1)
        return;
    throw RuntimeError("the keyboard is locked and no unlock procedure is available");
}

Unlocker::Implementation& current()
{
    static Unlocker::Implementation impl;
    return impl;
}

}  // namespace

void Unlocker::unlock(BaseProtocol& keyboard)
{
    // Copy first: the procedure may install another one while it runs.
    Implementation impl = current();
    if (impl)
        impl(keyboard);
    else
        default_unlock(keyboard);
}

Unlocker::Implementation Unlocker::set_implementation(Implementation impl)
{
    Implementation old = current();
    current() = std::move(impl);
    return old;
}
