/*
 * Runs the keyboard unlock: a dialog that shows which keys to hold, starts the unlock on the
 * keyboard and polls its progress every 200 ms, together with the static procedure that the unlock
 * gate calls. unlock() returns at once for an unlocked keyboard; otherwise it builds the dialog,
 * which sends the start request, locks the interface through the context's callbacks, and
 * processes events until the finished signal stores the result in dlg_retval. unlock_poller moves
 * the progress bar and accepts once the keyboard reports itself unlocked, or records the error and
 * rejects, which unlock() turns into an exception.
 */
#include "gui/dialogs/unlocker_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/app/errors.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "gui/widgets/keyboard_widget.h"

// Shared by the static procedure and the running dialog; dlg_retval stays empty until the dialog
// finishes, which is what ends the wait in unlock().
UnlockerContext UnlockerDialog::context;
std::optional<int> UnlockerDialog::dlg_retval;

namespace {

QString tr_unlocker(const char* text)
{
    return QCoreApplication::translate("Unlocker", text);
}

}  // namespace

UnlockerDialog::UnlockerDialog(LayoutChoice layout_choice, Keyboard* keyboard, QWidget* parent)
    : QDialog(parent), keyboard(keyboard)
{
    setObjectName("unlocker_dialog");
    // The background is the palette's button colour made 30% lighter (lighter(130)).
    setStyleSheet(QString("background-color: %1")
                      .arg(QApplication::palette().color(QPalette::Button).lighter(130).name()));

    auto* layout = new QVBoxLayout();
    for (const char* text :
         {"为了继续操作，键盘必须设置为解锁模式.您应该只在您信任的计算机上执行此操作.",
          "要退出此模式，您需要重新插入键盘,或从菜单中选择安全->锁定.",
          "按住以下按键，直到进度100%时解锁:"}) {
        layout->addWidget(new QLabel(tr_unlocker(text)));
    }

    // The reference keyboard is a disabled, half-size drawing only; the keys are held on the
    // physical keyboard.
    keyboard_reference = new KeyboardWidget(std::move(layout_choice));
    keyboard_reference->setEnabled(false);
    keyboard_reference->set_scale(0.5);
    layout->addWidget(keyboard_reference);
    layout->setAlignment(keyboard_reference, Qt::AlignHCenter);

    progress = new QProgressBar();
    layout->addWidget(progress);
    setLayout(layout);

    // No close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    update_reference();

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &UnlockerDialog::unlock_poller);
    // Called from the constructor, so building a dialog already sends the start request and starts
    // polling; the timer has to exist before this call.
    perform_unlock();
}

UnlockerDialog::~UnlockerDialog() = default;

void UnlockerDialog::update_reference()
{
    // Only keys with both a row and a column listed among the unlock keys are lit; a key without a
    // matrix position is never lit.
    keyboard_reference->set_keys(keyboard->keys, keyboard->encoders);
    const QList<QPair<int, int>> unlock_keys = keyboard->get_unlock_keys();
    for (const auto& w : keyboard_reference->all_widgets()) {
        const Key& k = w->desc;
        if (k.row && k.col && unlock_keys.contains(qMakePair(*k.row, *k.col)))
            w->on = true;
    }
    keyboard_reference->update_layout();
    keyboard_reference->update();
    keyboard_reference->updateGeometry();
}

void UnlockerDialog::perform_unlock()
{
    // Maximum 1 and value 0 stand until the first poll reports a counter.
    progress->setMaximum(1);
    progress->setValue(0);
    keyboard->unlock_start();
    timer->start(200);
}

void UnlockerDialog::unlock_poller()
{
    QByteArray data;
    try {
        data = keyboard->unlock_poll();
        if (data.size() < 3)
            throw RuntimeError("the keyboard sent no unlock state");
    } catch (const std::exception& e) {
        // A keyboard that stopped answering would fail on every tick: stop here and let
        // the procedure report it once.
        timer->stop();
        poll_error = QString::fromStdString(e.what());
        reject();
        return;
    }
    // Byte 0 is read as the unlocked flag and byte 2 as the remaining count, both unsigned; byte 1
    // is not used here.
    int unlocked = quint8(data[0]);
    int counter = quint8(data[2]);
    // The maximum only grows, so the largest count seen is the full bar: a first count of 50 gives
    // maximum 50 and value 0, and a later count of 20 gives value 30, that is 60%.
    progress->setMaximum(std::max(progress->maximum(), counter));
    progress->setValue(progress->maximum() - counter);
    // Only a flag of exactly 1 ends the unlock; the timer stops first so no further poll follows
    // the accept.
    if (unlocked == 1) {
        timer->stop();
        accept();
    }
}

void UnlockerDialog::keyPressEvent(QKeyEvent*)
{
    // Every key is ignored, Escape included: the dialog cannot be cancelled.
}

void UnlockerDialog::closeEvent(QCloseEvent* event)
{
    // Nor closed by the window manager.
    event->ignore();
}

// finished fires on accept and on reject alike, the reject after a poll error included, so the
// wait in unlock() always ends.
void UnlockerDialog::on_dialog_finished(int result)
{
    dlg_retval = result;
}

int UnlockerDialog::unlock(BaseProtocol& base)
{
    // An already unlocked keyboard skips the dialog and returns 1.
    if (base.get_unlock_status() == 1)
        return 1;

    // Only a Keyboard has the keys and the unlock requests the dialog uses; any other protocol
    // object throws.
    auto* keyboard = dynamic_cast<Keyboard*>(&base);
    if (!keyboard)
        throw RuntimeError("the unlock needs a keyboard object");

    // Cleared before the dialog so the result of an earlier unlock cannot end this wait at once.
    dlg_retval.reset();
    // Construction sends the start request; its error reaches the caller before the
    // interface is locked.
    UnlockerDialog dlg(context.layout_choice, keyboard);
    connect(&dlg, &QDialog::finished, &UnlockerDialog::on_dialog_finished);

    // The lock comes after construction, so a failed start request leaves the interface unlocked.
    if (context.lock_ui)
        context.lock_ui();
    // Release calls unlock_ui from its destructor, so the interface is unlocked both on return and
    // on the throw below.
    struct Release {
        std::function<void()> unlock_ui;
        ~Release()
        {
            if (unlock_ui)
                unlock_ui();
        }
    } release{context.unlock_ui};

    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    // The caller stays here while the dialog, its timer and the rest of the interface
    // keep running.
    while (!dlg_retval) {
        // Sleeps 50 ms between rounds of event processing; the events drive the dialog's timer,
        // its poller and the rest of the interface.
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    int result = *dlg_retval;
    dlg.hide();
    // The poll error is raised only after the dialog is hidden; Release still unlocks the
    // interface.
    if (!dlg.poll_error.isEmpty())
        throw RuntimeError("the keyboard stopped answering during the unlock: " + dlg.poll_error);
    return result;
}

void UnlockerDialog::install(UnlockerContext new_context)
{
    context = std::move(new_context);
    // The gate's implementation calls unlock() and drops its result, so only its exceptions reach
    // the gate.
    Unlocker::set_implementation([](BaseProtocol& keyboard) { UnlockerDialog::unlock(keyboard); });
}
