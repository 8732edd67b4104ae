#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40 };

// The one process-wide logger: records at INFO and above go to standard error and to
// the rotating file "kelo.log" (5 MiB per file, old files .1 newest to .5 oldest).
class Logger {
public:
    static constexpr qint64 MAX_BYTES = 5242880;
    static constexpr int BACKUP_COUNT = 5;

    static Logger& instance();

    // Opens (appending) "kelo.log" inside dir, creating dir as one folder if needed.
    // Throws RuntimeError when that fails.
    void open_file(const QString& dir);
    void close_file();
    QString file_path() const;

    void set_console_enabled(bool on);
    void log(LogLevel level, const char* source_file, int line, const QString& message);

    static QString format_record(const QDateTime& when, LogLevel level, const char* source_file,
                                 int line, const QString& message);
    static const char* level_name(LogLevel level);

private:
    void rotate();

    mutable QMutex mutex_;
    QFile file_;
    QString path_;
    bool console_ = true;
};

// Sets up both sinks in the application's local data folder.
// Opens the log file in dir (the local data folder when empty). When it cannot, logs to
// the console only, says so once on the console and returns false.
bool init_logger(const QString& dir = QString());

#define KLOG_INFO(msg) Logger::instance().log(LogLevel::Info, __FILE__, __LINE__, (msg))
#define KLOG_WARNING(msg) Logger::instance().log(LogLevel::Warning, __FILE__, __LINE__, (msg))
