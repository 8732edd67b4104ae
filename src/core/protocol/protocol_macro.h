#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "core/macro/macro_buffer.h"
#include "core/protocol/base_protocol.h"

// The keyboard's macro buffer: macro_count NUL-terminated macros in macro_memory bytes
// (fields of BaseProtocol). The keyboard object calls reload_macros() while loading,
// save_macro() for the layout file's "macro" member and restore_macros() with it.
class ProtocolMacro : public virtual BaseProtocol {
public:
    // Reads count, buffer size and buffer; `macro` then holds exactly macro_count
    // terminated macros (empty when the buffer size is 0).
    void reload_macros();
    // Writes a complete buffer image in 28-byte pieces and makes it `macro`. Throws
    // "the macro is too big: got {} max {}" before sending anything when it does not fit.
    void set_macro(const QByteArray& data);

    // The encodings and parsers for this keyboard's protocol version and macro count;
    // key actions hold the program's keycodes, the bytes the keyboard's own.
    QByteArray macro_serialize(const MacroActions& actions) const;
    MacroActions macro_deserialize(const QByteArray& data) const;
    QByteArray macros_serialize(const MacroList& macros) const;
    MacroList macros_deserialize(const QByteArray& data) const;

    // Layout-file form: one list of saved actions per macro.
    nlohmann::json save_macro() const;
    // Writes the macros of a layout file's "macro" member (ignored unless it is a list).
    // Keys that cannot be stored (0 from a name that does not parse, or outside 16 bits)
    // are dropped from their action, and U+0000 from texts, so no macro is ever cut short.
    // Malformed entries raise ValueError before anything is sent. Writes (after an
    // unlock) only when the resulting buffer differs from `macro`.
    void restore_macros(const nlohmann::json& value);
    // The two halves of restore_macros: the buffer image the saved macros make (none
    // when the file has no macro list; throws on a malformed one), then its write.
    std::optional<QByteArray> parse_macros(const nlohmann::json& value) const;
    void write_restored_macros(const std::optional<QByteArray>& data);
    // The macros restore_macros() would write, without sending anything.
    MacroList macros_from_saved(const nlohmann::json& value) const;

private:
    // Key actions translated for a keyboard with the newer keycode numbering.
    MacroActions to_wire(const MacroActions& actions) const;
    MacroActions from_wire(const MacroActions& actions) const;
};
