#include "emulator/lzma_pack.h"

#include <lzma.h>

#include <stdexcept>

QByteArray lzma_pack(const QByteArray& data, DefinitionContainer container)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret;
    if (container == DefinitionContainer::Xz) {
        ret = lzma_easy_encoder(&strm, 1, LZMA_CHECK_CRC32);
    } else {
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, 1))
            throw std::runtime_error("lzma preset failed");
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
