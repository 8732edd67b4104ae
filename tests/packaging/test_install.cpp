/*
 * Installs the configured build tree into one temporary prefix with cmake --install, then checks
 * the result from outside. The checks cover files and icon sizes, the udev rule text, and
 * agreement between the desktop entry and the metainfo. They also run external validators,
 * resource lookup and --help/--version of the installed programs, unpack the manual pages, and
 * build a Debian package that lintian must accept. Every check goes through the run helper, which
 * merges a process's output and reports its exit code, or -1 for a start failure or crash.
 * initTestCase must run first because the other slots read from the prefix. QtTest runs slots in
 * declaration order, which also keeps the file-presence rows ahead of the slot that deletes a
 * resource.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/app_context.h"
#include "kelo_version.h"

namespace {
const char* const APP_ID = "example.kelo.KeloZQ";

// Result of one process run: code stays -1 unless the program exited normally, and out holds the
// merged output or, on a start or wait failure, the QProcess error text.
struct Run {
    int code = -1;
    QString out;
};

// Runs a program with everything merged into one text. A headless run has no display of
// any kind, as on a server or in a package build.
Run run(const QString& program, const QStringList& args, bool headless = false)
{
    QProcess p;
    // Removing these three variables leaves Qt no display server and no forced platform plugin, so
    // a program that needs one fails here.
    if (headless) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        p.setProcessEnvironment(env);
    }
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    Run r;
    // ctest's time-out for this test bounds the wait: packing a sanitizer build is slow.
    if (!p.waitForStarted() || !p.waitForFinished(-1)) {
        r.out = p.errorString();
        return r;
    }
    // A crash reports -1 instead of whatever exit code QProcess keeps for it.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Returns an empty string when the file cannot be opened, so the callers' contains checks fail
// instead of erroring out.
QString read_text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

// Installs this build tree into a temporary prefix and checks what a desktop and udev
// expect to find there, and that the installed program finds its own resources.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void files_in_their_places_data();
    void files_in_their_places();
    void icons_have_their_sizes();
    void udev_rule_only_for_marked_devices();
    void desktop_entry_and_metainfo_agree();
    void window_pairs_with_its_desktop_entry();
    void validators_pass();
    void installed_program_finds_its_resources();
    void programs_answer_without_display_data();
    void programs_answer_without_display();
    void manual_pages_come_from_help();
    void package_passes_lintian();

private:
    // Maps an install-relative path such as bin/kelo-zq into the temporary prefix.
    QString path(const QString& rel) const { return QDir(prefix.path()).filePath(rel); }
    QTemporaryDir prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(prefix.isValid());
    // The build tree is installed once here, and the temporary prefix is removed together with the
    // test object at the end.
    Run r = run(KELO_CMAKE_COMMAND, {"--install", KELO_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY2(r.code == 0, qPrintable(r.out));
}

// One row per installed file, named by its relative path so a failure shows which file is absent.
void TestInstall::files_in_their_places_data()
{
    QTest::addColumn<QString>("file");
    for (const char* f :
         {"bin/kelo-zq", "bin/kelo-zq-cli", "share/kelo-zq/qmk_settings.json",
          "share/kelo-zq/no_devices_1.png", "share/kelo-zq/no_devices_2.png",
          "share/kelo-zq/no_devices_3.png", "share/kelo-zq/70-kelo-zq.rules",
          "share/applications/example.kelo.KeloZQ.desktop",
          "share/metainfo/example.kelo.KeloZQ.metainfo.xml",
          "share/icons/hicolor/scalable/apps/kelo-zq.svg", "lib/udev/rules.d/70-kelo-zq.rules",
          "share/man/man1/kelo-zq.1.gz", "share/man/man1/kelo-zq-cli.1.gz",
          "share/doc/kelo-zq/copyright", "share/doc/kelo-zq/changelog.Debian.gz"})
        QTest::newRow(f) << QString(f);
}

void TestInstall::files_in_their_places()
{
    QFETCH(QString, file);
    QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    // A size above zero rejects files that exist but were installed empty.
    QVERIFY(info.size() > 0);
    if (file.startsWith("bin/"))
        QVERIFY(info.isExecutable());
}

void TestInstall::icons_have_their_sizes()
{
    // Each raster size must exist as its own PNG with exactly those pixel dimensions; the scalable
    // icon is only checked for an svg element.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QString file = path(QString("share/icons/hicolor/%1x%1/apps/kelo-zq.png").arg(size));
        QImage image(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(size, size));
    }
    QVERIFY(read_text(path("share/icons/hicolor/scalable/apps/kelo-zq.svg")).contains("<svg"));
}

void TestInstall::udev_rule_only_for_marked_devices()
{
    // Every rule is for hidraw nodes of devices with our serial markers, handed to the
    // logged-in user: never every HID device, never to everyone.
    int rules = 0;
    for (const QString& line : read_text(path("lib/udev/rules.d/70-kelo-zq.rules")).split('\n')) {
        // Blank lines and comment lines are not counted as rules.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        ++rules;
        QVERIFY2(line.contains("SUBSYSTEM==\"hidraw\""), qPrintable(line));
        QVERIFY2(line.contains("ATTRS{serial}==\"*kelo:f64c2b3c*\"") ||
                     line.contains("ATTRS{serial}==\"*kabu:d4f8159c*\""),
                 qPrintable(line));
        QVERIFY2(line.contains("TAG+=\"uaccess\""), qPrintable(line));
        // The pattern matches modes whose owner and other digits are both 6: MODE="0666" or "666"
        // matches and fails the test, while "0660" does not match because its last digit is 0.
        QVERIFY2(!QRegularExpression("MODE=\"0?6[0-7]6\"").match(line).hasMatch(),
                 qPrintable(line));
    }
    // Exactly two rule lines are expected, one for each accepted serial marker.
    QCOMPARE(rules, 2);
}

void TestInstall::desktop_entry_and_metainfo_agree()
{
    QString desktop = read_text(path(QString("share/applications/%1.desktop").arg(APP_ID)));
    // The newlines on both sides require Exec and Icon to be whole lines with exactly these
    // values, not prefixes of longer ones.
    QVERIFY(desktop.contains("\nExec=kelo-zq\n"));
    QVERIFY(desktop.contains("\nIcon=kelo-zq\n"));
    QString meta = read_text(path(QString("share/metainfo/%1.metainfo.xml").arg(APP_ID)));
    QVERIFY(meta.contains(QString("<id>%1</id>").arg(APP_ID)));
    QVERIFY(meta.contains(
        QString("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(APP_ID)));
    QVERIFY(meta.contains("<screenshot type=\"default\">"));
}

void TestInstall::window_pairs_with_its_desktop_entry()
{
    // Docks pair a window with its menu entry by the desktop file name the application
    // announces (Wayland, KDE) or by StartupWMClass against the X11 window class, which
    // Qt takes from the application name.
    AppContext::set_application_identity();
    // The name is read after set_application_identity, so it is what the running program would
    // announce.
    const QString id = QGuiApplication::desktopFileName();
    QCOMPARE(id, QString(APP_ID));
    QString desktop = read_text(path(QString("share/applications/%1.desktop").arg(id)));
    QVERIFY(!desktop.isEmpty());
    QVERIFY2(
        desktop.contains(QString("\nStartupWMClass=%1\n").arg(QCoreApplication::applicationName())),
        qPrintable(desktop));
}

void TestInstall::validators_pass()
{
    QString desktop_validate = QStandardPaths::findExecutable("desktop-file-validate");
    QString appstream = QStandardPaths::findExecutable("appstreamcli");
    // Both tools are needed; the test is skipped, not failed, when either one is absent.
    if (desktop_validate.isEmpty() || appstream.isEmpty())
        QSKIP(
            "desktop-file-validate or appstreamcli is not installed "
            "(scripts/install_deps.sh installs both)");
    Run d = run(desktop_validate, {path(QString("share/applications/%1.desktop").arg(APP_ID))});
    QVERIFY2(d.code == 0, qPrintable(d.out));
    // --no-net keeps appstreamcli from fetching remote URLs, so the result does not depend on the
    // network.
    Run a = run(appstream, {"validate", "--no-net",
                            path(QString("share/metainfo/%1.metainfo.xml").arg(APP_ID))});
    QVERIFY2(a.code == 0, qPrintable(a.out));
}

void TestInstall::installed_program_finds_its_resources()
{
    const QString program = path("bin/kelo-zq");
    for (const char* name : {"qmk_settings.json", "no_devices_1.png", "70-kelo-zq.rules"}) {
        // The program prints the resolved path of a named resource; canonical paths are compared
        // so symlinks or relative segments in either path do not cause a mismatch.
        Run r = run(program, {"--resource-path", name});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QCOMPARE(QFileInfo(r.out.trimmed()).canonicalFilePath(),
                 QFileInfo(path(QString("share/kelo-zq/") + name)).canonicalFilePath());
    }
    // A file missing from the installation is missing: the program does not fall back
    // to the source tree it was built from.
    QVERIFY(QFile::remove(path("share/kelo-zq/qmk_settings.json")));
    // Deleting the file changes the prefix for the rest of the run, and the program must then exit
    // with 1 and print nothing.
    Run r = run(program, {"--resource-path", "qmk_settings.json"});
    QVERIFY2(r.code == 1 && r.out.trimmed().isEmpty(), qPrintable(r.out));
}

void TestInstall::programs_answer_without_display_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("window") << "kelo-zq";
    QTest::newRow("command line") << "kelo-zq-cli";
}

void TestInstall::programs_answer_without_display()
{
    QFETCH(QString, program);
    // Both --help and --version run with the display variables removed, so they must answer before
    // any window system is needed.
    Run help = run(path("bin/" + program), {"--help"}, true);
    QVERIFY2(help.code == 0, qPrintable(help.out));
    QVERIFY2(help.out.startsWith(QString("Usage: %1 ").arg(program)), qPrintable(help.out));
    QVERIFY2(help.out.contains("--version"), qPrintable(help.out));
    Run version = run(path("bin/" + program), {"--version"}, true);
    QVERIFY2(version.code == 0, qPrintable(version.out));
    // Only the first line is compared, the program name, one space and the build's version string;
    // any further lines are free.
    QCOMPARE(version.out.section('\n', 0, 0), QString("%1 %2").arg(program, KELO_VERSION));
}

void TestInstall::manual_pages_come_from_help()
{
    // Each page is the program's own --help, so an option it lists is in the page.
    for (const char* program : {"kelo-zq", "kelo-zq-cli"}) {
        QString page = path(QString("share/man/man1/%1.1.gz").arg(program));
        // gzip -dc writes the unpacked page to standard output, where run captures it.
        Run unpacked = run("gzip", {"-dc", page});
        QVERIFY2(unpacked.code == 0, qPrintable(unpacked.out));
        // The .TH header must carry the upper-cased program name and section 1.
        QVERIFY2(unpacked.out.contains(QString(".TH %1 \"1\"").arg(QString(program).toUpper())),
                 qPrintable(unpacked.out.left(400)));
        // This is the roff form of --version in bold with escaped hyphens, as a page generated
        // from the help text writes it.
        QVERIFY2(unpacked.out.contains("\\fB\\-\\-version\\fR"), qPrintable(unpacked.out));
        QVERIFY2(unpacked.out.contains(KELO_VERSION), qPrintable(unpacked.out.left(400)));
    }
}

void TestInstall::package_passes_lintian()
{
    QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty())
        QSKIP("lintian is not installed (scripts/install_deps.sh installs it)");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // cpack reads the build tree's CPackConfig.cmake and writes into a fresh temporary directory,
    // so exactly one matching package is expected there.
    Run pack = run(KELO_CPACK_COMMAND,
                   {"-G", "DEB", "--config", QString(KELO_BINARY_DIR) + "/CPackConfig.cmake", "-B",
                    out.path()});
    QVERIFY2(pack.code == 0, qPrintable(pack.out));
    QStringList debs = QDir(out.path()).entryList({"kelo-zq_*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    // Errors and warnings fail; infos (such as a test build's missing hardening) do not.
    Run lint = run(lintian, {"--fail-on", "error,warning", QDir(out.path()).filePath(debs[0])});
    QVERIFY2(lint.code == 0, qPrintable(lint.out));
}

QTEST_MAIN(TestInstall)
#include "test_install.moc"
