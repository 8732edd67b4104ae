#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "core/protocol/layout_file.h"

class Keyboard;

// One keymap or encoder position that a layout file changes.
struct LayoutKeyChange {
    int layer = 0;
    // Row and column of a key; encoder index and direction (0 clockwise) of an encoder.
    int first = 0;
    int second = 0;
    int before = 0;
    int after = 0;
};

// One QMK setting that a layout file changes; before is absent when the keyboard holds
// no value for it.
struct SettingChange {
    int qsid = 0;
    std::optional<qint64> before;
    qint64 after = 0;
};

// What restoring a layout file would change on a keyboard: exactly the requests that
// the keyboard object would send for it, except that settings equal to the keyboard's
// count as unchanged (a restore sends them again).
struct LayoutDiff {
    QList<LayoutKeyChange> keys;
    QList<LayoutKeyChange> encoders;
    // (before, after) when the layout options change.
    std::optional<std::pair<qint64, qint64>> layout_options;
    // Whether the macro buffer is written, and the macros that differ in it.
    bool macro_buffer = false;
    QList<int> macros;
    // Entry numbers (from 0) that change in each table.
    QList<int> tap_dance;
    QList<int> combos;
    QList<int> key_overrides;
    QList<SettingChange> settings;

    // Nothing would change: restoring the file need not send anything.
    bool same() const;
};

// Compares a layout file, read and checked as a restore reads it, with the keyboard
// object's copy of its keyboard. Sends nothing; throws on a malformed file.
LayoutDiff diff_layout(const Keyboard& keyboard, const LayoutRestore& restore);
LayoutDiff diff_layout(const Keyboard& keyboard, const QByteArray& file);

// A plain-text report of diff for a terminal, one line per section and one indented
// line per change; keycodes by their catalogue names.
QString layout_diff_report(const LayoutDiff& diff);
