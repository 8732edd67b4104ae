/*
 * Turns the compressed definition a keyboard sends into JSON. libLZMA decodes the bytes in
 * fixed-size chunks, then nlohmann::json parses the whole text. Every failure, from the decoder or
 * the parser, is reported as ValueError with a reason.
 */
#include "core/protocol/keyboard.h"

#include <lzma.h>

#include "core/app/errors.h"

nlohmann::json decode_definition(const QByteArray& compressed)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    // Accepts both the .xz container and the legacy .lzma format.
    lzma_ret ret = lzma_auto_decoder(&strm, 256u * 1024 * 1024, 0);
    if (ret != LZMA_OK)
        throw ValueError(QString("failed to decompress the keyboard definition: decoder error %1")
                             .arg(int(ret)));

    std::string text;
    char buffer[16384];
    strm.next_in = reinterpret_cast<const uint8_t*>(compressed.constData());
    strm.avail_in = size_t(compressed.size());
    for (;;) {
        strm.next_out = reinterpret_cast<uint8_t*>(buffer);
        strm.avail_out = sizeof(buffer);
        // LZMA_FINISH tells the decoder that all input is present, so input that ends early yields
        // LZMA_BUF_ERROR instead of waiting for more.
        ret = lzma_code(&strm, LZMA_FINISH);
        text.append(buffer, sizeof(buffer) - strm.avail_out);
        if (ret == LZMA_STREAM_END)
            break;
        // This is checked after appending, so the text can pass the limit by up to one buffer
        // before the throw.
        if (text.size() > MAX_DEFINITION_TEXT) {
            lzma_end(&strm);
            throw ValueError(
                "failed to decompress the keyboard definition: it is larger than 16 MiB");
        }
        if (ret != LZMA_OK) {
            lzma_end(&strm);
            QString why;
            switch (ret) {
            case LZMA_FORMAT_ERROR:
                why = "not in .xz or .lzma format";
                break;
            case LZMA_DATA_ERROR:
                why = "the data is corrupt";
                break;
            case LZMA_BUF_ERROR:
                why = "the data is truncated";
                break;
            case LZMA_MEM_ERROR:
            case LZMA_MEMLIMIT_ERROR:
                why = "it needs too much memory";
                break;
            default:
                why = QString("decoder error %1").arg(int(ret));
                break;
            }
            throw ValueError(QString("failed to decompress the keyboard definition: %1").arg(why));
        }
    }
    lzma_end(&strm);

    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(QString("failed to parse the keyboard definition: %1").arg(e.what()));
    }
}
