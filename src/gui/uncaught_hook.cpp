#include "gui/uncaught_hook.h"

#include <QApplication>
#include <QMessageBox>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "gui/error_messages.h"

UncaughtHook* UncaughtHook::instance_ = nullptr;
UncaughtHook::BoxFunction UncaughtHook::box_;

UncaughtHook::UncaughtHook()
{
    instance_ = this;
    // Queued when the error comes from another thread: the box always belongs to the
    // interface thread.
    connect(this, &UncaughtHook::sig_exception, this, &UncaughtHook::show_box, Qt::AutoConnection);
}

UncaughtHook::~UncaughtHook()
{
    if (instance_ == this)
        instance_ = nullptr;
}

UncaughtHook* UncaughtHook::instance()
{
    return instance_;
}

QString UncaughtHook::format(const std::exception& e)
{
    // No call trace is kept for C++ exceptions; the line break stays where it would stand.
    return QString("\n") + describe_exception(e);
}

void UncaughtHook::report(const std::exception& e)
{
    deliver(format(e), user_message(e));
}

void UncaughtHook::report_text(const QString& text)
{
    deliver(text, user_message(text));
}

void UncaughtHook::deliver(const QString& technical, const QString& shown)
{
    // The technical text goes to standard error and the log file; the box gets the
    // user's sentence.
    KLOG_WARNING(technical.trimmed());
    if (instance_)
        emit instance_->sig_exception(shown);
}

UncaughtHook::BoxFunction UncaughtHook::set_box_function(BoxFunction fn)
{
    BoxFunction old = box_;
    box_ = std::move(fn);
    return old;
}

void UncaughtHook::show_box(const QString& text)
{
    if (box_) {
        box_(text);
        return;
    }
    if (!QApplication::instance())
        return;
    QMessageBox box;
    // Error texts may quote a user's file or macro: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
