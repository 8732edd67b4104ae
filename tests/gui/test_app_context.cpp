// The application context declines the X11 GL stack for its own windows only: the
// variable that does it is gone once the event loop runs, so programs started from the
// window (a browser, pkexec) get their usual GL, and a value the user set is left alone.

#include <QCoreApplication>
#include <QtTest>

#include "gui/app_context.h"

namespace {
const char* const VAR = "QT_XCB_GL_INTEGRATION";
}

class TestAppContext : public QObject {
    Q_OBJECT

private slots:
    void gl_declined_for_the_window_only_data();
    void gl_declined_for_the_window_only();
};

void TestAppContext::gl_declined_for_the_window_only_data()
{
    QTest::addColumn<QByteArray>("set_by_user");  // null: not set
    QTest::addColumn<QByteArray>("while_starting");
    QTest::addColumn<QByteArray>("once_running");

    QTest::newRow("not set") << QByteArray() << QByteArray("none") << QByteArray();
    QTest::newRow("set by the user")
        << QByteArray("xcb_egl") << QByteArray("xcb_egl") << QByteArray("xcb_egl");
}

void TestAppContext::gl_declined_for_the_window_only()
{
    QFETCH(QByteArray, set_by_user);
    QFETCH(QByteArray, while_starting);
    QFETCH(QByteArray, once_running);

    if (set_by_user.isNull())
        qunsetenv(VAR);
    else
        qputenv(VAR, set_by_user);

    int argc = 1;
    char name[] = "test_app_context";
    char* argv[] = {name, nullptr};
    {
        AppContext context(argc, argv);
        QCOMPARE(qgetenv(VAR), while_starting);
        QCoreApplication::processEvents();
        QCOMPARE(qEnvironmentVariableIsSet(VAR), !once_running.isNull());
        QCOMPARE(qgetenv(VAR), once_running);
    }
    qunsetenv(VAR);
}

QTEST_APPLESS_MAIN(TestAppContext)
#include "test_app_context.moc"
