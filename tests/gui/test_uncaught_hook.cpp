// Errors escaping slots end in one message box and the program goes on.
#include <QtTest>

#include <QTimer>

#include "core/app/errors.h"
#include "core/app/logger.h"
#include "core/hid/hid_connection.h"
#include "gui/error_messages.h"
#include "gui/kelo_application.h"
#include "gui/uncaught_hook.h"
#include "tests/support/test_main.h"

// Its slots are called from a timer, so each exception leaves through the event loop instead of
// through the test's own call stack.
class Thrower : public QObject {
    Q_OBJECT
public slots:
    void fail() { throw RuntimeError("failed to communicate with the device"); }
    void fail_std() { throw std::out_of_range("bad index"); }
};

class TestUncaughtHook : public QObject {
    Q_OBJECT

    QStringList boxes;

private slots:
    void init()
    {
        boxes.clear();
        // Boxes are recorded instead of shown. The function is set again in each init because one
        // test replaces it with its own recorder.
        UncaughtHook::set_box_function([this](const QString& t) { boxes << t; });
    }

    void error_in_slot_shows_one_box()
    {
        // The box speaks the user's language; the technical text goes to the log.
        QTemporaryDir dir;
        Logger::instance().open_file(dir.path());
        UncaughtHook hook;
        Thrower t;
        QTimer::singleShot(0, &t, &Thrower::fail);
        // The timer only fires inside the event loop, which QTRY_COMPARE keeps running while it
        // waits.
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0],
                 QString("键盘没有回应，这次操作没有完成。请重新插拔键盘，点“刷新”按钮后再试。"));
        // The English message appears only in the log, prefixed with its exception type, while the
        // box shows the translated sentence.
        QFile log(Logger::instance().file_path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("RuntimeError: failed to communicate with the device"));
        // Closed before dir goes out of scope and the directory is removed.
        Logger::instance().close_file();
        // The event loop still runs.
        bool later = false;
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY(later);
        // A later event is still processed and adds no second box, so the program keeps running
        // after the error.
        QCOMPARE(boxes.size(), 1);
    }

    void foreign_exception_is_named()
    {
        UncaughtHook hook;
        Thrower t;
        QTimer::singleShot(0, &t, &Thrower::fail_std);
        QTRY_COMPARE(boxes.size(), 1);
        // format puts the standard type name before the message on a new line. user_message gets
        // an empty kind for exceptions outside the program's own types.
        QCOMPARE(boxes[0], user_message("bad index", QString()));
        QCOMPARE(UncaughtHook::format(std::out_of_range("bad index")),
                 QString("\nstd::out_of_range: bad index"));
    }

    void error_from_another_thread_reaches_interface_thread()
    {
        UncaughtHook hook;
        Qt::HANDLE box_thread = nullptr;
        UncaughtHook::set_box_function([&](const QString& t) {
            boxes << t;
            box_thread = QThread::currentThreadId();
        });
        // The worker reports the error itself. The box function must still run on this test's
        // thread, which box_thread checks.
        std::unique_ptr<QThread> worker(QThread::create([] {
            try {
                throw ProtocolError("unsupported protocol");
            } catch (const std::exception& e) {
                UncaughtHook::report(e);
            }
        }));
        worker->start();
        worker->wait();
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0], user_message("unsupported protocol", "ProtocolError"));
        QCOMPARE(box_thread, QThread::currentThreadId());
    }

    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");  // a phrase the sentence must hold
        QTest::newRow("gone") << DEVICE_GONE_MESSAGE << "RuntimeError"
                              << "键盘已断开连接";
        QTest::newRow("no permission") << OPEN_DENIED_MESSAGE << "RuntimeError"
                                       << "没有权限";
        QTest::newRow("open failed") << OPEN_FAILED_MESSAGE << "RuntimeError"
                                     << "无法打开这个键盘";
        QTest::newRow("refused write") << "the device refused dynamic=2 entry 1 (status 2)"
                                       << "RuntimeError"
                                       << "键盘拒绝了这次更改";
        QTest::newRow("layout file not JSON")
            << "invalid layout file: not valid JSON: [json.exception.parse_error.101] x"
            << "ValueError"
            << "不是有效的 JSON";
        QTest::newRow("layout file content")
            << "invalid layout file: row 1 of layer 0 is not a list"
            << "ValueError"
            << "布局文件的内容有误";
        QTest::newRow("unknown input fault") << "saved macro 5 is not a list of actions"
                                             << "ValueError"
                                             << "输入的内容有误";
        QTest::newRow("unknown program fault") << "ActionDelay needs protocol 2"
                                               << "RuntimeError"
                                               << "程序出错了";
        QTest::newRow("Chinese already") << "数值超出范围"
                                         << "ValueError"
                                         << "数值超出范围";
    }
    // Each sentence must contain its key phrase. After JSON, udev and kelo.log are removed, no run
    // of three or more Latin letters may remain, so short tokens are still allowed.
    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, kind);
        QFETCH(QString, says);
        const QString text = user_message(message, kind);
        QVERIFY2(text.contains(says), qPrintable(text));
        // Nothing of the English text reaches the window; names of files and formats may.
        QString rest = text;
        rest.remove("JSON").remove("udev").remove("kelo.log");
        QVERIFY2(!rest.contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(text));
    }
};

KELO_GUI_TEST_MAIN_WITH(TestUncaughtHook, kelo_test::NO_ERROR_HOOK)
#include "test_uncaught_hook.moc"
