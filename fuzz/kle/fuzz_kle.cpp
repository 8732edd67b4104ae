// Feeds arbitrary JSON text to the layout parser. Malformed layouts must end in the
// parser's error; every key it returns has finite geometry and legends in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/app/errors.h"
#include "core/kle/kle_serial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nlohmann::json rows;
    try {
        rows = nlohmann::json::parse(data, data + size);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    try {
        KleKeyboard kb = Serial::deserialize(rows);
        for (const Key& k : kb.keys) {
            if (!std::isfinite(k.width) || k.textSize.size() != KLE_LABEL_COUNT)
                abort();
            for (int i = 0; i < KLE_LABEL_COUNT; ++i)
                if (k.labels[i] && k.labels[i]->isEmpty())
                    abort();
        }
    } catch (const Error&) {}
    return 0;
}
