// A keyboard's definition from outside: the first byte picks the decoder (compressed
// bytes as the keyboard sends them) or the load of an already parsed definition (as a
// VIA definition stack supplies it), against a keyboard that answers every request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/app/errors.h"
#include "core/protocol/keyboard.h"

namespace {

// VIA protocol 9, two layers, zero everywhere else.
QByteArray answer(HidHandle*, const QByteArray& msg, int)
{
    QByteArray reply(32, '\0');
    if (msg.startsWith('\x01'))
        reply[2] = 9;
    else if (msg.startsWith('\x11'))
        reply[1] = 2;
    else if (msg.startsWith("\xFE\x09"))
        reply.fill(char(0xFF));
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    nlohmann::json def;
    if (data[0] & 1) {
        try {
            def = decode_definition(rest);
        } catch (const ValueError&) {
            return 0;
        }
    } else {
        try {
            def = nlohmann::json::parse(rest.constData(), rest.constData() + rest.size());
        } catch (const nlohmann::json::exception&) {
            return 0;
        }
    }
    if (!def.is_object())
        return 0;
    Keyboard kb(nullptr, answer);
    try {
        kb.reload(def);
    } catch (const Error&) {
        return 0;
    }
    // A loaded keyboard holds a keycode for every layer and position of its layout.
    if (kb.layout.size() != size_t(kb.layers) * size_t(kb.rowcol.size()))
        abort();
    kb.save_layout();
    return 0;
}
