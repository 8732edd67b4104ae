/*
 * Decodes UTF-8, turning every leading three-byte BOM into a U+FEFF character before the rest is
 * decoded.
 */
#include "core/app/utf8.h"

#include <cstring>

QString utf8_keeping_bom(const char* data, int size)
{
    static const char BOM[] = "\xEF\xBB\xBF";
    QString lead;
    // Each repeated BOM is kept, e.g. EF BB BF EF BB BF 'A' gives U+FEFF U+FEFF 'A'.
    while (size >= 3 && std::memcmp(data, BOM, 3) == 0) {
        lead += QChar(0xFEFF);
        data += 3;
        size -= 3;
    }
    return lead + QString::fromUtf8(data, size);
}

QString utf8_keeping_bom(const std::string& text)
{
    return utf8_keeping_bom(text.data(), int(text.size()));
}
