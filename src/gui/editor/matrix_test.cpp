/*
 * Runs the matrix test tab: a timer started by activate() calls matrix_poller() every
 * POLL_INTERVAL_MS, which checks the unlock status, reads a switch-state reply, decodes it with
 * decode_matrix() and marks the drawn keys. take_states() turns the same states into per-position
 * tallies of presses and long closures, and redraw() shows them through show_tally(). The tally
 * map, the cached keyboard pointer and the timer are the shared state: rebuild() clears the tally
 * and re-points keyboard, and Reset clears the tally and the key marks. While the timer runs, a
 * hidden grabber widget holds the keyboard grab unless another window or a modal dialog has the
 * focus. report() builds the text that is copied or saved.
 */
#include "gui/editor/matrix_test.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/app/errors.h"
#include "core/commands/constants.h"
#include "core/device/kelo_device.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/layout_editor.h"
#include "gui/widgets/keyboard_area.h"
#include "gui/widgets/keyboard_widget.h"

namespace {
// Two bytes of every reply echo the request; the switch states follow.
constexpr int MATRIX_REPLY_HEADER = 2;
// Bytes of switch state after the header; matrix_fits() measures a matrix against this.
constexpr int MATRIX_REPLY_PAYLOAD = 28;
}  // namespace

MatrixTest::MatrixTest(LayoutEditor* layout_editor, QWidget* parent)
    : BasicEditor(parent), layout_editor_(layout_editor)
{
    // The layout editor's layout choice decides which keys are drawn, and so which positions
    // tested_positions() returns.
    keyboardWidget = new KeyboardWidget(layout_editor->layout_choice());
    keyboardWidget->setObjectName("matrix_keyboard");
    // Stays disabled until rebuild() finds a keyboard that valid() accepts.
    keyboardWidget->set_enabled(false);

    unlock_btn = new QPushButton("解锁");
    unlock_btn->setObjectName("matrix_unlock");
    unlock_lbl = new QLabel(QCoreApplication::translate("MatrixTest", "请在测试前解锁键盘:"));
    // Shown only when a poll finds the keyboard locked.
    unlock_btn->hide();
    unlock_lbl->hide();
    reset_btn = new QPushButton("重置");
    reset_btn->setObjectName("matrix_reset");
    copy_btn = new QPushButton(tr("复制报告"));
    copy_btn->setObjectName("matrix_copy_report");
    save_btn = new QPushButton(tr("保存报告..."));
    save_btn->setObjectName("matrix_save_report");
    status_lbl = new QLabel();
    status_lbl->setObjectName("matrix_status");
    status_lbl->setWordWrap(true);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(status_lbl, 1);
    buttons->addWidget(unlock_lbl);
    buttons->addWidget(unlock_btn);
    buttons->addWidget(copy_btn);
    buttons->addWidget(save_btn);
    buttons->addWidget(reset_btn);

    auto* holder = new QWidget();
    auto* holder_layout = new QHBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    holder_layout->addWidget(keyboardWidget, 0, Qt::AlignHCenter | Qt::AlignTop);
    keyboard_area = new KeyboardArea(keyboardWidget, holder);
    keyboard_area->setObjectName("matrix_keyboard_area");

    auto* vbox = new QVBoxLayout();
    vbox->addWidget(keyboard_area, 1);
    vbox->addLayout(buttons);

    page_ = new QWidget();
    page_->setLayout(vbox);
    addWidget(page_);

    // Never shown: it only takes the keyboard input while the tab is active.
    grabber = new QWidget(page_);
    grabber->setObjectName("matrix_grabber");
    grabber->hide();

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MatrixTest::matrix_poller);
    connect(unlock_btn, &QPushButton::clicked, this, &MatrixTest::unlock);
    connect(reset_btn, &QPushButton::clicked, this, &MatrixTest::reset_keyboard_widget);
    connect(copy_btn, &QPushButton::clicked, this, &MatrixTest::copy_report);
    connect(save_btn, &QPushButton::clicked, this, &MatrixTest::save_report);
    // Gives now() its base when no clock is injected through set_clock().
    monotonic_.start();
    connect(layout_editor, &LayoutEditor::changed, this, &MatrixTest::redraw);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MatrixTest::update_grab);
}

// The grab is released only if this tab's grabber still holds it, so a grab held by another widget
// is left alone.
MatrixTest::~MatrixTest()
{
    timer->stop();
    if (QWidget::keyboardGrabber() == grabber)
        grabber->releaseKeyboard();
}

// Example: 16 columns give (2 + 1) bytes per row, so 9 rows need 27 bytes and fit, while 10 rows
// need 30 and do not. decode_matrix() uses (cols + 7) / 8 bytes per row, which is never more than
// cols / 8 + 1, so any matrix that passes here decodes within the payload.
bool MatrixTest::matrix_fits(int rows, int cols)
{
    // One byte more per row than a whole number of bytes needs when cols is a multiple
    // of 8: the rule errs on the safe side and keyboards are built to it.
    return (cols / 8 + 1) * rows <= MATRIX_REPLY_PAYLOAD;
}

bool MatrixTest::valid()
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    if (!kb || !kb->keyboard)
        return false;
    const Keyboard& k = *kb->keyboard;
    return k.kelo_protocol >= KELO_PROTOCOL_MATRIX_TESTER && matrix_fits(k.rows, k.cols);
}

void MatrixTest::rebuild(std::shared_ptr<KeloDevice> dev)
{
    // The base call runs first so that valid() and the cast below see the new device.
    BasicEditor::rebuild(std::move(dev));
    // A new drawing starts a new test.
    tally.clear();
    if (valid()) {
        // valid() has just confirmed that the device is a KeloKeyboard holding a keyboard object.
        keyboard = static_cast<KeloKeyboard*>(device.get())->keyboard.get();
        keyboardWidget->set_keys(keyboard->keys, keyboard->encoders);
        redraw();
    } else {
        keyboard = nullptr;
        timer->stop();
    }
    keyboardWidget->setEnabled(valid());
}

// Returns the cached pointer only while the device still holds that same keyboard object and is
// open. A rebuilt or closed device gives null, so it is never polled through an old pointer.
Keyboard* MatrixTest::live_keyboard() const
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    // A keyboard rebooted into its bootloader has no handle any more.
    return kb && keyboard && kb->keyboard.get() == keyboard && kb->is_open() ? keyboard : nullptr;
}

void MatrixTest::activate()
{
    // The timer must start before update_grab(), which wants the grab only while the timer is
    // active.
    timer->start(POLL_INTERVAL_MS);
    update_grab();
}

void MatrixTest::deactivate()
{
    // Stopping first makes update_grab() release the grab.
    timer->stop();
    update_grab();
}

void MatrixTest::update_grab()
{
    // A dialog over the tab (a file name to type, a question to answer) gets the keys;
    // while the window itself has them, they are only switches being tested.
    const QWindow* focus = QGuiApplication::focusWindow();
    const QWidget* modal = QApplication::activeModalWidget();
    // With no focus window and no modal widget, other_window is false and the grab is kept.
    const bool other_window = (focus && focus != page_->window()->windowHandle()) ||
                              (modal && modal->window() != page_->window());
    const bool want = timer->isActive() && !other_window;
    // Grabs or releases only when the state has to change, so repeated calls from the poller and
    // the focus signal do nothing.
    if (want && QWidget::keyboardGrabber() != grabber)
        grabber->grabKeyboard();
    else if (!want && QWidget::keyboardGrabber() == grabber)
        grabber->releaseKeyboard();
}

// Example: cols = 10 gives group = 2, so row r occupies bytes 2 + 2r and 3 + 2r. Columns 0 to 7
// come from the second of those bytes, and columns 8 and 9 come from bit 0 and bit 1 of the first.
// A 0-row or 0-column matrix returns an empty vector, the same as a reply that is too short.
QVector<int> MatrixTest::decode_matrix(const QByteArray& reply, int rows, int cols)
{
    int group = (cols + 7) / 8;
    // The size check guarantees that every byte indexed below exists. Negative dimensions give an
    // empty result.
    if (rows < 0 || cols < 0 || reply.size() < MATRIX_REPLY_HEADER + rows * group)
        return {};
    QVector<int> states(rows * cols, 0);
    for (int row = 0; row < rows; ++row) {
        int start = MATRIX_REPLY_HEADER + row * group;
        for (int col = 0; col < cols; ++col) {
            // The group runs from the highest columns to the lowest.
            quint8 byte = quint8(reply[start + group - 1 - col / 8]);
            states[row * cols + col] = (byte >> (col % 8)) & 1;
        }
    }
    return states;
}

void MatrixTest::matrix_poller()
{
    // A dialog that closed does not always hand the focus back with a signal.
    update_grab();
    // valid() is checked again on each tick because the device can change between ticks. The
    // second update_grab() releases the grab now that the timer has stopped.
    Keyboard* kb = valid() ? live_keyboard() : nullptr;
    if (!kb) {
        timer->stop();
        update_grab();
        return;
    }
    // A keyboard that stops answering (unplugged, rebooted) ends the test silently:
    // the device list will show what happened.
    int unlocked = 0;
    try {
        unlocked = kb->get_unlock_status(POLL_RETRIES);
    } catch (const Error&) {
        timer->stop();
        return;
    }
    // A result of 0 means locked: only the unlock controls change, no switches are read, and the
    // timer keeps running so a later unlock is noticed.
    unlock_btn->setVisible(unlocked == 0);
    unlock_lbl->setVisible(unlocked == 0);
    if (unlocked == 0)
        return;

    QByteArray reply;
    try {
        reply = kb->matrix_poll();
    } catch (const Error&) {
        timer->stop();
        return;
    }
    QVector<int> states = decode_matrix(reply, kb->rows, kb->cols);
    // An empty result for a non-empty matrix means the reply was short, and polling stops. A 0x0
    // matrix gives an empty result and carries on, because the range check below skips every key.
    if (states.isEmpty() && kb->rows * kb->cols > 0) {
        timer->stop();
        return;
    }
    for (KeyItem* w : keyboardWidget->widgets) {
        if (w->is_encoder() || !w->desc.row || !w->desc.col)
            continue;
        int row = *w->desc.row, col = *w->desc.col;
        // Positions outside the matrix are skipped so that the states index stays below rows *
        // cols.
        if (row < 0 || row >= kb->rows || col < 0 || col >= kb->cols)
            continue;
        int closed = states[row * kb->cols + col];
        // pressed follows the switch as it is now, while on stays set until
        // reset_keyboard_widget().
        w->pressed = closed == 1;
        if (closed == 1)
            w->on = true;
    }
    take_states(states, kb->rows, kb->cols);
    redraw();
}

qint64 MatrixTest::now() const
{
    // An injected clock takes precedence over the monotonic timer.
    return clock_ ? clock_() : monotonic_.elapsed();
}

QList<MatrixTest::Position> MatrixTest::tested_positions() const
{
    QList<Position> out;
    // Without a keyboard, rows and cols are 0, so no position passes the range check and the list
    // is empty.
    const int rows = keyboard ? keyboard->rows : 0, cols = keyboard ? keyboard->cols : 0;
    for (KeyItem* w : keyboardWidget->widgets) {
        if (w->is_encoder() || !w->desc.row || !w->desc.col)
            continue;
        const Position p(*w->desc.row, *w->desc.col);
        // Several drawn keys on one position count once. Sorting QPairs compares the row first and
        // then the column, which gives row-major order.
        if (p.first >= 0 && p.first < rows && p.second >= 0 && p.second < cols && !out.contains(p))
            out.append(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QList<MatrixTest::Position> MatrixTest::untested() const
{
    QList<Position> out;
    for (const Position& p : tested_positions())
        if (tally.value(p).presses == 0)
            out.append(p);
    return out;
}

QList<MatrixTest::Position> MatrixTest::stuck() const
{
    QList<Position> out;
    for (const Position& p : tested_positions())
        if (tally.value(p).stuck)
            out.append(p);
    return out;
}

void MatrixTest::take_states(const QVector<int>& states, int rows, int cols)
{
    const qint64 t = now();
    for (const Position& p : tested_positions()) {
        // Positions outside this reply's dimensions are skipped so that the index stays in range.
        if (p.first >= rows || p.second >= cols)
            continue;
        Tally& k = tally[p];
        const bool closed = states[p.first * cols + p.second] == 1;
        // A press is counted only on the transition from open to closed, so a switch held across
        // many polls counts once.
        if (closed && !k.closed) {
            ++k.presses;
            k.closed_since = t;
        }
        // Example: closed at t = 1000 and still closed at a poll at t = 4000 gives 3000 >=
        // STUCK_MS, so it is marked stuck. Only a reset or a rebuild clears the mark.
        if (closed && t - k.closed_since >= STUCK_MS)
            k.stuck = true;
        k.closed = closed;
    }
}

void MatrixTest::show_tally()
{
    // Each key shows how often it was pressed; one held down too long says so in red.
    for (KeyItem* w : keyboardWidget->widgets) {
        if (w->is_encoder() || !w->desc.row || !w->desc.col)
            continue;
        const Tally k = tally.value(Position(*w->desc.row, *w->desc.col));
        // The stuck text shows only while the switch is still closed; the red colour stays after
        // it is released.
        const bool held_long = k.stuck && k.closed;
        w->set_text(held_long       ? tr("卡住")
                    : k.presses > 0 ? QString::number(k.presses)
                                    : QString());
        w->set_color(k.stuck ? std::optional<QColor>(QColor(0xE0, 0x30, 0x30)) : std::nullopt);
    }

    const int all = tested_positions().size();
    const int left = untested().size();
    // The all-tested message needs at least one position; otherwise the counts read 0 of 0.
    QString text = left == 0 && all > 0
                       ? tr("全部按键已测试")
                       : tr("已测试 %1 / %2 个按键，还剩 %3 个").arg(all - left).arg(all).arg(left);
    const QList<Position> long_held = stuck();
    if (!long_held.isEmpty()) {
        QStringList names;
        for (const Position& p : long_held)
            names << key_name(p);
        text +=
            "\n" +
            tr("按住超过 %1 秒（可能卡住或短路）: %2").arg(STUCK_MS / 1000).arg(names.join(", "));
    }
    status_lbl->setText(text);
}

QString MatrixTest::key_name(const Position& p) const
{
    QString name;
    if (keyboard) {
        // Uses the layer-0 keycode at the position when the layout has one; the row and column are
        // always appended.
        auto it = keyboard->layout.find(KeymapAddress{0, p.first, p.second});
        if (it != keyboard->layout.end())
            name = Keycode::serialize(it->second) + " ";
    }
    return name + tr("(行 %1, 列 %2)").arg(p.first).arg(p.second);
}

QString MatrixTest::report() const
{
    QStringList lines;
    lines << tr("矩阵测试报告");
    lines << tr("键盘: %1").arg(device ? device->title() : QString());
    lines << tr("日期: %1").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm"));
    const QList<Position> left = untested();
    const int all = tested_positions().size();
    lines << tr("已测试: %1 / %2").arg(all - left.size()).arg(all);
    // Each section is a blank line, then the title with its count, then one indented line per key,
    // or a single "none" line when the list is empty.
    const auto section = [&](const QString& title, const QList<Position>& keys) {
        lines << "" << QString("%1 (%2):").arg(title).arg(keys.size());
        if (keys.isEmpty())
            lines << "  " + tr("无");
        for (const Position& p : keys)
            lines << "  " + key_name(p);
    };
    section(tr("从未按下的按键"), left);
    section(tr("按住超过 %1 秒的按键").arg(STUCK_MS / 1000), stuck());
    return lines.join("\n") + "\n";
}

void MatrixTest::copy_report()
{
    QGuiApplication::clipboard()->setText(report());
}

void MatrixTest::save_report()
{
    const QString name =
        Dialogs::save_file(page_, tr("保存测试报告"), tr("文本文件 (*.txt)"), "txt");
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    const QByteArray data = report().toUtf8();
    QSaveFile file(name);
    // QSaveFile replaces the target only on commit(), so a failed open, short write or commit
    // leaves any existing file as it was and shows the warning.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        Dialogs::warning(page_, tr("保存测试报告"),
                         tr("无法写入文件 %1: %2").arg(name, file.errorString()));
}

void MatrixTest::unlock()
{
    if (Keyboard* kb = live_keyboard())
        Unlocker::unlock(*kb);
}

void MatrixTest::reset_keyboard_widget()
{
    // Clears the marks on all_widgets(), not only on the widgets the poller visits, and clears the
    // tally so the counts start again.
    for (const auto& w : keyboardWidget->all_widgets()) {
        w->pressed = false;
        w->on = false;
    }
    tally.clear();
    redraw();
}

void MatrixTest::redraw()
{
    // Layout options may have changed which keys are drawn, and so what is left.
    if (keyboard)
        show_tally();
    keyboard_area->fit_to_room();
    keyboardWidget->update_layout();
    keyboardWidget->update();
    keyboardWidget->updateGeometry();
}
