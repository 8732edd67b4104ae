// Feeds arbitrary bytes to the macro buffer parsers: the first byte picks the macro
// count and the protocol version, the rest is the buffer as a keyboard would send it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/app/errors.h"
#include "core/macro/macro_buffer.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int count = data[0] & 0x1F;
    const int protocol = (data[0] & 0x20) ? 5 : 1;
    const QByteArray buffer(reinterpret_cast<const char*>(data + 1), int(size - 1));

    const QByteArray normalized = macro_buffer_normalize(buffer, count);
    check(normalized.count('\0') == qMax(count, 1));

    const MacroList macros = macros_deserialize(buffer, count, protocol);
    check(int(macros.size()) == count);
    for (const MacroActions& macro : macros) {
        QByteArray bytes;
        try {
            bytes = macro_serialize(macro, protocol);
        } catch (const Error&) {
            // A parsed delay outside the storable range, or a delay on protocol 1.
            continue;
        }
        // What the parser found serialises without a zero byte, and a version 2 buffer
        // of keys and delays only reads back the same.
        check(!bytes.contains('\0'));
        if (protocol >= 2) {
            bool keys_only = true;
            for (const ActionPtr& a : macro)
                keys_only = keys_only && std::string(a->tag()) != "text";
            if (keys_only)
                check(macro_actions_equal(macro_deserialize(bytes, protocol), macro));
        }
    }
    // Both parsers on the raw bytes, zero bytes included.
    macro_deserialize_v1(buffer);
    macro_deserialize_v2(buffer);
    return 0;
}
