#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

#include <nlohmann/json.hpp>

// Largest value width: a write carries 4 header bytes in a 32-byte request.
constexpr int QMK_SETTING_MAX_WIDTH = 28;

// The QMK settings this program knows, read once from the shipped definition file.
class QmkSettings {
public:
    // Reads the definition file at path (the GUI passes the shipped resource). Throws
    // RuntimeError when it is missing, not JSON or not shaped as a settings definition;
    // the previous definition is kept then.
    static void initialize(const QString& path);
    // Same, from the document itself.
    static void initialize_from(const nlohmann::json& doc);

    static bool is_qsid_supported(int qsid);
    // The value's bytes for a write: unsigned little-endian, the id's width. Throws
    // ValueError for a negative value, one that does not fit, or an unknown id.
    static QByteArray qsid_serialize(int qsid, qint64 value);
    // The first width bytes as an unsigned little-endian number. Throws ValueError
    // ("unsupported field") for an id whose first field has another type, or when the
    // bytes are too few.
    static qint64 qsid_deserialize(int qsid, const QByteArray& data);
    // Bytes on the wire for the id (the first field's width, 1 by default for booleans).
    static int qsid_width(int qsid);

    // The parsed document (tabs in display order) and every id's fields in file order.
    static const nlohmann::json& settings_defs();
    static const std::map<int, std::vector<nlohmann::json>>& qsid_fields();
};
