// The rotating log file.
#include <QtTest>

#include "core/app/errors.h"
#include "core/app/logger.h"

// The tests share the Logger singleton, so cleanup closes its file after each slot; the next test
// then opens a fresh file in its own temporary folder and never appends to a folder already
// deleted.
class TestLogger : public QObject {
    Q_OBJECT

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // An unreadable or missing file yields an empty array, so a later contains() check fails
        // instead of the test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Console output is switched off once for the whole run; every check here reads the log file
    // instead.
    void initTestCase() { Logger::instance().set_console_enabled(false); }
    void cleanup() { Logger::instance().close_file(); }

    void unwritable_folder_leaves_console_only()
    {
        // A folder that cannot be made (its parent is a file): the program goes on
        // without a log file instead of stopping.
        QTemporaryDir dir;
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // init_logger reports the failure as false and keeps going, whereas open_file on the same
        // kind of path throws RuntimeError (see the last test).
        QVERIFY(!init_logger(dir.filePath("not-a-folder/logs")));
        KLOG_INFO("still running");
        // A failed init leaves the logger usable: a later call with a good folder still opens a
        // file.
        QVERIFY(init_logger(dir.filePath("logs")));
        KLOG_INFO("to the file");
        QVERIFY(read(dir.filePath("logs/kelo.log")).contains("to the file"));
    }

    void record_format()
    {
        QDateTime when(QDate(2024, 5, 1), QTime(13, 45, 7, 123));
        QCOMPARE(Logger::format_record(when, LogLevel::Warning, "/src/core/device/kelo_device.cpp",
                                       42, "hello"),
                 QString("2024-05-01 13:45:07,123 - WARNING - kelo_device:42 - hello\n"));
    }

    void below_info_is_dropped()
    {
        QTemporaryDir dir;
        Logger::instance().open_file(dir.path());
        // log() is called directly with Debug, the level below the threshold; the macro on the
        // next line supplies this file's name, which becomes "test_logger".
        Logger::instance().log(LogLevel::Debug, __FILE__, __LINE__, "quiet");
        KLOG_INFO("loud");
        QByteArray text = read(dir.filePath("kelo.log"));
        QVERIFY(!text.contains("quiet"));
        QVERIFY(text.contains(" - INFO - test_logger:"));
    }

    // A record that would bring the file to exactly the limit rotates first; one byte
    // less does not.
    void rotation_boundary()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("kelo.log");
        Logger& log = Logger::instance();
        log.open_file(dir.path());
        const QString msg = "x";
        // The length is measured in UTF-8 bytes using the current time; the later record uses
        // another time but must have the same length, since the timestamp has a fixed width.
        int record_len =
            Logger::format_record(QDateTime::currentDateTime(), LogLevel::Info, __FILE__, 1, msg)
                .toUtf8()
                .size();
        // Fill so that size + record == MAX_BYTES - 1: no rotation.
        log.close_file();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Filler plus one record gives MAX_BYTES - 1 bytes, just under the limit.
            f.write(QByteArray(int(Logger::MAX_BYTES) - 1 - record_len, 'a'));
        }
        log.open_file(dir.path());
        log.log(LogLevel::Info, __FILE__, 1, msg);
        QVERIFY(!QFile::exists(path + ".1"));
        // The record is added after the filler, so open_file appends to an existing file rather
        // than emptying it.
        QCOMPARE(QFileInfo(path).size(), Logger::MAX_BYTES - 1);
        // Now one more byte: size + record reaches the limit exactly.
        log.close_file();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // This filler is one byte longer, so filler plus record equals MAX_BYTES exactly: the
            // old content moves to ".1" and the record starts a new file.
            f.write(QByteArray(int(Logger::MAX_BYTES) - record_len, 'b'));
        }
        log.open_file(dir.path());
        log.log(LogLevel::Info, __FILE__, 1, msg);
        QVERIFY(QFile::exists(path + ".1"));
        QCOMPARE(QFileInfo(path + ".1").size(), Logger::MAX_BYTES - record_len);
        QCOMPARE(QFileInfo(path).size(), qint64(record_len));
    }

    void six_rotations_keep_five_old_files()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("kelo.log");
        Logger& log = Logger::instance();
        log.open_file(dir.path());
        // Each message is more than half of MAX_BYTES, so no two records fit in one file; seven
        // records (0 to 6) cause six rotations.
        const QString big(int(Logger::MAX_BYTES / 2) + 10, 'z');
        // Record i lands in its own file: each one would overflow the previous file.
        for (int i = 0; i <= 6; ++i)
            log.log(LogLevel::Info, __FILE__, 1, QString("generation %1 ").arg(i) + big);
        // Suffix n holds generation 6 - n: ".1" holds generation 5, and ".5", the oldest kept,
        // holds generation 1.
        for (int n = 1; n <= 5; ++n) {
            QVERIFY2(read(path + QString(".%1").arg(n))
                         .contains(QString("generation %1 ").arg(6 - n).toUtf8()),
                     qPrintable(QString("suffix %1").arg(n)));
        }
        QVERIFY(!QFile::exists(path + ".6"));
        QVERIFY(read(path).contains("generation 6 "));
        // Generation 0 is gone.
        QStringList all = QDir(dir.path()).entryList(QDir::Files);
        for (const QString& name : all)
            QVERIFY(!read(dir.filePath(name)).contains("generation 0 "));
    }

    void folder_is_created_or_the_error_is_clear()
    {
        QTemporaryDir dir;
        // Missing parent folders are created as well, two levels here.
        Logger::instance().open_file(dir.filePath("a/b"));
        QVERIFY(QFile::exists(dir.filePath("a/b/kelo.log")));
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path beneath an ordinary file cannot become a folder, and open_file reports this by
        // throwing.
        QVERIFY_EXCEPTION_THROWN(Logger::instance().open_file(dir.filePath("file/sub")),
                                 RuntimeError);
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "test_logger.moc"
