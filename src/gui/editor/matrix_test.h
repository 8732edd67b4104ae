#pragma once

#include <QByteArray>
#include <QVector>

#include "gui/editor/basic_editor.h"

class Keyboard;
class KeyboardArea;
class KeyboardWidget;
class LayoutEditor;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// The matrix test tab: while it is the current tab it polls the keyboard's switch
// state and lights up the keys whose switches are closed; keys pressed once stay
// marked until Reset. It reads the switches only while the keyboard is unlocked.
class MatrixTest : public BasicEditor {
    Q_OBJECT
public:
    static constexpr int POLL_INTERVAL_MS = 20;
    // Attempts of the two requests of every poll.
    static constexpr int POLL_RETRIES = 3;

    explicit MatrixTest(LayoutEditor* layout_editor, QWidget* parent = nullptr);
    ~MatrixTest() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    // Grabs the application's keyboard input (keys pressed on the keyboard under test
    // must not trigger anything in the window) and starts polling.
    void activate() override;
    void deactivate() override;

    // One poll step.
    void matrix_poller();
    void unlock();
    void reset_keyboard_widget();

    // Switch states from a reply: rows x cols values of 0 or 1, row-major. Empty when
    // the reply is too short for the matrix.
    static QVector<int> decode_matrix(const QByteArray& reply, int rows, int cols);
    // Whether a matrix of that size fits one reply (the rule keyboards are built to).
    static bool matrix_fits(int rows, int cols);

    KeyboardWidget* keyboardWidget;
    // Draws the keyboard as large as the tab allows.
    KeyboardArea* keyboard_area;
    QPushButton* unlock_btn;
    QLabel* unlock_lbl;
    QPushButton* reset_btn;
    Keyboard* keyboard = nullptr;
    QTimer* timer;
    QWidget* grabber;

private:
    Keyboard* live_keyboard() const;
    void redraw();

    LayoutEditor* layout_editor_;
    QWidget* page_;
};
