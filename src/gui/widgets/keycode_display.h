#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QPalette>
#include <QString>

#include "core/keycodes/keymap/keymap_tables.h"

class Keycode;

// Something that shows keycodes and redraws when the keyboard language changes.
class KeymapOverrideClient {
public:
    virtual ~KeymapOverrideClient() = default;
    virtual void on_keymap_override() = 0;
};

// One key shape of a keyboard view, as the label policy fills it.
class KeycodeDisplayItem {
public:
    virtual ~KeycodeDisplayItem() = default;
    virtual void set_masked(bool masked) = 0;
    virtual void set_text(const QString& text) = 0;
    virtual void set_mask_text(const QString& text) = 0;
    virtual void set_tooltip(const QString& tooltip) = 0;
    // No colour: the normal legend colour.
    virtual void set_color(const std::optional<QColor>& color) = 0;
    virtual void set_mask_color(const std::optional<QColor>& color) = 0;
};

// A picker button carrying one catalogue entry.
class KeycodeButtonItem {
public:
    virtual ~KeycodeButtonItem() = default;
    virtual const Keycode* keycode() const = 0;
    virtual void set_button_text(const QString& text) = 0;
    virtual void set_button_style_sheet(const QString& style_sheet) = 0;
};

// The process-wide label policy: catalogue labels, replaced by the current keyboard
// language's labels (drawn in the palette's link colour). Interface thread only.
class KeycodeDisplay {
public:
    static const KeymapOverride& keymap_override();

    static QString get_label(int code);
    static bool code_is_overriden(int code);

    // The palette defaults to the application palette.
    static void display_keycode(KeycodeDisplayItem& key, int code);
    static void display_keycode(KeycodeDisplayItem& key, int code, const QPalette& palette);
    static void relabel_buttons(const std::vector<KeycodeButtonItem*>& buttons);
    static void relabel_buttons(const std::vector<KeycodeButtonItem*>& buttons,
                                const QPalette& palette);

    // Makes the table current and tells every client, in registration order.
    static void set_keymap_override(const KeymapOverride& table);
    // Registers a client and calls its on_keymap_override() at once.
    static void notify_keymap_override(KeymapOverrideClient* client);
    static void unregister_keymap_override(KeymapOverrideClient* client);

    // The text a button shows for a label: "&" doubled so it is not a shortcut mark.
    static QString button_text(const QString& label);
    static QString link_style_sheet(const QColor& color);
    static QPalette application_palette();
};
