#include "emulator/lzma_pack.h"

#include <lzma.h>

#include <stdexcept>

QByteArray lzma_pack(const QByteArray& data, DefinitionContainer container)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 1))
        throw std::runtime_error("lzma preset failed");
    // A dictionary no larger than the data packs it just as well, and the encoder's
    // tables (some ten times the dictionary, cleared on every start in demo mode) stay
    // small.
    uint32_t dict = LZMA_DICT_SIZE_MIN;
    while (dict < options.dict_size && dict < uint32_t(data.size()))
        dict *= 2;
    options.dict_size = dict;
    lzma_ret ret;
    if (container == DefinitionContainer::Xz) {
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        ret = lzma_stream_encoder(&strm, filters, LZMA_CHECK_CRC32);
    } else {
        ret = lzma_alone_encoder(&strm, &options);
    }
    if (ret != LZMA_OK)
        throw std::runtime_error("lzma encoder init failed");

    QByteArray out;
    uint8_t buf[4096];
    strm.next_in = reinterpret_cast<const uint8_t*>(data.constData());
    strm.avail_in = static_cast<size_t>(data.size());
    for (;;) {
        strm.next_out = buf;
        strm.avail_out = sizeof(buf);
        ret = lzma_code(&strm, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buf),
                   static_cast<int>(sizeof(buf) - strm.avail_out));
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK) {
            lzma_end(&strm);
            throw std::runtime_error("lzma encoding failed");
        }
    }
    lzma_end(&strm);
    return out;
}
