/*
 * Coalesces a slider's valueChanged into zero-interval single-shot timer sends: each change
 * overwrites value_, and flush sends and clears the latest value.
 */
#include "gui/lighting/slider_sender.h"

#include <QSlider>

SliderSender::SliderSender(QSlider* slider, std::function<void(int)> send, QObject* parent)
    : QObject(parent), send_(std::move(send))
{
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &SliderSender::flush);
    connect(slider, &QSlider::valueChanged, this, &SliderSender::on_value_changed);
}

void SliderSender::on_value_changed(int value)
{
    value_ = value;
    if (!timer_.isActive())
        timer_.start();
}

void SliderSender::flush()
{
    timer_.stop();
    // With nothing waiting, as after drop or a second flush, nothing is sent.
    if (!value_)
        return;
    const int value = *value_;
    value_.reset();
    send_(value);
}

void SliderSender::drop()
{
    timer_.stop();
    value_.reset();
}
