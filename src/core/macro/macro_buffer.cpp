/*
 * Converts macros between action lists and the keyboard's byte form, for one macro and for the
 * whole buffer of zero-terminated macros. Parsing scans the bytes into a RunBuilder, which merges
 * consecutive items of one kind into runs and turns each run into one action. The protocol version
 * picks which byte grammar applies. The buffer functions split on zero bytes, or join with a zero
 * after each macro, and always yield exactly macro_count pieces.
 */
#include "core/macro/macro_buffer.h"

#include "core/app/errors.h"
#include "core/commands/constants.h"

namespace {

// A run of parsed items that becomes one action.
struct Run {
    // Tap, down and up reuse the wire code bytes, so a parsed code byte passes straight to add_key
    // as the kind.
    enum Kind { Text = 0, Tap = SS_TAP_CODE, Down = SS_DOWN_CODE, Up = SS_UP_CODE, Delay = 4 };
    int kind = Text;
    QByteArray text;
    QVector<int> keys;
    int delay = 0;
};

class RunBuilder {
public:
    void add_char(quint8 byte)
    {
        // Consecutive characters share one text run, and any other item between them starts a new
        // one: "ab", then a tap, then "c" gives three actions.
        if (runs_.empty() || runs_.back().kind != Run::Text)
            runs_.push_back(Run{});
        runs_.back().text.append(char(byte));
    }

    void add_key(int kind, int kc)
    {
        // Keys of one kind in a row share one action: tap A, tap B, down C gives one tap of A and
        // B, then a down of C.
        if (runs_.empty() || runs_.back().kind != kind) {
            Run run;
            run.kind = kind;
            runs_.push_back(run);
        }
        runs_.back().keys.append(kc);
    }

    void add_delay(int delay)
    {
        // Delays never merge, even two in a row.
        Run run;
        run.kind = Run::Delay;
        run.delay = delay;
        runs_.push_back(run);
    }

    MacroActions actions() const
    {
        MacroActions out;
        for (const Run& run : runs_) {
            switch (run.kind) {
            case Run::Text:
                out.push_back(std::make_shared<ActionText>(decode_macro_text(run.text)));
                break;
            case Run::Tap:
                out.push_back(std::make_shared<ActionTap>(run.keys));
                break;
            case Run::Down:
                out.push_back(std::make_shared<ActionDown>(run.keys));
                break;
            case Run::Up:
                out.push_back(std::make_shared<ActionUp>(run.keys));
                break;
            default:
                out.push_back(std::make_shared<ActionDelay>(run.delay));
                break;
            }
        }
        return out;
    }

private:
    std::vector<Run> runs_;
};

quint8 byte_at(const QByteArray& data, int i)
{
    return quint8(data.at(i));
}

}  // namespace

QByteArray macro_serialize(const MacroActions& actions, int kelo_protocol)
{
    QByteArray out;
    for (const ActionPtr& action : actions)
        out += action->serialize(kelo_protocol);
    return out;
}

MacroActions macro_deserialize_v1(const QByteArray& data)
{
    RunBuilder runs;
    const int n = data.size();
    int i = 0;
    while (i < n) {
        const quint8 b = byte_at(data, i);
        // Version 1 has no prefix: a code byte is followed by one keycode byte, and any other byte
        // is a character. There is no delay item.
        if (b == SS_TAP_CODE || b == SS_DOWN_CODE || b == SS_UP_CODE) {
            if (n - i < 2)
                break;
            runs.add_key(b, byte_at(data, i + 1));
            i += 2;
        } else {
            runs.add_char(b);
            i += 1;
        }
    }
    return runs.actions();
}

MacroActions macro_deserialize_v2(const QByteArray& data)
{
    RunBuilder runs;
    const int n = data.size();
    int i = 0;
    while (i < n) {
        const quint8 b = byte_at(data, i);
        if (b != SS_QMK_PREFIX) {
            runs.add_char(b);
            i += 1;
            continue;
        }
        // A prefix as the last byte is dropped.
        if (i + 1 >= n)
            break;
        const quint8 a = byte_at(data, i + 1);
        if (a == SS_TAP_CODE || a == SS_DOWN_CODE || a == SS_UP_CODE) {
            if (n - i < 3)
                break;
            runs.add_key(a, byte_at(data, i + 2));
            i += 3;
        } else if (a == KELO_MACRO_EXT_TAP || a == KELO_MACRO_EXT_DOWN || a == KELO_MACRO_EXT_UP) {
            if (n - i < 4)
                break;
            // Extended items carry a 16-bit keycode, low byte first. Bytes 0x05, 0xFF give 0xFF05,
            // which is above 0xFF00 and becomes 0x0500.
            int kc = byte_at(data, i + 2) | (byte_at(data, i + 3) << 8);
            // The escaped form of a keycode whose low byte is 0.
            if (kc > 0xFF00)
                kc = (kc & 0xFF) << 8;
            // The extended codes map onto the plain kinds by one fixed offset, so they must keep
            // the plain codes' order and spacing.
            runs.add_key(a - (KELO_MACRO_EXT_TAP - SS_TAP_CODE), kc);
            i += 4;
        } else if (a == SS_DELAY_CODE) {
            if (n - i < 4)
                break;
            // Each delay byte is stored one above its digit in base 255: bytes 3 and 2 give 2 + 1
            // * 255 = 257.
            runs.add_delay((byte_at(data, i + 2) - 1) + (byte_at(data, i + 3) - 1) * 255);
            i += 4;
        } else {
            // An unknown code after the prefix skips both bytes and adds nothing.
            i += 2;
        }
    }
    return runs.actions();
}

MacroActions macro_deserialize(const QByteArray& data, int kelo_protocol)
{
    if (kelo_protocol >= KELO_PROTOCOL_ADVANCED_MACROS)
        return macro_deserialize_v2(data);
    return macro_deserialize_v1(data);
}

QList<QByteArray> macro_buffer_split(const QByteArray& data, int macro_count)
{
    // split leaves an empty piece after a trailing zero: "ab", zero, "cd", zero gives "ab", "cd",
    // "". A count of 2 trims the last piece, a count of 4 pads with one more empty piece, and a
    // negative count gives none.
    QList<QByteArray> pieces = data.split('\0');
    while (pieces.size() < macro_count)
        pieces.append(QByteArray());
    return pieces.mid(0, qMax(0, macro_count));
}

QByteArray macro_buffer_normalize(const QByteArray& data, int macro_count)
{
    QByteArray out;
    for (const QByteArray& piece : macro_buffer_split(data, macro_count)) {
        out += piece;
        out.append('\0');
    }
    // With no macros the image is one zero byte rather than empty, as macros_serialize also
    // writes.
    if (macro_count <= 0)
        out.append('\0');
    return out;
}

MacroList macros_deserialize(const QByteArray& data, int macro_count, int kelo_protocol)
{
    MacroList out;
    for (const QByteArray& piece : macro_buffer_split(data, macro_count))
        out.push_back(macro_deserialize(piece, kelo_protocol));
    return out;
}

QByteArray macros_serialize(const MacroList& macros, int macro_count, int kelo_protocol)
{
    if (int(macros.size()) != macro_count)
        throw RuntimeError(QString("expected array with %1 macros, got %2 macros")
                               .arg(macro_count)
                               .arg(macros.size()));
    QByteArray out;
    for (const MacroActions& macro : macros) {
        out += macro_serialize(macro, kelo_protocol);
        out.append('\0');
    }
    if (macros.empty())
        out.append('\0');
    return out;
}
