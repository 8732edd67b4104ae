/*
 * Resolves keycodes to the labels, tooltips and colours that key shapes and picker buttons show,
 * using the current keyboard-language table in place of the catalogue label wherever the table has
 * an entry for the code's outer keycode. The table and the list of registered clients live in one
 * shared state object. set_keymap_override replaces the table and then calls each client that is
 * still registered, and the client redraws through display_keycode or relabel_buttons.
 */
#include "gui/widgets/keycode_display.h"

#include <algorithm>

#include <QGuiApplication>

#include "core/keycodes/keycodes.h"

namespace {

struct DisplayState {
    KeymapOverride table;
    std::vector<KeymapOverrideClient*> clients;
};

DisplayState& state()
{
    // Allocated once and never destroyed, so clients that unregister while other statics are torn
    // down at exit still find it.
    static DisplayState* s = new DisplayState;
    return *s;
}

}  // namespace

const KeymapOverride& KeycodeDisplay::keymap_override()
{
    return state().table;
}

bool KeycodeDisplay::code_is_overriden(int code)
{
    // The table is keyed by the outer keycode's identifier, so a code the catalogue cannot resolve
    // is never overridden.
    const Keycode* k = Keycode::find_outer_keycode(code);
    return k && state().table.contains(k->qmk_id());
}

QString KeycodeDisplay::get_label(int code)
{
    if (code_is_overriden(code))
        return state().table.value(Keycode::find_outer_keycode(code)->qmk_id());
    return Keycode::label(code);
}

QPalette KeycodeDisplay::application_palette()
{
    // Tests and tools may run without a GUI application object.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    return QPalette();
}

void KeycodeDisplay::display_keycode(KeycodeDisplayItem& key, int code)
{
    display_keycode(key, code, application_palette());
}

void KeycodeDisplay::display_keycode(KeycodeDisplayItem& key, int code, const QPalette& palette)
{
    QString text = get_label(code);
    const QString tooltip = Keycode::tooltip(code).value_or(QString());
    const bool masked = Keycode::is_mask(code);
    // The inner byte is labelled even for a plain code, but only a masked item draws it; for a
    // code 0x1234 the inner label is that of 0x34.
    const QString inner = get_label(code & 0xFF);
    // A masked key shows the inner label in its own area, so only the first line of the outer
    // label is kept.
    if (masked)
        text = text.section(QLatin1Char('\n'), 0, 0);

    key.set_masked(masked);
    key.set_text(text);
    key.set_mask_text(inner);
    key.set_tooltip(tooltip);

    const QColor link = palette.color(QPalette::Link);
    key.set_color(code_is_overriden(code) ? std::optional<QColor>(link) : std::nullopt);
    key.set_mask_color(masked && code_is_overriden(code & 0xFF) ? std::optional<QColor>(link)
                                                                : std::nullopt);
}

QString KeycodeDisplay::button_text(const QString& label)
{
    QString t = label;
    // For example "A&B" becomes "A&&B"; the copy is needed because replace works in place and
    // label is const.
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString KeycodeDisplay::link_style_sheet(const QColor& c)
{
    // rgba(): Qt's style sheets reject rgb() with four components.
    return QStringLiteral("QPushButton { color: rgba(%1, %2, %3, %4); }")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

void KeycodeDisplay::relabel_buttons(const std::vector<KeycodeButtonItem*>& buttons)
{
    relabel_buttons(buttons, application_palette());
}

void KeycodeDisplay::relabel_buttons(const std::vector<KeycodeButtonItem*>& buttons,
                                     const QPalette& palette)
{
    const KeymapOverride& table = state().table;
    const QString link = link_style_sheet(palette.color(QPalette::Link));
    for (KeycodeButtonItem* b : buttons) {
        const Keycode* k = b ? b->keycode() : nullptr;
        if (!k)
            continue;
        auto it = table.find(k->qmk_id());
        if (it != table.end()) {
            // Overridden labels take the link colour, so the legends that come from the language
            // table stand out from catalogue ones.
            b->set_button_text(button_text(it.value()));
            b->set_button_style_sheet(link);
        } else {
            b->set_button_text(button_text(k->label()));
            // An empty rule clears a link colour left over from an earlier table.
            b->set_button_style_sheet(QStringLiteral("QPushButton {}"));
        }
    }
}

void KeycodeDisplay::set_keymap_override(const KeymapOverride& table)
{
    state().table = table;
    // A client may unregister another (or itself) while redrawing; call only those
    // still registered.
    const std::vector<KeymapOverrideClient*> snapshot = state().clients;
    // A client registered during this loop is not in the snapshot, but notify_keymap_override has
    // already called it once.
    for (KeymapOverrideClient* c : snapshot) {
        const auto& now = state().clients;
        if (std::find(now.begin(), now.end(), c) != now.end())
            c->on_keymap_override();
    }
}

void KeycodeDisplay::notify_keymap_override(KeymapOverrideClient* client)
{
    if (!client)
        return;
    auto& cl = state().clients;
    // Registering twice keeps one entry but still calls the client again.
    if (std::find(cl.begin(), cl.end(), client) == cl.end())
        cl.push_back(client);
    client->on_keymap_override();
}

void KeycodeDisplay::unregister_keymap_override(KeymapOverrideClient* client)
{
    auto& cl = state().clients;
    // Removes every entry for the client; an unknown pointer changes nothing.
    cl.erase(std::remove(cl.begin(), cl.end(), client), cl.end());
}
