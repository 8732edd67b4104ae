/*
 * Exercises the Linux keystroke recorder from both ends. The child side runs as a real subprocess
 * of KELO_ZQ_EXE with KELO_RECORDER_SCRIPT naming an event file written to a temporary directory,
 * and its output lines are read with a time limit. The window side is a LinuxRecorder that
 * launches a child and turns its lines into keystroke signals, which are reduced to pairs of
 * direction and QMK id for comparison. Data-driven rows check that each way of failing ends in
 * exactly one stopped signal, with an error containing a given text. Environment variables that a
 * test sets are unset again within the same test.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/keycodes/keycodes.h"
#include "gui/macro/linux_recorder.h"

// The recorder child as a real subprocess (the program in recorder mode, with a
// scripted event source in place of /dev/input), and the window side that starts it
// and reads its lines.
namespace {

// Events the child reads in place of input devices, one "name value" per line. Per SCRIPT_LINES, 1
// gives a down line, 0 an up line and 2 a second down line. The '#' line produces nothing, the
// bare number 42 comes out as "up:left shift", and KEY_PROG1 comes out as "down:unknown".
const char* const SCRIPT =
    "KEY_A 1\n"
    "KEY_A 0\n"
    "# Shift+1 is still named 1\n"
    "KEY_LEFTSHIFT 1\n"
    "KEY_1 1\n"
    "KEY_1 2\n"
    "KEY_1 0\n"
    "42 0\n"
    "KEY_PROG1 1\n";

// Nine non-comment events give these eight lines in order: the repeat of KEY_1 is the second
// "down:1".
const QStringList SCRIPT_LINES = {"down:a", "up:a", "down:left shift", "down:1",
                                  "down:1", "up:1", "up:left shift",   "down:unknown"};

// The QFile closes when it leaves scope, so the file is complete on disk before any child opens
// it.
QString write_script(const QTemporaryDir& dir, const char* text)
{
    const QString path = dir.filePath("events.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// Reads lines from a running process until it has `count` of them.
QStringList read_lines(QProcess& p, int count)
{
    // Stops once it has count lines or 10 s have passed in total. Each wait lasts at most 200 ms,
    // so the deadline is checked often. When one chunk holds several lines, the inner loop reads
    // them all, so more than count lines can be returned. chopped(1) drops the trailing newline.
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    while (lines.size() < count && timer.elapsed() < 10000) {
        if (!p.canReadLine() && !p.waitForReadyRead(200))
            continue;
        while (p.canReadLine())
            lines << QString::fromUtf8(p.readLine()).chopped(1);
    }
    return lines;
}

// One keystroke signal reduced to its direction and keycode name, with == so QCOMPARE can compare
// whole lists.
struct Recorded {
    bool down;
    QString qmk_id;
    bool operator==(const Recorded& o) const { return down == o.down && qmk_id == o.qmk_id; }
};

// The first signal argument is the KeyPtr. down is true only for a KeyDown. A record that is not a
// BasicKeycode, or has no keycode, shows as "?".
QList<Recorded> collect(const QList<QList<QVariant>>& spy)
{
    QList<Recorded> out;
    for (const QList<QVariant>& args : spy) {
        KeyPtr k = args[0].value<KeyPtr>();
        auto* code = dynamic_cast<BasicKeycode*>(k.get());
        out.append({dynamic_cast<KeyDown*>(k.get()) != nullptr,
                    code && code->keycode ? code->keycode->qmk_id() : QString("?")});
    }
    return out;
}

}  // namespace

class TestLinuxRecorder : public QObject {
    Q_OBJECT

private slots:
    // Registering KeyPtr lets QSignalSpy hold it in a QVariant. Both variables are cleared so that
    // each test starts from the plain environment.
    void initTestCase();
    void child_writes_one_line_per_event_and_ends_on_q_data();
    void child_writes_one_line_per_event_and_ends_on_q();
    void recorder_reports_the_child_lines();
    void lines_that_arrive_together_are_all_read();
    void failures_are_reported_once_data();
    void failures_are_reported_once();
    void child_command_line();
};

void TestLinuxRecorder::initTestCase()
{
    qRegisterMetaType<KeyPtr>("KeyPtr");
    qunsetenv("KELO_RECORDER_SCRIPT");
    qunsetenv("APPIMAGE");
}

// The two ways the child must end cleanly: a "q" on its input, or end-of-input.
void TestLinuxRecorder::child_writes_one_line_per_event_and_ends_on_q_data()
{
    QTest::addColumn<bool>("close_input");
    QTest::newRow("q on the input") << false;
    QTest::newRow("input closed (parent gone)") << true;
}

void TestLinuxRecorder::child_writes_one_line_per_event_and_ends_on_q()
{
    QFETCH(bool, close_input);
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script path goes only into the child's environment, not into this process's.
    env.insert("KELO_RECORDER_SCRIPT", write_script(dir, SCRIPT));
    child.setProcessEnvironment(env);
    child.start(KELO_ZQ_EXE, {"--linux-recorder"});
    QVERIFY(child.waitForStarted());
    QCOMPARE(read_lines(child, SCRIPT_LINES.size()), SCRIPT_LINES);

    // Other characters are ignored: still running.
    child.write("x\n");
    // A false result from waitForFinished(300) shows the child was still alive 300 ms after the
    // "x" line.
    QVERIFY(!child.waitForFinished(300));
    QCOMPARE(child.state(), QProcess::Running);

    // Closing the write channel hands the child end-of-input, which it sees when its parent
    // disappears. Either way it must exit normally with code 0.
    if (close_input)
        child.closeWriteChannel();
    else
        child.write("q");
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // read_lines has already taken all eight lines, so anything left here would be extra output
    // written while exiting.
    QCOMPARE(child.readAllStandardOutput(), QByteArray());
}

void TestLinuxRecorder::recorder_reports_the_child_lines()
{
    QTemporaryDir dir;
    // Here the script goes through this process's environment, which the child that the recorder
    // launches inherits.
    qputenv("KELO_RECORDER_SCRIPT", write_script(dir, SCRIPT).toLocal8Bit());
    LinuxRecorder recorder;
    recorder.set_launcher(KELO_ZQ_EXE, {"--linux-recorder"});
    QSignalSpy keys(&recorder, &KeystrokeRecorder::keystroke);
    QSignalSpy stopped(&recorder, &KeystrokeRecorder::stopped);
    recorder.start();
    // The recorder window is shown for as long as it records.
    QVERIFY(recorder.isVisible());
    // The name "unknown" has no catalogue entry and gives no record.
    QTRY_COMPARE(keys.size(), 7);
    recorder.stop();
    qunsetenv("KELO_RECORDER_SCRIPT");

    const QList<Recorded> expected = {
        {true, "KC_A"}, {false, "KC_A"}, {true, "KC_LSHIFT"},  {true, "KC_1"},
        {true, "KC_1"}, {false, "KC_1"}, {false, "KC_LSHIFT"},
    };
    QCOMPARE(collect(keys), expected);
    // After stop: one stopped signal, no error, the window hidden and the process pointer cleared.
    QCOMPARE(stopped.size(), 1);
    QVERIFY(recorder.error().isEmpty());
    QVERIFY(!recorder.isVisible());
    QVERIFY(!recorder.process);
    // Stopping an idle recorder does nothing.
    recorder.stop();
    QCOMPARE(stopped.size(), 1);
}

void TestLinuxRecorder::lines_that_arrive_together_are_all_read()
{
    // Three lines in one write; the child then waits for its "q".
    LinuxRecorder recorder;
    // A shell stands in for the child. printf sends all three lines in a single write, and head -c
    // 1 keeps the shell running until one byte arrives on its input.
    recorder.set_launcher("/bin/sh", {"-c", "printf 'down:a\\nup:a\\ndown:enter\\n'; head -c 1"});
    QSignalSpy keys(&recorder, &KeystrokeRecorder::keystroke);
    QSignalSpy stopped(&recorder, &KeystrokeRecorder::stopped);
    recorder.start();
    QTRY_COMPARE(keys.size(), 3);
    QCOMPARE(collect(keys).last(), (Recorded{true, "KC_ENTER"}));
    recorder.stop();
    QCOMPARE(stopped.size(), 1);
    QVERIFY(recorder.error().isEmpty());
}

void TestLinuxRecorder::failures_are_reported_once_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Rows: a launcher path that does not exist; a shell that exits with code 126 in place of the
    // real launcher; and the real child, which ends early because its script is missing.
    QTest::newRow("pkexec missing") << "/nonexistent/pkexec" << QStringList() << "pkexec";
    QTest::newRow("authentication refused") << "/bin/sh" << QStringList{"-c", "exit 126"} << "权限";
    QTest::newRow("child ends early") << QString(KELO_ZQ_EXE) << QStringList{"--linux-recorder"}
                                      << "cannot read the event script";
}

void TestLinuxRecorder::failures_are_reported_once()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The missing script only affects the third row's child; the other launchers never read it.
    qputenv("KELO_RECORDER_SCRIPT", "/nonexistent/events.txt");
    LinuxRecorder recorder;
    recorder.set_launcher(program, arguments);
    QSignalSpy stopped(&recorder, &KeystrokeRecorder::stopped);
    recorder.start();
    QTRY_COMPARE(stopped.size(), 1);
    qunsetenv("KELO_RECORDER_SCRIPT");
    // On failure, QVERIFY2 prints the actual error text.
    QVERIFY2(recorder.error().contains(message), qPrintable(recorder.error()));
    // Even a failed start leaves the window hidden.
    QVERIFY(!recorder.isVisible());
    // The editor's stop button after the failure changes nothing.
    recorder.stop();
    QCOMPARE(stopped.size(), 1);
}

void TestLinuxRecorder::child_command_line()
{
    // With no APPIMAGE set, the command line is this executable in recorder mode.
    const QString self = QCoreApplication::applicationFilePath();
    QCOMPARE(LinuxRecorder::recorder_arguments(), (QStringList{self, "--linux-recorder"}));
    // KELO_ZQ_EXE is an existing program, so APPIMAGE is taken, converted to an absolute path.
    qputenv("APPIMAGE", KELO_ZQ_EXE);
    QCOMPARE(LinuxRecorder::recorder_arguments(),
             (QStringList{QFileInfo(KELO_ZQ_EXE).absoluteFilePath(), "--linux-recorder"}));
    // Only an absolute path to an existing program is taken.
    qputenv("APPIMAGE", "relative/Kelo.AppImage");
    QCOMPARE(LinuxRecorder::recorder_arguments(), (QStringList{self, "--linux-recorder"}));
    qunsetenv("APPIMAGE");
}

QTEST_MAIN(TestLinuxRecorder)
#include "test_linux_recorder.moc"
