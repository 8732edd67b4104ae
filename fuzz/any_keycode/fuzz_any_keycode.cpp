// Feeds arbitrary text to the typed-keycode evaluator and to deserialize. Only
// ValueError may come back; anything else (another exception, a crash, a sanitizer
// report, a hang) is a fault.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "core/app/errors.h"
#include "core/keycodes/any_keycode.h"
#include "core/keycodes/keycodes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const AnyKeycode evaluator;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        const AnyKeycodeValue v = evaluator.decode(text);
        (void)v;
    } catch (const ValueError&) {}
    try {
        (void)Keycode::deserialize(text, true);
    } catch (const ValueError&) {}
    (void)Keycode::deserialize(text);
    return 0;
}
