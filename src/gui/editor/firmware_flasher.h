#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/firmware/flash_procedure.h"
#include "gui/editor/basic_editor.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// What the flasher needs from the window around it: the interface lock that keeps the
// user and the device watcher away while it works, a full device refresh, and a way to
// bring its page forward again (false when the tab has no page for the device).
struct FlasherContext {
    std::function<void()> lock_ui;
    std::function<void()> unlock_ui;
    std::function<void()> refresh;
    std::function<bool(BasicEditor*)> show_page;
};

// The firmware update tab: chooses a firmware file and shows the flash procedure
// (core/firmware/flash_procedure) as it runs: the log, the progress, the outcome.
class FirmwareFlasher : public BasicEditor {
    Q_OBJECT
public:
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

    // True from the flash button until the interface lock is released.
    bool busy() const { return busy_; }
    // The whole log text.
    QString log_text() const;

    // Empty wait: one that keeps the interface running.
    FlashTiming timing;
    QString selected_firmware_path;
    // Where the saved layout of the last flash stays on disk; empty when none is left.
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
    // Releases the interface and keeps the outcome in sight.
    void finish(const FlashOutcome& outcome);
    FlashHooks hooks();

    FlasherContext context_;
    bool busy_ = false;
    // Lines of the last flash, kept across the refresh that ends it.
    QStringList flash_record_;
    // Lines logged since the log was last shown or read, not in it yet.
    mutable QStringList pending_log_;
    bool recording_ = false;
};
