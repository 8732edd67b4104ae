#pragma once

#include <QString>

#include <string>

// UTF-8 to QString without losing anything. Qt's decoder drops a byte-order mark at
// the start of the text; a macro text or a name may begin with U+FEFF on purpose.
QString utf8_keeping_bom(const char* data, int size);
QString utf8_keeping_bom(const std::string& text);
