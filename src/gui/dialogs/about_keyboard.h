#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class Keyboard;
class KeloKeyboard;
class QPlainTextEdit;

// Describes a connected keyboard: its USB identity, protocol versions and how much of
// each Kelo feature its firmware offers, with the reason for every missing one. Built
// once from what the keyboard object already holds; it sends nothing.
class AboutKeyboard : public QDialog {
    Q_OBJECT
public:
    explicit AboutKeyboard(const KeloKeyboard& device, QWidget* parent = nullptr);

    // The whole text, one line feed after every line.
    static QString about_text(const KeloKeyboard& device);
    // Upper-case hexadecimal, zero-padded so the field is at least `width` characters; a
    // negative number keeps its sign inside that width (-1 at width 8 is "-0000001").
    static QString hex_field(qint64 value, int width);
    static QString hex_field(std::optional<quint64> value, int width);

    // Why a feature that needs Kelo protocol `version` is missing.
    static QString want_min_kelo_fw(const Keyboard& keyboard, int version);
    static QString about_macro_delays(const Keyboard& keyboard);
    static QString about_macro_ext_keycodes(const Keyboard& keyboard);
    static QString about_tap_dance(const Keyboard& keyboard);
    static QString about_combo(const Keyboard& keyboard);
    static QString about_key_override(const Keyboard& keyboard);
    static QString about_qmk_settings(const Keyboard& keyboard);

    QPlainTextEdit* text_edit = nullptr;
};
