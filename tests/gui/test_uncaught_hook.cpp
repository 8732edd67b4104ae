// Errors escaping slots end in one message box and the program goes on.
#include <QtTest>

#include <QTimer>

#include "core/app/errors.h"
#include "gui/kelo_application.h"
#include "gui/uncaught_hook.h"
#include "tests/support/test_main.h"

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
        UncaughtHook::set_box_function([this](const QString& t) { boxes << t; });
    }

    void error_in_slot_shows_one_box()
    {
        UncaughtHook hook;
        Thrower t;
        QTimer::singleShot(0, &t, &Thrower::fail);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0], QString("\nRuntimeError: failed to communicate with the device"));
        // The event loop still runs.
        bool later = false;
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(boxes.size(), 1);
    }

    void foreign_exception_is_named()
    {
        UncaughtHook hook;
        Thrower t;
        QTimer::singleShot(0, &t, &Thrower::fail_std);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0], QString("\nstd::out_of_range: bad index"));
    }

    void error_from_another_thread_reaches_interface_thread()
    {
        UncaughtHook hook;
        Qt::HANDLE box_thread = nullptr;
        UncaughtHook::set_box_function([&](const QString& t) {
            boxes << t;
            box_thread = QThread::currentThreadId();
        });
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
        QCOMPARE(boxes[0], QString("\nProtocolError: unsupported protocol"));
        QCOMPARE(box_thread, QThread::currentThreadId());
    }
};

KELO_GUI_TEST_MAIN_WITH(TestUncaughtHook, kelo_test::NO_ERROR_HOOK)
#include "test_uncaught_hook.moc"
