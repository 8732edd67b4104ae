/*
 * Writes the layout file as JSON and reads one back into keyboard writes. Saving builds an ordered
 * document from the object's memory alone, with -1 at grid positions the keyboard lacks, and
 * serializes it with a writer that outputs plain ASCII. Restoring parses the whole file, checks
 * the keymap, encoders, options and settings, and parses the macro, tap-dance, combo and
 * key-override sections, all before the first request. It then writes keys, encoders, options,
 * macros, tap dance, combos, key overrides and settings in that order through the set_ and write_
 * methods, which skip values that do not change.
 */
#include "core/protocol/layout_file.h"

#include <QString>

#include "core/app/errors.h"
#include "core/app/utf8.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

void write_string(QByteArray& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QString text = utf8_keeping_bom(s);
    for (QChar ch : text) {
        ushort u = ch.unicode();
        switch (u) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            // Control characters (DEL included) are escaped as well as non-ASCII ones.
            if (u < 0x20 || u > 0x7E) {
                out.append("\\u");
                // Four hex digits, most significant first: 0xE9 at shifts 12, 8, 4 and 0 gives 0,
                // 0, e, 9.
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.append(hex[(u >> shift) & 0xF]);
            } else {
                out.append(char(u));
            }
        }
    }
    out.append('"');
}

// Writes everything on one line with ", " and ": " separators, keeping the member order of the
// ordered_json.
void write_value(QByteArray& out, const ojson& v)
{
    switch (v.type()) {
    case ojson::value_t::object: {
        out.append('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out.append(", ");
            first = false;
            write_string(out, it.key());
            out.append(": ");
            write_value(out, it.value());
        }
        out.append('}');
        break;
    }
    case ojson::value_t::array: {
        out.append('[');
        bool first = true;
        for (const ojson& e : v) {
            if (!first)
                out.append(", ");
            first = false;
            write_value(out, e);
        }
        out.append(']');
        break;
    }
    case ojson::value_t::string:
        write_string(out, v.get_ref<const std::string&>());
        break;
    default:
        // Numbers, booleans and null: their JSON text is plain ASCII.
        out.append(QByteArray::fromStdString(v.dump()));
        break;
    }
}

ojson to_ordered(const json& v)
{
    // The round trip through text gives members in the order json dumps them, which is sorted by
    // name.
    return ojson::parse(v.dump());
}

// Key overrides keep the member order of the file format (JSON objects of the core
// are sorted by name).
ojson ordered_key_overrides(const json& list)
{
    static const char* const order[] = {"trigger",      "replacement",       "layers",
                                        "trigger_mods", "negative_mod_mask", "suppressed_mods",
                                        "options"};
    ojson out = ojson::array();
    // A non-object entry is copied as it is.
    for (const json& entry : list) {
        if (!entry.is_object()) {
            out.push_back(to_ordered(entry));
            continue;
        }
        ojson o = ojson::object();
        // The names in order come first, then any other members in json's sorted order.
        for (const char* name : order)
            if (entry.contains(name))
                o[name] = to_ordered(entry.at(name));
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (!o.contains(it.key()))
                o[it.key()] = to_ordered(it.value());
        out.push_back(o);
    }
    return out;
}

[[noreturn]] void bad_file(const QString& what)
{
    throw ValueError(QString("invalid layout file: %1").arg(what));
}

const json& required(const json& doc, const char* name)
{
    // A missing member throws a layout-file error, so callers always get a value.
    if (!doc.contains(name))
        bad_file(QString("the member \"%1\" is missing").arg(name));
    return doc.at(name);
}

// A keycode of the file: -1 and other negatives mean no key; names go through the
// catalogue (a name that does not parse is 0).
int file_keycode(const json& v)
{
    if (v.is_number_integer()) {
        // Unsigned values are checked in their own type before conversion to a signed integer. Any
        // negative value becomes -1, so -5 reads as no key.
        if (v.is_number_unsigned() ? v.get<json::number_unsigned_t>() > 0xFFFF
                                   : v.get<json::number_integer_t>() > 0xFFFF)
            bad_file(
                QString("keycode %1 does not fit 16 bits").arg(QString::fromStdString(v.dump())));
        json::number_integer_t n = v.get<json::number_integer_t>();
        return n < 0 ? -1 : int(n);
    }
    if (v.is_string()) {
        // A name goes through the catalogue; a result above 0xFFFF is rejected and a negative one
        // becomes -1.
        int code = Keycode::deserialize(v);
        if (code > 0xFFFF)
            bad_file(
                QString("keycode %1 does not fit 16 bits").arg(QString::fromStdString(v.dump())));
        return code < 0 ? -1 : code;
    }
    // Floats, booleans, null, lists and objects are all rejected.
    bad_file(QString("%1 is not a keycode").arg(QString::fromStdString(v.dump())));
}

}  // namespace

QByteArray write_layout_json(const nlohmann::ordered_json& value)
{
    // No newline is added after the value.
    QByteArray out;
    write_value(out, value);
    return out;
}

QByteArray Keyboard::save_layout() const
{
    ojson doc = ojson::object();
    doc["version"] = 1;
    doc["uid"] = to_ordered(uid_json());

    ojson layers_json = ojson::array();
    // Every layer, row and column position is written; positions missing from layout get -1, which
    // a restore reads as no key.
    for (int l = 0; l < layers; ++l) {
        ojson rows_json = ojson::array();
        for (int r = 0; r < rows; ++r) {
            ojson cols_json = ojson::array();
            for (int c = 0; c < cols; ++c) {
                auto it = layout.find({l, r, c});
                cols_json.push_back(it == layout.end()
                                        ? ojson(-1)
                                        : to_ordered(Keycode::serialize_json(it->second)));
            }
            rows_json.push_back(cols_json);
        }
        layers_json.push_back(rows_json);
    }
    doc["layout"] = layers_json;

    ojson enc_json = ojson::array();
    // Each encoder gets a pair, direction 0 first, with -1 where encoder_layout has no entry.
    for (int l = 0; l < layers; ++l) {
        ojson layer = ojson::array();
        for (int e = 0; e < encoder_count; ++e) {
            ojson pair = ojson::array();
            for (int d = 0; d < 2; ++d) {
                auto it = encoder_layout.find({l, e, d});
                pair.push_back(it == encoder_layout.end()
                                   ? ojson(-1)
                                   : to_ordered(Keycode::serialize_json(it->second)));
            }
            layer.push_back(pair);
        }
        enc_json.push_back(layer);
    }
    doc["encoder_layout"] = enc_json;
    // -1 when the keyboard has no layout options.
    doc["layout_options"] = layout_options;
    doc["macro"] = to_ordered(save_macro());
    doc["kelo_protocol"] = kelo_protocol;
    doc["via_protocol"] = via_protocol;
    doc["tap_dance"] = to_ordered(save_tap_dance());
    doc["combo"] = to_ordered(save_combo());
    doc["key_override"] = ordered_key_overrides(save_key_override());
    ojson settings_json = ojson::object();
    // Ids become decimal-string keys, in ascending id order because settings is a std::map.
    for (const auto& [qsid, value] : settings)
        settings_json[std::to_string(qsid)] = value;
    doc["settings"] = settings_json;
    return write_layout_json(doc);
}

void Keyboard::restore_layout(const QByteArray& data)
{
    json doc;
    try {
        // A parse error becomes a layout-file ValueError.
        doc = json::parse(data.constData(), data.constData() + data.size());
    } catch (const json::exception& e) {
        bad_file(QString("not valid JSON: %1").arg(e.what()));
    }
    if (!doc.is_object())
        bad_file("the top level is not an object");

    // Everything this object writes itself is read and checked before the first request,
    // so a malformed file changes nothing.
    const json& layout_json = required(doc, "layout");
    const json& encoder_json = required(doc, "encoder_layout");
    const json& options_json = required(doc, "layout_options");
    if (!layout_json.is_array() || !encoder_json.is_array())
        bad_file("\"layout\" and \"encoder_layout\" must be lists");

    std::vector<std::pair<KeymapAddress, int>> key_writes;
    for (size_t l = 0; l < layout_json.size(); ++l) {
        if (!layout_json[l].is_array())
            bad_file(QString("layer %1 of \"layout\" is not a list").arg(l));
        for (size_t r = 0; r < layout_json[l].size(); ++r) {
            const json& row = layout_json[l][r];
            if (!row.is_array())
                bad_file(QString("row %1 of layer %2 of \"layout\" is not a list").arg(r).arg(l));
            for (size_t c = 0; c < row.size(); ++c) {
                // Every keycode in the file is checked, but only addresses the keyboard has are
                // kept; the others are dropped without error.
                int code = file_keycode(row[c]);
                KeymapAddress addr{int(l), int(r), int(c)};
                if (layout.count(addr))
                    key_writes.emplace_back(addr, code);
            }
        }
    }

    std::vector<std::pair<KeymapAddress, int>> encoder_writes;
    for (size_t l = 0; l < encoder_json.size(); ++l) {
        if (!encoder_json[l].is_array())
            bad_file(QString("layer %1 of \"encoder_layout\" is not a list").arg(l));
        for (size_t e = 0; e < encoder_json[l].size(); ++e) {
            const json& pair = encoder_json[l][e];
            // Each encoder must be a list of exactly two keycodes.
            if (!pair.is_array() || pair.size() != 2)
                bad_file(QString("encoder %1 of layer %2 is not a pair of keycodes").arg(e).arg(l));
            for (int d = 0; d < 2; ++d) {
                int code = file_keycode(pair[d]);
                KeymapAddress addr{int(l), int(e), d};
                if (encoder_layout.count(addr))
                    encoder_writes.emplace_back(addr, code);
            }
        }
    }

    if (!options_json.is_number_integer())
        bad_file("\"layout_options\" is not an integer");
    qint64 options = -1;
    // Unsigned values may go up to 0xFFFFFFFF; among signed ones only -1 passes, and it leaves the
    // options unchanged.
    if (options_json.is_number_unsigned()) {
        if (options_json.get<json::number_unsigned_t>() > 0xFFFFFFFFULL)
            bad_file("\"layout_options\" does not fit 32 bits");
        options = qint64(options_json.get<json::number_unsigned_t>());
    } else {
        options = options_json.get<json::number_integer_t>();
        if (options < -1)
            bad_file("\"layout_options\" is negative");
    }

    std::vector<std::pair<int, qint64>> setting_writes;
    if (doc.contains("settings")) {
        // Settings are written in the order the file lists them.
        const ojson s =
            ojson::parse(data.constData(), data.constData() + data.size()).at("settings");
        if (!s.is_object())
            bad_file("\"settings\" is not an object");
        for (auto it = s.begin(); it != s.end(); ++it) {
            bool ok = false;
            // A key that is not a whole decimal number, such as "x1", rejects the file.
            int qsid = QString::fromStdString(it.key()).toInt(&ok);
            if (!ok)
                bad_file(QString("setting id \"%1\" is not an integer")
                             .arg(QString::fromStdString(it.key())));
            // Ids QmkSettings does not support are skipped without their values being checked.
            if (!QmkSettings::is_qsid_supported(qsid))
                continue;
            const ojson& v = it.value();
            // Unsigned values above the largest qint64 are rejected before the conversion below.
            if (!v.is_number_integer() ||
                (v.is_number_unsigned() &&
                 v.get<ojson::number_unsigned_t>() > 0x7FFFFFFFFFFFFFFFULL))
                bad_file(QString("the value of setting %1 is not an integer").arg(qsid));
            qint64 value = v.get<ojson::number_integer_t>();
            // Checks the value fits the setting before anything is sent.
            try {
                // Only the check matters: the serialized bytes are discarded, and an out-of-range
                // value becomes a layout-file error.
                QmkSettings::qsid_serialize(qsid, value);
            } catch (const ValueError& e) {
                bad_file(e.message());
            }
            setting_writes.emplace_back(qsid, value);
        }
    }

    // A missing macro section is passed as null; the other sections default to empty lists.
    const std::optional<QByteArray> macro_data =
        parse_macros(doc.contains("macro") ? doc.at("macro") : json());
    const auto tap_dance_writes =
        parse_tap_dance(doc.contains("tap_dance") ? doc.at("tap_dance") : json::array());
    const auto combo_writes = parse_combo(doc.contains("combo") ? doc.at("combo") : json::array());
    const auto key_override_writes =
        parse_key_override(doc.contains("key_override") ? doc.at("key_override") : json::array());

    // Requests start only here. If a write throws from here on, the writes before it have already
    // been sent.
    for (const auto& [addr, code] : key_writes)
        set_key(std::get<0>(addr), std::get<1>(addr), std::get<2>(addr), code);
    for (const auto& [addr, code] : encoder_writes)
        set_encoder(std::get<0>(addr), std::get<1>(addr), std::get<2>(addr), code);
    set_layout_options(options);
    write_restored_macros(macro_data);
    write_tap_dance(tap_dance_writes);
    write_combo(combo_writes);
    write_key_override(key_override_writes);
    // Settings go last, in the file's order, each sent even when equal to the stored value.
    for (const auto& [qsid, value] : setting_writes)
        qmk_settings_set(qsid, value);
}
