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
    // Formats the error and hands it to the installed hook (from any thread). Without a
    // hook the text only goes to standard error.
    static void report(const std::exception& e);
    static void report_text(const QString& text);

    // The text of the box: call trace when known, a line break, "Kind: message".
    static QString format(const std::exception& e);

    // Tests replace the box with a function that records the text.
    using BoxFunction = std::function<void(const QString&)>;
    static BoxFunction set_box_function(BoxFunction fn);

signals:
    void sig_exception(const QString& text);

private:
    static void show_box(const QString& text);
    static UncaughtHook* instance_;
    static BoxFunction box_;
};
