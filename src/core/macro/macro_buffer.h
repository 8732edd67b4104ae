#pragma once

#include <QList>

#include "core/macro/macro_action.h"

// One macro's bytes (no terminator): every action's bytes for this protocol version.
QByteArray macro_serialize(const MacroActions& actions, int kelo_protocol);

// Parsers of one macro's bytes (no terminator). Bytes that do not form an item are text
// characters whose code point is the byte value; a truncated item ends the parse and
// keeps what was found before it.
MacroActions macro_deserialize_v1(const QByteArray& data);
MacroActions macro_deserialize_v2(const QByteArray& data);
// The version 2 parser from protocol version 2 on, the version 1 parser below.
MacroActions macro_deserialize(const QByteArray& data, int kelo_protocol);

// The first macro_count NUL-terminated pieces of data, missing ones added empty.
QList<QByteArray> macro_buffer_split(const QByteArray& data, int macro_count);
// The buffer image of exactly macro_count macros, each ending with a zero byte;
// whatever followed the last one is dropped.
QByteArray macro_buffer_normalize(const QByteArray& data, int macro_count);

// Split and parse a whole buffer into macro_count macros.
MacroList macros_deserialize(const QByteArray& data, int macro_count, int kelo_protocol);
// Join exactly macro_count macros, each followed by a zero byte. Throws RuntimeError
// "expected array with {} macros, got {} macros" for another count.
QByteArray macros_serialize(const MacroList& macros, int macro_count, int kelo_protocol);
