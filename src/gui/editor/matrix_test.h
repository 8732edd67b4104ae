#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QVector>

#include <functional>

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
// For someone who has just soldered a keyboard it also counts the presses of every
// key, says how many keys are left, notices keys held down for long (stuck or
// shorted) and gives a short text report.
class MatrixTest : public BasicEditor {
    Q_OBJECT
public:
    static constexpr int POLL_INTERVAL_MS = 20;
    // Attempts of the two requests of every poll.
    static constexpr int POLL_RETRIES = 3;
    // A switch closed this long is reported as stuck or shorted.
    static constexpr int STUCK_MS = 3000;

    // A matrix position (row, col).
    using Position = QPair<int, int>;
    // What the test saw of one matrix position since the last reset.
    struct Tally {
        int presses = 0;
        bool closed = false;
        qint64 closed_since = 0;
        bool stuck = false;  // was closed STUCK_MS or longer at some point
    };

    explicit MatrixTest(LayoutEditor* layout_editor, QWidget* parent = nullptr);
    ~MatrixTest() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    // Grabs the application's keyboard input (keys pressed on the keyboard under test
    // must not trigger anything in the window) and starts polling. A dialog over the
    // window takes the input back while it has the focus.
    void activate() override;
    void deactivate() override;

    // One poll step.
    void matrix_poller();
    void unlock();
    void reset_keyboard_widget();

    // Matrix positions of the keys drawn for the current layout options, in row-major
    // order; every key there must be pressed once.
    QList<Position> tested_positions() const;
    QList<Position> untested() const;
    QList<Position> stuck() const;
    // The short text report: keyboard, date, keys never pressed, stuck keys.
    QString report() const;
    void copy_report();
    void save_report();
    // Tests run the test on their own clock (milliseconds).
    void set_clock(std::function<qint64()> clock) { clock_ = std::move(clock); }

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
    QPushButton* copy_btn;
    QPushButton* save_btn;
    // How many keys are left, "全部按键已测试", stuck keys.
    QLabel* status_lbl;
    QMap<Position, Tally> tally;
    Keyboard* keyboard = nullptr;
    QTimer* timer;
    QWidget* grabber;

private:
    Keyboard* live_keyboard() const;
    // Holds the keyboard grab while polling and no other window has the focus.
    void update_grab();
    void redraw();
    qint64 now() const;
    // Counts and stuck marks after the switch states of one poll.
    void take_states(const QVector<int>& states, int rows, int cols);
    void show_tally();
    QString key_name(const Position& p) const;

    QElapsedTimer monotonic_;
    std::function<qint64()> clock_;

    LayoutEditor* layout_editor_;
    QWidget* page_;
};
