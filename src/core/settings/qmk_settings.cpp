/*
 * Loads and checks the QMK settings definition (a JSON object holding a list of tabs, each with a
 * list of fields) and answers questions about setting ids from it. parse() walks every field,
 * rejects the whole document on the first shape error and groups fields by their "qsid". Only
 * after parse() succeeds does initialize_from() replace the single process-wide Definition, so a
 * bad file leaves the previous one in use. The width and type of an id always come from its first
 * field, and qsid_serialize() and qsid_deserialize() use them to turn values into little-endian
 * bytes and back. Before any initialize call, every id is unknown.
 */
#include "core/settings/qmk_settings.h"

#include <QFile>

#include "core/app/errors.h"

namespace {

using json = nlohmann::json;

// defs is the document as given. fields maps each setting id to its fields in file order; several
// boolean fields may share one id, each as a separate bit.
struct Definition {
    json defs = json::object();
    std::map<int, std::vector<json>> fields;
};

// Function-local static, built on first use, so lookups made before initialize see an empty object
// and an empty map.
Definition& definition()
{
    static Definition d;
    return d;
}

[[noreturn]] void bad(const QString& what)
{
    throw RuntimeError(QString("invalid QMK settings definition: %1").arg(what));
}

// Accepts only a JSON integer that fits in int. A float, a string, a missing key or a value such
// as 4294967296 throws through bad().
int required_int(const json& field, const char* name, int tab, int index)
{
    if (!field.contains(name) || !field.at(name).is_number_integer())
        bad(QString("field %1 of tab %2 needs an integer \"%3\"").arg(index).arg(tab).arg(name));
    json::number_integer_t v = field.at(name).get<json::number_integer_t>();
    if (v < INT_MIN || v > INT_MAX)
        bad(QString("field %1 of tab %2 has \"%3\" out of range").arg(index).arg(tab).arg(name));
    return int(v);
}

// Checks the whole document before anything replaces the current definition.
Definition parse(const json& doc)
{
    if (!doc.is_object() || !doc.contains("tabs") || !doc.at("tabs").is_array())
        bad("the top level needs a list \"tabs\"");
    Definition d;
    d.defs = doc;
    int tab_index = 0;
    for (const json& tab : doc.at("tabs")) {
        if (!tab.is_object() || !tab.contains("name") || !tab.at("name").is_string() ||
            !tab.contains("fields") || !tab.at("fields").is_array())
            bad(QString("tab %1 needs a text \"name\" and a list \"fields\"").arg(tab_index));
        int field_index = 0;
        for (const json& field : tab.at("fields")) {
            if (!field.is_object())
                bad(QString("field %1 of tab %2 is not an object").arg(field_index).arg(tab_index));
            // Ids from 0 to 0xFFFE are accepted; 0xFFFF and above are refused.
            int qsid = required_int(field, "qsid", tab_index, field_index);
            if (qsid < 0 || qsid > 0xFFFE)
                bad(QString("setting id %1 is outside 0..65534").arg(qsid));
            if (!field.contains("title") || !field.at("title").is_string())
                bad(QString("field %1 of tab %2 needs a text \"title\"")
                        .arg(field_index)
                        .arg(tab_index));
            // A missing or non-string "type" becomes empty and so reaches the unknown-type error
            // below.
            std::string type =
                field.value("type", json()).is_string() ? field.at("type").get<std::string>() : "";
            int width = 1;
            if (type == "boolean") {
                int bit = required_int(field, "bit", tab_index, field_index);
                if (field.contains("width"))
                    width = required_int(field, "width", tab_index, field_index);
                // The first field of an id gives the width of all its bits.
                auto known = d.fields.find(qsid);
                if (known != d.fields.end())
                    width = known->second.front().value("width", 1);
                // Bits are checked against at most 8 bytes. Width 2 allows bits 0..15, while width
                // 20 still allows only 0..63.
                if (bit < 0 || bit >= 8 * std::min(width, 8))
                    bad(QString("setting %1 has bit %2 outside its width").arg(qsid).arg(bit));
            } else if (type == "integer") {
                width = required_int(field, "width", tab_index, field_index);
                int lo = required_int(field, "min", tab_index, field_index);
                int hi = required_int(field, "max", tab_index, field_index);
                if (lo > hi)
                    bad(QString("setting %1 has min above max").arg(qsid));
            } else {
                bad(QString("field %1 of tab %2 has an unknown type")
                        .arg(field_index)
                        .arg(tab_index));
            }
            // This check runs for both types, so a boolean's own or inherited width is bounded
            // too.
            if (width < 1 || width > QMK_SETTING_MAX_WIDTH)
                bad(QString("setting %1 has width %2 outside 1..%3")
                        .arg(qsid)
                        .arg(width)
                        .arg(QMK_SETTING_MAX_WIDTH));
            auto& list = d.fields[qsid];
            // An integer id must own exactly one field. A second field of any type under an
            // integer id is rejected, and so is an integer field after booleans with the same id.
            if (!list.empty() && (type == "integer" || list.front().at("type") == "integer"))
                bad(QString("integer setting %1 has more than one field").arg(qsid));
            list.push_back(field);
            ++field_index;
        }
        ++tab_index;
    }
    return d;
}

// Throws ValueError for an unknown id. The returned reference points into the static definition
// and is invalidated by the next initialize.
const json& first_field(int qsid)
{
    auto it = definition().fields.find(qsid);
    if (it == definition().fields.end())
        throw ValueError(QString("unknown QMK setting %1").arg(qsid));
    return it->second.front();
}

}  // namespace

void QmkSettings::initialize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(QString("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray data = file.readAll();
    json doc;
    try {
        // Parses the raw bytes directly. A syntax error becomes a RuntimeError naming the path,
        // and the current definition is left as it is.
        doc = json::parse(data.constData(), data.constData() + data.size());
    } catch (const json::exception& e) {
        throw RuntimeError(QString("cannot parse %1: %2").arg(path, e.what()));
    }
    initialize_from(doc);
}

void QmkSettings::initialize_from(const nlohmann::json& doc)
{
    // parse() throws before this assignment on any error, so the old definition survives a bad
    // document.
    definition() = parse(doc);
}

bool QmkSettings::is_qsid_supported(int qsid)
{
    return definition().fields.count(qsid) > 0;
}

int QmkSettings::qsid_width(int qsid)
{
    const json& f = first_field(qsid);
    return f.value("width", 1);
}

QByteArray QmkSettings::qsid_serialize(int qsid, qint64 value)
{
    int width = qsid_width(qsid);
    // At width 8 or more, any non-negative qint64 fits and the shift, which would be undefined at
    // 64, is skipped. At width 1, value 256 gives 256>>8 = 1 and is refused.
    if (value < 0 || (width < 8 && (quint64(value) >> (8 * width)) != 0))
        throw ValueError(QString("value %1 of QMK setting %2 does not fit in %3 bytes")
                             .arg(value)
                             .arg(qsid)
                             .arg(width));
    QByteArray out(width, '\0');
    // Bytes past the eighth stay zero, so width 10 writes the 8 value bytes followed by 2 zero
    // bytes.
    for (int i = 0; i < width && i < 8; ++i)
        out[i] = char((quint64(value) >> (8 * i)) & 0xFF);
    return out;
}

qint64 QmkSettings::qsid_deserialize(int qsid, const QByteArray& data)
{
    const json& f = first_field(qsid);
    std::string type = f.at("type").get<std::string>();
    if (type != "boolean" && type != "integer")
        throw ValueError("unsupported field");
    int width = qsid_width(qsid);
    if (data.size() < width)
        throw ValueError(
            QString("QMK setting %1 needs %2 bytes, got %3").arg(qsid).arg(width).arg(data.size()));
    quint64 value = 0;
    // Only the first width bytes are read; any extra bytes in data are ignored.
    for (int i = 0; i < width; ++i) {
        quint64 byte = quint8(data[i]);
        // Bytes beyond the eighth must be zero, and so must the top bit of the eighth, so the
        // result never turns negative as a qint64. At width 2, the bytes 0x34 0x12 give 0x1234.
        if (i >= 8 || (i == 7 && byte >= 0x80)) {
            if (byte != 0)
                throw ValueError(QString("value of QMK setting %1 is too large").arg(qsid));
            continue;
        }
        value |= byte << (8 * i);
    }
    return qint64(value);
}

const nlohmann::json& QmkSettings::settings_defs()
{
    return definition().defs;
}

const std::map<int, std::vector<nlohmann::json>>& QmkSettings::qsid_fields()
{
    return definition().fields;
}
