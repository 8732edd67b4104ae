#include "gui/editor/firmware_flasher.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/hid/hid_connection.h"
#include "core/protocol/keyboard.h"
#include "gui/dialogs/dialogs.h"

namespace {
QString tr_flasher(const char* text)
{
    return QCoreApplication::translate("Flasher", text);
}

KeloKeyboard* running_keyboard(const std::shared_ptr<KeloDevice>& device)
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    return kb && kb->keyboard ? kb : nullptr;
}

QString path_text(const std::shared_ptr<KeloDevice>& device)
{
    return QString::fromUtf8(device->desc.path);
}
}  // namespace

FirmwareFlasher::FirmwareFlasher(FlasherContext context, QWidget* parent)
    : BasicEditor(parent), context_(std::move(context))
{
    txt_file_selector = new QLineEdit();
    txt_file_selector->setReadOnly(true);
    btn_select_file = new QPushButton(tr_flasher("选择文件"));
    btn_select_file->setObjectName("flasher_select_file");
    auto* file_row = new QHBoxLayout();
    file_row->addWidget(txt_file_selector);
    file_row->addWidget(btn_select_file);

    txt_logger = new QPlainTextEdit();
    txt_logger->setReadOnly(true);
    txt_logger->setObjectName("flasher_log");
    // Its fixed-width font is looked up when the log is first shown: most starts never
    // show this page.
    txt_logger->installEventFilter(this);

    chk_restore_keymap = new QCheckBox(tr_flasher("下载完成后恢复当前键盘布局"));
    chk_restore_keymap->setChecked(true);

    progress_bar = new QProgressBar();
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    btn_flash = new QPushButton(tr_flasher("下载"));
    btn_flash->setObjectName("flasher_flash");
    auto* flash_row = new QHBoxLayout();
    flash_row->addWidget(progress_bar);
    flash_row->addWidget(btn_flash);

    addLayout(file_row);
    addWidget(txt_logger);
    addWidget(chk_restore_keymap);
    addLayout(flash_row);

    connect(btn_select_file, &QPushButton::clicked, this, &FirmwareFlasher::on_click_select_file);
    connect(btn_flash, &QPushButton::clicked, this, &FirmwareFlasher::on_click_flash);
    // Emitted on this thread by the procedure and on the worker thread by the transfer
    // (queued there): handled here, in order.
    connect(this, &FirmwareFlasher::log_signal, this, &FirmwareFlasher::on_log);
    connect(this, &FirmwareFlasher::progress_signal, this, &FirmwareFlasher::on_progress);
}

FirmwareFlasher::~FirmwareFlasher() = default;

bool FirmwareFlasher::valid()
{
    if (dynamic_cast<KeloBootloader*>(device.get()))
        return true;
    KeloKeyboard* kb = running_keyboard(device);
    return kb && kb->keyboard->kabu;
}

void FirmwareFlasher::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    txt_logger->clear();
    pending_log_.clear();
    // The refresh that ends a flash (or the device change that follows a failed one)
    // rebuilds this tab: the flash's record stays readable once more.
    for (const QString& line : flash_record_)
        log_line(line);
    if (flash_record_.isEmpty())
        progress_bar->setValue(0);
    if (!busy_)
        flash_record_.clear();
    if (!valid())
        return;
    if (dynamic_cast<KeloBootloader*>(device.get())) {
        log(QString("有效的Kelo引导程序设备:%1").arg(path_text(device)));
        chk_restore_keymap->hide();
    } else {
        log("Kelo 键盘检测");
        chk_restore_keymap->show();
    }
}

void FirmwareFlasher::log(const QString& line)
{
    QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz") + "000";
    QString text = QString("[%1] %2").arg(stamp, line);
    log_line(text);
    if (recording_)
        flash_record_ << text;
}

void FirmwareFlasher::log_line(const QString& text)
{
    if (txt_logger->isVisible())
        txt_logger->appendPlainText(text);
    else
        pending_log_ << text;
}

void FirmwareFlasher::show_pending_log() const
{
    if (pending_log_.isEmpty())
        return;
    const QStringList lines = std::move(pending_log_);
    pending_log_.clear();
    for (const QString& line : lines)
        txt_logger->appendPlainText(line);
}

bool FirmwareFlasher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txt_logger && event->type() == QEvent::Show) {
        if (!txt_logger->testAttribute(Qt::WA_SetFont))
            txt_logger->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        show_pending_log();
    }
    return BasicEditor::eventFilter(watched, event);
}

QString FirmwareFlasher::log_text() const
{
    show_pending_log();
    return txt_logger->toPlainText();
}

void FirmwareFlasher::lock_ui()
{
    btn_select_file->setEnabled(false);
    btn_flash->setEnabled(false);
    if (context_.lock_ui)
        context_.lock_ui();
}

void FirmwareFlasher::unlock_ui(bool refresh)
{
    btn_select_file->setEnabled(true);
    btn_flash->setEnabled(true);
    if (context_.unlock_ui)
        context_.unlock_ui();
    if (refresh && context_.refresh)
        context_.refresh();
}

void FirmwareFlasher::on_click_select_file()
{
    QString path = Dialogs::open_file(nullptr, QString(), "Kelo Firmware (*.kfw)", "kfw");
    if (path.isEmpty())
        return;
    selected_firmware_path = path;
    txt_file_selector->setText(path);
    log(QString("固件更新包: %1").arg(path));
}

FlashHooks FirmwareFlasher::hooks()
{
    FlashHooks hooks;
    // From the transfer's thread these signals are queued; they arrive in order.
    hooks.log = [this](const QString& text) { emit log_signal(text); };
    hooks.progress = [this](double fraction) { emit progress_signal(fraction); };
    hooks.run_transfer = [](FirmwareWorker& worker) {
        // The interface keeps running (and showing the log) while the worker writes.
        QEventLoop loop;
        QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker.start();
        loop.exec();
        worker.wait();
    };
    return hooks;
}

void FirmwareFlasher::on_click_flash()
{
    if (busy_)
        return;
    // A new attempt starts from nothing, whatever the last one reached.
    progress_bar->setValue(0);
    if (selected_firmware_path.isEmpty()) {
        log("错误: 请选择一个固件更新包");
        return;
    }
    // The window rebuilds this tab without a device once its keyboard has gone.
    if (!valid()) {
        log(QString("错误: ") + DEVICE_GONE_MESSAGE);
        return;
    }
    QFile file(selected_firmware_path);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QString("错误: 无法读取固件更新包: %1").arg(file.errorString()));
        return;
    }
    QByteArray data;
    QString problem = read_firmware(file, &data);
    if (!problem.isEmpty()) {
        log(problem);
        return;
    }

    flash_record_.clear();
    recording_ = true;
    busy_ = true;
    log("正在准备下载....");
    lock_ui();
    backup_path.clear();

    FlashTiming t = timing;
    if (!t.wait) {
        t.wait = [](int ms) {
            // In short steps, so the window keeps drawing while the device comes up.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < ms) {
                QCoreApplication::processEvents();
                QThread::msleep(
                    static_cast<unsigned long>(qBound<qint64>(1, ms - waited.elapsed(), 50)));
            }
        };
    }
    FlashProcedure::Options options;
    options.restore_layout = chk_restore_keymap->isChecked();
    FlashProcedure procedure(hooks(), t, options);
    FlashOutcome outcome = procedure.run(device, data);
    if (outcome.bootloader)
        device = outcome.bootloader;
    finish(outcome);
}

void FirmwareFlasher::on_log(const QString& text)
{
    log(text);
}

void FirmwareFlasher::on_progress(double fraction)
{
    progress_bar->setValue(int(fraction * 100));
}

void FirmwareFlasher::finish(const FlashOutcome& outcome)
{
    backup_path = outcome.backup_path;
    QString backup_note;
    if (!backup_path.isEmpty())
        backup_note = QString("键盘布局的备份保存在: %1 (可通过 文件 → 加载保存的布局 恢复)")
                          .arg(backup_path);
    if (!outcome.ok)
        log(outcome.message);
    if (!backup_note.isEmpty())
        log(backup_note);

    // Before the reboot nothing changed, and a failed transfer leaves the bootloader
    // waiting: the window keeps its devices. Otherwise they are not what they were.
    const bool refresh =
        outcome.stage != FlashStage::Checks && outcome.stage != FlashStage::Transfer;
    recording_ = false;
    busy_ = false;
    unlock_ui(refresh);
    // The refresh starts the window on its first tab: come back here to show how it
    // ended, or say it in a box when this tab has no page for what is plugged in now.
    if (refresh && !(context_.show_page && context_.show_page(this))) {
        QString text =
            backup_note.isEmpty() ? outcome.message : outcome.message + "\n\n" + backup_note;
        if (outcome.ok)
            Dialogs::information(parentWidget(), tr_flasher("固件更新"), text);
        else
            Dialogs::warning(parentWidget(), tr_flasher("固件更新"), text);
    }
    emit flash_finished();
}
