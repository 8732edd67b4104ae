#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

// Turns every error that no caller caught into one plain message box on the interface
// thread. Errors of other threads travel here through a queued signal.
class UncaughtHook : public QObject {
    Q_OBJECT
public:
    UncaughtHook();
    ~UncaughtHook() override;

    // The installed hook, or nullptr before installation.
    static UncaughtHook* instance();
    // Logs the error (standard error and the log file) and hands the user's sentence for
    // it to the installed hook, from any thread. Without a hook it is only logged.
    static void report(const std::exception& e);
    static void report_text(const QString& text);

    // The text for the log: call trace when known, a line break, "Kind: message".
    static QString format(const std::exception& e);

    // Tests replace the box with a function that records the text.
    using BoxFunction = std::function<void(const QString&)>;
    static BoxFunction set_box_function(BoxFunction fn);

signals:
    void sig_exception(const QString& text);

private:
    static void deliver(const QString& technical, const QString& shown);
    static void show_box(const QString& text);
    static UncaughtHook* instance_;
    static BoxFunction box_;
};
