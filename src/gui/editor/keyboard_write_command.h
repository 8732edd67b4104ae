#pragma once

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>

class KeloDevice;
class Keyboard;

// One keymap, encoder or layout-options write as an undoable step: undo and redo write
// the value before or after through the same keyboard operation (so the unlock gate
// still guards the bootloader keycode). The write itself happened before the step was
// pushed; a step whose keyboard is no longer its device's does nothing. Given a parent,
// it is one of the writes of that step (see KeyboardWriteGroup).
class KeyboardWriteCommand : public QUndoCommand {
public:
    using Write = std::function<void(Keyboard& keyboard, qint64 value)>;

    KeyboardWriteCommand(const QString& text, std::weak_ptr<KeloDevice> device, Keyboard* keyboard,
                         Write write, qint64 before, qint64 after, std::function<void()> shown,
                         QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void apply(qint64 value);

    std::weak_ptr<KeloDevice> device_;
    Keyboard* keyboard_;
    Write write_;
    qint64 before_, after_;
    std::function<void()> shown_;
    bool written_ = true;  // the first redo is the write already made
};

// Several writes made as one user action (a swap, a layer copy) as one step: its
// children, KeyboardWriteCommands without their own `shown`, are undone in reverse
// order and redone in order, and the result is shown once.
class KeyboardWriteGroup : public QUndoCommand {
public:
    KeyboardWriteGroup(const QString& text, std::function<void()> shown);

    void undo() override;
    void redo() override;

private:
    std::function<void()> shown_;
    bool written_ = true;
};
