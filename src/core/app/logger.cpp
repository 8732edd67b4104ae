/*
 * A process-wide logger whose mutex guards the file, its path and the console flag. log() drops
 * Debug, writes each record to standard error when the console is on, and, while a file is open,
 * appends a formatted record. Before a write would reach MAX_BYTES, it rotates the numbered
 * backups first. open_file() must run before anything reaches the file; close_file() stops file
 * output and leaves the console going.
 */
#include "core/app/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

#include "core/app/errors.h"

Logger& Logger::instance()
{
    // Function-local static, so it is built on first use and its construction is thread-safe.
    static Logger logger;
    return logger;
}

const char* Logger::level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Error:
        return "ERROR";
    }
    // Reached only for a value outside the enumerators, which prints as INFO.
    return "INFO";
}

QString Logger::format_record(const QDateTime& when, LogLevel level, const char* source_file,
                              int line, const QString& message)
{
    // The base name without its last suffix, so "src/core/app/logger.cpp" gives "logger".
    QString unit = QFileInfo(QString::fromUtf8(source_file)).completeBaseName();
    // The message is filled last, so any "%n" sequence inside it stays literal instead of being
    // substituted.
    return QString("%1 - %2 - %3:%4 - %5\n")
        .arg(when.toString("yyyy-MM-dd HH:mm:ss,zzz"), level_name(level), unit)
        .arg(line)
        .arg(message);
}

void Logger::open_file(const QString& dir)
{
    QMutexLocker lock(&mutex_);
    QDir d(dir);
    // The whole path is created: on a new account not even the parent folder exists yet.
    if (!d.exists() && !QDir().mkpath(dir))
        throw RuntimeError(QString("cannot create the log directory %1").arg(dir));
    // Switching folders closes the previous file before the new one is opened.
    if (file_.isOpen())
        file_.close();
    path_ = d.filePath("kelo.log");
    file_.setFileName(path_);
    if (!file_.open(QIODevice::Append | QIODevice::WriteOnly))
        throw RuntimeError(QString("cannot open the log file %1").arg(path_));
}

void Logger::close_file()
{
    QMutexLocker lock(&mutex_);
    file_.close();
    path_.clear();
}

QString Logger::file_path() const
{
    QMutexLocker lock(&mutex_);
    return path_;
}

void Logger::set_console_enabled(bool on)
{
    QMutexLocker lock(&mutex_);
    console_ = on;
}

// Caller must hold mutex_. Backups shift from the highest down: .5 is deleted, then .4→.5 … .1→.2,
// then the live file becomes .1, so no rename lands on a backup not yet moved. If reopening fails,
// file_ stays closed.
void Logger::rotate()
{
    file_.close();
    QFile::remove(QString("%1.%2").arg(path_).arg(BACKUP_COUNT));
    for (int i = BACKUP_COUNT - 1; i >= 1; --i) {
        QString from = QString("%1.%2").arg(path_).arg(i);
        if (QFile::exists(from))
            QFile::rename(from, QString("%1.%2").arg(path_).arg(i + 1));
    }
    QFile::rename(path_, path_ + ".1");
    file_.setFileName(path_);
    file_.open(QIODevice::Append | QIODevice::WriteOnly);
}

void Logger::log(LogLevel level, const char* source_file, int line, const QString& message)
{
    // Checked before locking, so Debug records cost no lock.
    if (level < LogLevel::Info)
        return;
    QMutexLocker lock(&mutex_);
    if (console_) {
        QByteArray text = QString("%1: %2\n").arg(level_name(level), message).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    }
    if (!file_.isOpen())
        return;
    QByteArray record =
        format_record(QDateTime::currentDateTime(), level, source_file, line, message).toUtf8();
    // Example: a 5242800-byte file and a 100-byte record give 5242900 ≥ 5242880, so the file
    // rotates and the record starts the new file.
    if (file_.size() + record.size() >= MAX_BYTES)
        rotate();
    // Rotation may have left the file closed; the record then goes to the console only.
    if (!file_.isOpen())
        return;
    file_.write(record);
    file_.flush();
}

bool init_logger(const QString& dir)
{
    // A log folder that cannot be written (read-only home, full disk) must not keep
    // the program from starting: it logs to the console alone and says why, once.
    try {
        // The default folder depends on the application and organization names set on
        // QCoreApplication.
        Logger::instance().open_file(
            dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                          : dir);
        return true;
    } catch (const Error& e) {
        const QByteArray text = QString("%1: %2; logging to the console only\n")
                                    .arg(Logger::level_name(LogLevel::Warning), e.message())
                                    .toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return false;
    }
}
