#include "gui/editor/firmware_flasher.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include "core/device/kelo_device.h"
#include "core/firmware/firmware_file.h"
#include "core/firmware/firmware_worker.h"
#include "core/hid/hid_connection.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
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

QString error_text(const std::exception& e)
{
    return "错误: " + QString::fromUtf8(e.what());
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
    txt_logger->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
    // The worker thread emits these; they are handled here, in order, on this thread.
    connect(this, &FirmwareFlasher::log_signal, this, &FirmwareFlasher::on_log,
            Qt::QueuedConnection);
    connect(this, &FirmwareFlasher::progress_signal, this, &FirmwareFlasher::on_progress,
            Qt::QueuedConnection);
    connect(this, &FirmwareFlasher::complete_signal, this, &FirmwareFlasher::on_complete,
            Qt::QueuedConnection);
    connect(this, &FirmwareFlasher::error_signal, this, &FirmwareFlasher::on_error,
            Qt::QueuedConnection);
}

FirmwareFlasher::~FirmwareFlasher() = default;  // the worker's destructor waits for it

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
    if (watched == txt_logger && event->type() == QEvent::Show)
        show_pending_log();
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

qint64 FirmwareFlasher::now() const
{
    if (timing.now)
        return timing.now();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void FirmwareFlasher::wait(int ms)
{
    if (timing.wait)
        return timing.wait(ms);
    // In short steps, so the window keeps drawing while the device comes up.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(qBound<qint64>(1, ms - waited.elapsed(), 50)));
    }
}

std::shared_ptr<KeloDevice> FirmwareFlasher::find_device_with_uid(DeviceKind kind,
                                                                  const QByteArray& uid)
{
    for (const std::shared_ptr<KeloDevice>& d : find_kelo_devices(nlohmann::json(), true)) {
        bool bootloader = dynamic_cast<KeloBootloader*>(d.get()) != nullptr;
        if (bootloader != (kind == DeviceKind::Bootloader))
            continue;
        if (d->get_uid() == uid)
            return d;
    }
    return nullptr;
}

std::shared_ptr<KeloDevice> FirmwareFlasher::search_device(DeviceKind kind, const QByteArray& uid)
{
    qint64 start = now();
    for (;;) {
        log("正在寻找设备...");
        QCoreApplication::processEvents();
        wait(timing.search_interval_ms);
        if (std::shared_ptr<KeloDevice> found = find_device_with_uid(kind, uid))
            return found;
        qint64 elapsed = now() - start;
        if (elapsed >= timing.search_bound_ms) {
            QString seconds = QString::number(elapsed / 1000.0, 'f', 1);
            log(kind == DeviceKind::Bootloader
                    ? QString("错误: 等待 %1 秒后仍未找到Kelo引导程序设备").arg(seconds)
                    : QString("错误: 等待 %1 秒后仍未找到Kelo键盘设备, 布局未恢复").arg(seconds));
            return nullptr;
        }
    }
}

bool FirmwareFlasher::write_backup()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString name =
        QString("layout-backup-%1-%2.kel")
            .arg(uid_hex(uid_restore), QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
    QString path = QDir(dir).filePath(name);
    QSaveFile file(path);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) ||
        file.write(*layout_restore) != layout_restore->size() || !file.commit()) {
        log(QString("错误: 无法保存布局备份 %1: %2").arg(path, file.errorString()));
        return false;
    }
    backup_path = path;
    log(QString("布局已备份到: %1").arg(path));
    return true;
}

void FirmwareFlasher::log_backup()
{
    if (!backup_path.isEmpty())
        log(QString("键盘布局的备份保存在: %1 (可通过 文件 → 加载保存的布局 恢复)")
                .arg(backup_path));
}

void FirmwareFlasher::fail(const QString& text, bool refresh)
{
    if (!text.isEmpty())
        log(text);
    log_backup();
    finish(refresh);
}

void FirmwareFlasher::finish(bool refresh)
{
    recording_ = false;
    busy_ = false;
    unlock_ui(refresh);
    emit flash_finished();
}

void FirmwareFlasher::on_click_flash()
{
    if (busy_)
        return;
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
    // Refused before it is read into memory.
    QString problem = check_firmware_size(file.size());
    QByteArray data = problem.isEmpty() ? file.readAll() : QByteArray();
    // Every check of the file comes before the keyboard is touched: a bad file must
    // not leave a keyboard waiting in its bootloader.
    if (problem.isEmpty())
        problem = check_firmware(data);
    if (!problem.isEmpty()) {
        log(problem);
        return;
    }

    flash_record_.clear();
    recording_ = true;
    busy_ = true;
    log("正在准备下载....");
    lock_ui();
    layout_restore.reset();
    uid_restore.clear();
    backup_path.clear();
    progress_bar->setValue(0);

    if (KeloKeyboard* kb = running_keyboard(device)) {
        try {
            uid_restore = kb->keyboard->get_uid();
            if (chk_restore_keymap->isChecked()) {
                log("正在备份当前布局...");
                layout_restore = kb->keyboard->save_layout();
            }
            if (uid_restore != firmware_uid(data)) {
                log("错误: 固件UID与键盘UID不匹配. 请检查固件文件是否正确");
                layout_restore.reset();
                return finish(false);
            }
            // On disk before the reboot: whatever happens next, the keymap survives.
            if (layout_restore && !write_backup())
                return finish(false);
            Unlocker::unlock(*kb->keyboard);
            log("以引导加载模式重新启动...");
            kb->keyboard->reset();
        } catch (const std::exception& e) {
            // Whatever went wrong, the interface must not stay locked.
            return fail(error_text(e));
        }

        std::shared_ptr<KeloDevice> bootloader = search_device(DeviceKind::Bootloader, uid_restore);
        if (!bootloader)  // the search logged why
            return fail(QString(), true);
        log(QString("找到Kelo引导程序设备:%1").arg(path_text(bootloader)));
        device = bootloader;
    }

    try {
        if (!device->is_open())
            device->open();
    } catch (const std::exception& e) {
        return fail(error_text(e));
    }
    start_worker(data);
}

void FirmwareFlasher::start_worker(const QByteArray& file)
{
    FlashCallbacks cb;
    cb.log = [this](const QString& s) { emit log_signal(s); };
    cb.progress = [this](double f) { emit progress_signal(f); };
    cb.complete = [this](const QString& s) { emit complete_signal(s); };
    cb.error = [this](const QString& s) { emit error_signal(s); };
    worker_.reset();  // the previous one has ended: its last signal came in
    worker_ = std::make_unique<FirmwareWorker>(device, file, layout_restore.has_value(), cb);
    worker_->reply_timeout_ms = timing.reply_timeout_ms;
    worker_->start();
}

void FirmwareFlasher::on_log(const QString& text)
{
    log(text);
}

void FirmwareFlasher::on_progress(double fraction)
{
    progress_bar->setValue(int(fraction * 100));
}

void FirmwareFlasher::on_error(const QString& text)
{
    if (worker_)
        worker_->wait();
    log(text);
    log_backup();
    finish(false);
}

void FirmwareFlasher::on_complete(const QString& text)
{
    if (worker_)
        worker_->wait();
    log(text);
    progress_bar->setValue(100);
    if (device)
        device->close();  // the bootloader has restarted the keyboard

    if (layout_restore) {
        std::shared_ptr<KeloDevice> found = search_device(DeviceKind::Keyboard, uid_restore);
        if (!found) {
            log_backup();
            return finish(true);
        }
        log(QString("找到Kelo键盘设备:%1").arg(path_text(found)));
        try {
            found->open();
            device = found;
            log("正在恢复保存的布局...");
            QCoreApplication::processEvents();
            auto* kb = static_cast<KeloKeyboard*>(found.get());
            kb->keyboard->restore_layout(*layout_restore);
            kb->keyboard->lock();
            found->close();
        } catch (const std::exception& e) {
            log(error_text(e));
            log_backup();
            return finish(true);
        }
        // The keymap is back on the keyboard; the copy has done its job.
        QFile::remove(backup_path);
        backup_path.clear();
        log("完成!");
    }
    finish(true);
}
