#include "gui/editor/matrix_test.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "core/app/errors.h"
#include "core/commands/constants.h"
#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "gui/editor/layout_editor.h"
#include "gui/widgets/keyboard_area.h"
#include "gui/widgets/keyboard_widget.h"

namespace {
// Two bytes of every reply echo the request; the switch states follow.
constexpr int MATRIX_REPLY_HEADER = 2;
constexpr int MATRIX_REPLY_PAYLOAD = 28;
}  // namespace

MatrixTest::MatrixTest(LayoutEditor* layout_editor, QWidget* parent)
    : BasicEditor(parent), layout_editor_(layout_editor)
{
    keyboardWidget = new KeyboardWidget(layout_editor->layout_choice());
    keyboardWidget->setObjectName("matrix_keyboard");
    keyboardWidget->set_enabled(false);

    unlock_btn = new QPushButton("解锁");
    unlock_btn->setObjectName("matrix_unlock");
    unlock_lbl = new QLabel(QCoreApplication::translate("MatrixTest", "请在测试前解锁键盘:"));
    unlock_btn->hide();
    unlock_lbl->hide();
    reset_btn = new QPushButton("重置");
    reset_btn->setObjectName("matrix_reset");

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(unlock_lbl);
    buttons->addWidget(unlock_btn);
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
    connect(layout_editor, &LayoutEditor::changed, this, &MatrixTest::redraw);
}

MatrixTest::~MatrixTest()
{
    timer->stop();
    if (QWidget::keyboardGrabber() == grabber)
        grabber->releaseKeyboard();
}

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
    BasicEditor::rebuild(std::move(dev));
    if (valid()) {
        keyboard = static_cast<KeloKeyboard*>(device.get())->keyboard.get();
        keyboardWidget->set_keys(keyboard->keys, keyboard->encoders);
        redraw();
    } else {
        keyboard = nullptr;
        timer->stop();
    }
    keyboardWidget->setEnabled(valid());
}

Keyboard* MatrixTest::live_keyboard() const
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    // A keyboard rebooted into its bootloader has no handle any more.
    return kb && keyboard && kb->keyboard.get() == keyboard && kb->is_open() ? keyboard : nullptr;
}

void MatrixTest::activate()
{
    grabber->grabKeyboard();
    timer->start(POLL_INTERVAL_MS);
}

void MatrixTest::deactivate()
{
    grabber->releaseKeyboard();
    timer->stop();
}

QVector<int> MatrixTest::decode_matrix(const QByteArray& reply, int rows, int cols)
{
    int group = (cols + 7) / 8;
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
    Keyboard* kb = valid() ? live_keyboard() : nullptr;
    if (!kb) {
        timer->stop();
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
    if (states.isEmpty() && kb->rows * kb->cols > 0) {
        timer->stop();
        return;
    }
    for (KeyItem* w : keyboardWidget->widgets) {
        if (w->is_encoder() || !w->desc.row || !w->desc.col)
            continue;
        int row = *w->desc.row, col = *w->desc.col;
        if (row < 0 || row >= kb->rows || col < 0 || col >= kb->cols)
            continue;
        int closed = states[row * kb->cols + col];
        w->pressed = closed == 1;
        if (closed == 1)
            w->on = true;
    }
    redraw();
}

void MatrixTest::unlock()
{
    if (Keyboard* kb = live_keyboard())
        Unlocker::unlock(*kb);
}

void MatrixTest::reset_keyboard_widget()
{
    for (const auto& w : keyboardWidget->all_widgets()) {
        w->pressed = false;
        w->on = false;
    }
    redraw();
}

void MatrixTest::redraw()
{
    keyboard_area->fit_to_room();
    keyboardWidget->update_layout();
    keyboardWidget->update();
    keyboardWidget->updateGeometry();
}
