#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "gui/editor/basic_editor.h"

class FirmwareWorker;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// What the flasher needs from the window around it: the interface lock that keeps the
// user and the device watcher away while it works, and a full device refresh.
struct FlasherContext {
    std::function<void()> lock_ui;
    std::function<void()> unlock_ui;
    std::function<void()> refresh;
};

// Every wait of a flash is bounded; tests replace the clock and the pause.
struct FlasherTiming {
    // How long to look for the bootloader, and for the keyboard after the flash.
    int search_bound_ms = 30000;
    int search_interval_ms = 1000;
    // Longest wait for one bootloader reply.
    int reply_timeout_ms = 5000;
    // Milliseconds on a monotonic clock; empty: the real one.
    std::function<qint64()> now;
    // Waits ms milliseconds; empty: a wait that keeps the interface running.
    std::function<void(int ms)> wait;
};

// The firmware update tab: checks a firmware file and writes it through the Kabu
// bootloader, from a keyboard already in its bootloader or from a running keyboard,
// which it backs up, reboots, flashes and restores.
class FirmwareFlasher : public BasicEditor {
    Q_OBJECT
public:
    enum class DeviceKind { Keyboard, Bootloader };

    explicit FirmwareFlasher(FlasherContext context, QWidget* parent = nullptr);
    ~FirmwareFlasher() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // Appends a time-stamped line to the log.
    void log(const QString& line);
    void lock_ui();
    void unlock_ui(bool refresh = true);

    void on_click_select_file();
    void on_click_flash();

    // A freshly enumerated device of that kind whose identifier is uid; null if none.
    std::shared_ptr<KeloDevice> find_device_with_uid(DeviceKind kind, const QByteArray& uid);
    // Looks once per interval until the bound; null when the bound was reached.
    std::shared_ptr<KeloDevice> search_device(DeviceKind kind, const QByteArray& uid);

    // True from the flash button until the interface lock is released.
    bool busy() const { return busy_; }
    // The whole log text.
    QString log_text() const;

    FlasherTiming timing;
    QString selected_firmware_path;
    std::optional<QByteArray> layout_restore;
    QByteArray uid_restore;
    // Where the saved layout was written before the reboot; empty without one.
    QString backup_path;

    QLineEdit* txt_file_selector;
    QPushButton* btn_select_file;
    QPlainTextEdit* txt_logger;
    QCheckBox* chk_restore_keymap;
    QProgressBar* progress_bar;
    QPushButton* btn_flash;

signals:
    void log_signal(const QString& text);
    void progress_signal(double fraction);
    void complete_signal(const QString& text);
    void error_signal(const QString& text);
    // A flash ended (well or not) and the interface lock was released.
    void flash_finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the lines logged while the log was not on screen into it: laying out text
    // (and loading its fixed-width font) waits until somebody looks.
    void show_pending_log() const;
    // Adds a line to the log, at once when it is on screen.
    void log_line(const QString& text);
    void on_log(const QString& text);
    void on_progress(double fraction);
    void on_complete(const QString& text);
    void on_error(const QString& text);
    // Ends a flash that failed before the worker started.
    void fail(const QString& text, bool refresh = false);
    void finish(bool refresh);
    bool write_backup();
    void log_backup();
    void start_worker(const QByteArray& file);
    qint64 now() const;
    void wait(int ms);

    FlasherContext context_;
    std::unique_ptr<FirmwareWorker> worker_;
    bool busy_ = false;
    // Lines of the last flash, kept across the refresh that ends it.
    QStringList flash_record_;
    // Lines logged since the log was last shown or read, not in it yet.
    mutable QStringList pending_log_;
    bool recording_ = false;
};
