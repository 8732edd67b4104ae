#include "core/protocol/protocol_macro.h"

#include "core/app/errors.h"
#include "core/hid/hid_send.h"
#include "core/protocol/unlocker.h"

namespace {

quint8 at(const QByteArray& reply, int i)
{
    return quint8(reply.at(i));
}

// Keeps only what can be stored without a zero byte inside the macro, and only keys
// this keyboard's numbering has.
void make_storable(BasicAction& action, const BaseProtocol& kb)
{
    if (auto* seq = dynamic_cast<ActionSequence*>(&action)) {
        QVector<int> keys;
        for (int kc : seq->sequence)
            if (kc >= 1 && kb.keycode_to_wire(kc).value_or(0) != 0)
                keys.append(kc);
        seq->sequence = keys;
    } else if (auto* text = dynamic_cast<ActionText*>(&action)) {
        text->text.remove(QChar(0));
    }
}

// The same actions with every key passed through `map`; actions are shared with their
// editor, so key actions are copied, never changed in place.
template <typename Map>
MacroActions map_keys(const MacroActions& actions, Map map)
{
    MacroActions out;
    for (const ActionPtr& action : actions) {
        const auto* seq = dynamic_cast<const ActionSequence*>(action.get());
        if (!seq) {
            out.push_back(action);
            continue;
        }
        QVector<int> keys;
        for (int kc : seq->sequence)
            keys.append(map(kc));
        if (dynamic_cast<const ActionDown*>(seq))
            out.push_back(std::make_shared<ActionDown>(keys));
        else if (dynamic_cast<const ActionUp*>(seq))
            out.push_back(std::make_shared<ActionUp>(keys));
        else
            out.push_back(std::make_shared<ActionTap>(keys));
    }
    return out;
}

}  // namespace

void ProtocolMacro::reload_macros()
{
    const QByteArray count_reply = padded_reply(send(request({CMD_VIA_MACRO_GET_COUNT})));
    const QByteArray size_reply = padded_reply(send(request({CMD_VIA_MACRO_GET_BUFFER_SIZE})));
    const int count = at(count_reply, 1);
    const int memory = (at(size_reply, 1) << 8) | at(size_reply, 2);
    macro_count = count;
    macro_memory = memory;
    macro.clear();
    if (memory == 0)
        return;

    QByteArray data;
    for (int offset = 0; offset < memory; offset += BUFFER_FETCH_CHUNK) {
        const int size = qMin(BUFFER_FETCH_CHUNK, memory - offset);
        const QByteArray reply = padded_reply(
            send(request({CMD_VIA_MACRO_GET_BUFFER, offset >> 8, offset & 0xFF, size})));
        data += reply.mid(4, size);
        // Everything after the last macro's terminator is of no use.
        if (data.count('\0') > count)
            break;
    }
    macro = macro_buffer_normalize(data, count);
}

void ProtocolMacro::set_macro(const QByteArray& data)
{
    if (data.size() > macro_memory)
        throw RuntimeError(
            QString("the macro is too big: got %1 max %2").arg(data.size()).arg(macro_memory));
    int offset = 0;
    for (const QByteArray& piece : chunks(data, BUFFER_FETCH_CHUNK)) {
        QByteArray msg =
            request({CMD_VIA_MACRO_SET_BUFFER, offset >> 8, offset & 0xFF, int(piece.size())});
        msg += piece;
        send(msg);
        offset += piece.size();
    }
    macro = data;
}

MacroActions ProtocolMacro::to_wire(const MacroActions& actions) const
{
    if (!newer_keycodes())
        return actions;
    return map_keys(actions, [this](int kc) { return wire_keycode(kc); });
}

MacroActions ProtocolMacro::from_wire(const MacroActions& actions) const
{
    if (!newer_keycodes())
        return actions;
    return map_keys(actions, [this](int kc) { return keycode_from_wire(kc); });
}

QByteArray ProtocolMacro::macro_serialize(const MacroActions& actions) const
{
    return ::macro_serialize(to_wire(actions), int(kelo_protocol));
}

MacroActions ProtocolMacro::macro_deserialize(const QByteArray& data) const
{
    return from_wire(::macro_deserialize(data, int(kelo_protocol)));
}

QByteArray ProtocolMacro::macros_serialize(const MacroList& macros) const
{
    if (!newer_keycodes())
        return ::macros_serialize(macros, macro_count, int(kelo_protocol));
    MacroList wire_macros;
    for (const MacroActions& actions : macros)
        wire_macros.push_back(to_wire(actions));
    return ::macros_serialize(wire_macros, macro_count, int(kelo_protocol));
}

MacroList ProtocolMacro::macros_deserialize(const QByteArray& data) const
{
    MacroList macros = ::macros_deserialize(data, macro_count, int(kelo_protocol));
    if (newer_keycodes())
        for (MacroActions& actions : macros)
            actions = from_wire(actions);
    return macros;
}

nlohmann::json ProtocolMacro::save_macro() const
{
    nlohmann::json out = nlohmann::json::array();
    for (const MacroActions& actions : macros_deserialize(macro)) {
        nlohmann::json saved = nlohmann::json::array();
        for (const ActionPtr& action : actions)
            saved.push_back(action->save());
        out.push_back(saved);
    }
    return out;
}

MacroList ProtocolMacro::macros_from_saved(const nlohmann::json& value) const
{
    MacroList macros;
    if (!value.is_array())
        return macros;
    for (const nlohmann::json& saved_macro : value) {
        if (!saved_macro.is_array())
            throw ValueError(QString("saved macro %1 is not a list of actions")
                                 .arg(QString::fromStdString(saved_macro.dump())));
        MacroActions actions;
        for (const nlohmann::json& saved : saved_macro) {
            ActionPtr action = action_from_saved(saved);
            if (!action)
                continue;
            make_storable(*action, *this);
            actions.push_back(action);
        }
        macros.push_back(actions);
    }
    return macros;
}

void ProtocolMacro::restore_macros(const nlohmann::json& value)
{
    write_restored_macros(parse_macros(value));
}

std::optional<QByteArray> ProtocolMacro::parse_macros(const nlohmann::json& value) const
{
    if (!value.is_array())
        return std::nullopt;
    MacroList macros = macros_from_saved(value);
    while (int(macros.size()) < macro_count)
        macros.push_back(MacroActions());
    macros.resize(size_t(qMax(0, macro_count)));
    return macros_serialize(macros).left(macro_memory);
}

void ProtocolMacro::write_restored_macros(const std::optional<QByteArray>& data)
{
    if (!data || *data == macro)
        return;
    Unlocker::unlock(*this);
    set_macro(*data);
}
