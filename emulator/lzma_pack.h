#pragma once

#include <QByteArray>

// Compression of a keyboard definition as a firmware image stores it.
enum class DefinitionContainer {
    Xz,         // the .xz container
    LegacyLzma  // the legacy .lzma ("LZMA_alone") format
};

// Throws std::runtime_error when the encoder fails.
QByteArray lzma_pack(const QByteArray& data, DefinitionContainer container);
