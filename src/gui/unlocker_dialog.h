#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class BaseProtocol;
class Keyboard;
class KeyboardWidget;
class LayoutEditor;
class MainWindow;
class QProgressBar;
class QTimer;

// The modal dialog that shows which keys to hold and how far the keyboard's count has
// run, and the procedure behind the unlock gate. It cannot be closed by the user: it
// ends when the keyboard reports itself unlocked (or stops answering).
class UnlockerDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the unlock at once (sends the start request and begins polling).
    UnlockerDialog(LayoutEditor* layout_editor, Keyboard* keyboard, QWidget* parent = nullptr);
    ~UnlockerDialog() override;

    void update_reference();
    void perform_unlock();
    void unlock_poller();

    // The gate's procedure: returns true (1) at once for an unlocked keyboard, otherwise
    // runs the dialog while the interface keeps running, and returns its result code.
    // Throws when the keyboard stopped answering during the unlock.
    static int unlock(BaseProtocol& keyboard);
    static void on_dialog_finished(int result);
    // Sets the layout editor and main window the procedure uses and installs the
    // procedure in the gate. The main window may be null (no interface lock then).
    static void install(LayoutEditor* layout_editor, MainWindow* main_window);

    // Guarded: a window or editor that is gone (tests build several) is simply not used.
    static QPointer<LayoutEditor> global_layout_editor;
    static QPointer<MainWindow> global_main_window;
    static std::optional<int> dlg_retval;

    Keyboard* keyboard;
    QProgressBar* progress;
    KeyboardWidget* keyboard_reference;
    QTimer* timer;
    // Set when polling failed; the dialog was then rejected.
    QString poll_error;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
