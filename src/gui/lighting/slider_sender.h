#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QSlider;

// Sends a lighting slider's value to the keyboard, one request per step. A step goes
// out once control is back in the event loop; steps that arrive meanwhile (while the
// keyboard was still answering the previous one) replace each other, so a drag never
// leaves a queue of old values behind a slow keyboard and the last value always goes
// out.
class SliderSender : public QObject {
    Q_OBJECT
public:
    // parent owns the sender; it is the object send works on, so a slider outliving it
    // sends nothing.
    SliderSender(QSlider* slider, std::function<void(int)> send, QObject* parent);

    // Sends the waiting value now, if there is one.
    void flush();
    // Forgets the waiting value (its keyboard went away).
    void drop();
    bool pending() const { return value_.has_value(); }

private:
    void on_value_changed(int value);

    std::function<void(int)> send_;
    std::optional<int> value_;
    QTimer timer_;
};
