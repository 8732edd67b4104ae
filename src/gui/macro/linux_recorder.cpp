#include "gui/macro/linux_recorder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString tr_recorder(const char* text)
{
    return QCoreApplication::translate("MacroRecorder", text);
}

// pkexec's own exit codes: the user dismissed the authentication or was not authorised.
constexpr int PKEXEC_DISMISSED = 126;
constexpr int PKEXEC_NOT_AUTHORIZED = 127;

}  // namespace

LinuxRecorder::LinuxRecorder(QWidget* parent) : KeystrokeRecorder(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setObjectName("linux_recorder");
    btn_stop = new QPushButton(tr_recorder("停止录制"));
    btn_stop->setObjectName("recorder_stop");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(btn_stop);
    connect(btn_stop, &QPushButton::clicked, this, &LinuxRecorder::stop);
}

LinuxRecorder::~LinuxRecorder()
{
    // The child must never outlive the recording: closing its input ends it too.
    if (process && process->state() != QProcess::NotRunning) {
        stopping_ = true;
        process->write("q");
        process->closeWriteChannel();
        if (!process->waitForFinished(3000))
            process->kill();
        process->waitForFinished(1000);
    }
}

QStringList LinuxRecorder::recorder_arguments()
{
    QStringList args;
    const QString appimage = QProcessEnvironment::systemEnvironment().value("APPIMAGE");
    const QFileInfo image(appimage);
    // pkexec runs what it is given with raised rights: only an absolute path to an
    // existing program, passed as one argument (no shell ever sees it).
    if (!appimage.isEmpty() && image.isAbsolute() && image.isFile() && image.isExecutable())
        args << image.absoluteFilePath();
    else
        args << QCoreApplication::applicationFilePath();
    // The recorder mode needs its option to be the only argument.
    args << "--linux-recorder";
    return args;
}

void LinuxRecorder::set_launcher(const QString& program, const QStringList& arguments)
{
    program_ = program;
    arguments_ = arguments;
    custom_launcher_ = true;
}

void LinuxRecorder::start()
{
    if (recording_)
        return;
    error_.clear();
    recording_ = true;
    stopping_ = false;
    show_at_top_centre();

    process = new QProcess(this);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &LinuxRecorder::on_output);
    connect(process, &QProcess::errorOccurred, this, &LinuxRecorder::on_process_error);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &LinuxRecorder::on_process_finished);
    process->start(program_, custom_launcher_ ? arguments_ : recorder_arguments(),
                   QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void LinuxRecorder::on_output()
{
    if (!process)
        return;
    // Every complete line now: lines that arrived together must not wait for more output.
    while (process->canReadLine()) {
        const QString line = QString::fromUtf8(process->readLine()).trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString kind = line.left(colon);
        const QString name = line.mid(colon + 1);
        if (kind == "down")
            report(true, name);
        else if (kind == "up")
            report(false, name);
    }
}

void LinuxRecorder::on_process_error(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || !recording_)
        return;
    error_ = tr_recorder("无法启动 pkexec, 不能录制宏。请确认系统已安装 polkit (pkexec)。");
    finish();
}

void LinuxRecorder::on_process_finished(int exit_code, QProcess::ExitStatus status)
{
    if (stopping_ || !recording_)
        return;
    on_output();
    if (status == QProcess::NormalExit &&
        (exit_code == PKEXEC_DISMISSED || exit_code == PKEXEC_NOT_AUTHORIZED)) {
        error_ = tr_recorder("没有获得录制按键所需的权限 (认证被取消或被拒绝), 录制已取消。");
    } else {
        QString detail = QString::fromUtf8(process->readAllStandardError()).trimmed();
        if (detail.size() > 300)
            detail = detail.left(300) + "…";
        error_ = tr_recorder("录制进程意外结束 (退出码 %1), 录制已取消。").arg(exit_code);
        if (!detail.isEmpty())
            error_ += "\n" + detail;
    }
    finish();
}

void LinuxRecorder::stop()
{
    if (!recording_)
        return;
    stopping_ = true;
    if (process && process->state() != QProcess::NotRunning) {
        process->write("q");
        if (!process->waitForFinished()) {
            // A child that does not answer (for example still waiting for the
            // authentication) is ended rather than left behind.
            process->kill();
            process->waitForFinished(1000);
        }
        // Records written just before the "q" was read still count.
        on_output();
    }
    finish();
}

void LinuxRecorder::finish()
{
    recording_ = false;
    if (process) {
        process->disconnect(this);
        process->close();
        process->deleteLater();
        process = nullptr;
    }
    hide();
    emit stopped();
}
