#pragma once

#include <QString>
#include <QWidget>

#include "core/macro/macro_key.h"

// Records travel in signals, also queued ones.
Q_DECLARE_METATYPE(KeyPtr)

// A system-wide keystroke recorder: a small always-on-top window with a stop button
// that, between start() and stop(), reports every key press and release.
class KeystrokeRecorder : public QWidget {
    Q_OBJECT
public:
    explicit KeystrokeRecorder(QWidget* parent = nullptr);

    // Shows the window and begins capturing.
    virtual void start() = 0;
    // Ends capturing, hides the window and emits stopped(); nothing while idle.
    virtual void stop() = 0;

    // Why the last recording failed (the hook could not be installed, the helper
    // process ended early); empty after a recording that the user stopped.
    const QString& error() const { return error_; }

signals:
    // One KeyDown or KeyUp record.
    void keystroke(KeyPtr record);
    void stopped();

protected:
    // Shows the window with its left edge at the centre of the screen's available area
    // minus half its width, at the top.
    void show_at_top_centre();
    // Emits the record of a press or release of the key with this recorder name; names
    // without a catalogue entry are dropped.
    void report(bool down, const QString& name);

    QString error_;
};
