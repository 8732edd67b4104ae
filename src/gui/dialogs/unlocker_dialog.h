#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "gui/widgets/keyboard_widget.h"

class BaseProtocol;
class Keyboard;
class QProgressBar;
class QTimer;

// The modal dialog that shows which keys to hold and how far the keyboard's count has
// run, and the procedure behind the unlock gate. It cannot be closed by the user: it
// ends when the keyboard reports itself unlocked (or stops answering).
// What the unlock procedure needs from the window around it: how to draw the keyboard
// and how to lock the interface while it runs. Empty members are skipped.
struct UnlockerContext {
    LayoutChoice layout_choice;
    std::function<void()> lock_ui;
    std::function<void()> unlock_ui;
};

class UnlockerDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the unlock at once (sends the start request and begins polling).
    UnlockerDialog(LayoutChoice layout_choice, Keyboard* keyboard, QWidget* parent = nullptr);
    ~UnlockerDialog() override;

    void update_reference();
    void perform_unlock();
    void unlock_poller();

    // The gate's procedure: returns true (1) at once for an unlocked keyboard, otherwise
    // runs the dialog while the interface keeps running, and returns its result code.
    // Throws when the keyboard stopped answering during the unlock.
    static int unlock(BaseProtocol& keyboard);
    static void on_dialog_finished(int result);
    // Sets what the procedure uses around it and installs the procedure in the gate.
    static void install(UnlockerContext context);

    static UnlockerContext context;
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
