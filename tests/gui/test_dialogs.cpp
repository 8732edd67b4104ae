// The one place every box and file dialog goes through.
#include <QtTest>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "gui/dialogs/dialogs.h"

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::set_test_mode(false);
        Dialogs::clear();
    }
    void cleanup()
    {
        Dialogs::set_test_mode(false);
        Dialogs::clear();
    }

    void boxes_show_their_text_as_written_data();
    void boxes_show_their_text_as_written();
    void file_dialogs_open_where_that_kind_was_used_last();
};

void TestDialogs::boxes_show_their_text_as_written_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("format");
    QTest::newRow("message") << 0 << int(Qt::PlainText);
    QTest::newRow("warning") << 1 << int(Qt::PlainText);
    QTest::newRow("question") << 2 << int(Qt::PlainText);
    QTest::newRow("warning with links") << 3 << int(Qt::RichText);
}

void TestDialogs::boxes_show_their_text_as_written()
{
    // A real box, read while it is open, then closed.
    QFETCH(int, which);
    QFETCH(int, format);
    const QString text = "[[\"text\", \"<b>x</b>\"]]\nline two";
    int seen_format = -1;
    QString seen_text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen_format = int(box->textFormat());
        seen_text = box->text();
        box->done(QMessageBox::Ok);
    });
    switch (which) {
    case 0:
        Dialogs::message(nullptr, text);
        break;
    case 1:
        Dialogs::warning(nullptr, "t", text);
        break;
    case 2:
        Dialogs::question(nullptr, "t", text);
        break;
    default:
        Dialogs::warning_with_links(nullptr, "t", text);
    }
    QCOMPARE(seen_format, format);
    QCOMPARE(seen_text, text);
}

void TestDialogs::file_dialogs_open_where_that_kind_was_used_last()
{
    QSettings().clear();
    QTemporaryDir dir;
    const QString layouts = dir.path() + "/layouts";
    QVERIFY(QDir().mkpath(layouts));
    Dialogs::set_test_mode(true);
    const auto last_folder = [] { return Dialogs::shown().last().folder; };

    // Nothing used yet: the user's home, not the working directory.
    Dialogs::open_file(nullptr, QString(), "(*.kel)", "kel");
    QCOMPARE(last_folder(), QDir::homePath());

    // A layout saved there: the next layout dialog, open or save, starts there.
    Dialogs::set_next_file_name(layouts + "/mine.kel");
    QCOMPARE(Dialogs::save_file(nullptr, QString(), "(*.kel)", "kel"), layouts + "/mine.kel");
    Dialogs::open_file(nullptr, QString(), "(*.kel)", "kel");
    QCOMPARE(last_folder(), layouts);
    // Another kind of file keeps its own folder; a cancelled dialog changes nothing.
    Dialogs::open_file(nullptr, QString(), "(*.kem)", "kem");
    QCOMPARE(last_folder(), QDir::homePath());
    Dialogs::save_file(nullptr, QString(), "(*.kel)", "kel");
    QCOMPARE(last_folder(), layouts);
    // The real dialog opens there too.
    Dialogs::set_test_mode(false);
    QString shown_folder;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shown_folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(Dialogs::open_file(nullptr, QString(), "(*.kel)", "kel"), QString());
    QCOMPARE(shown_folder, layouts);
    // A folder that has gone since: home again.
    Dialogs::set_test_mode(true);
    QVERIFY(QDir(layouts).removeRecursively());
    Dialogs::open_file(nullptr, QString(), "(*.kel)", "kel");
    QCOMPARE(last_folder(), QDir::homePath());
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
