/*
 * Undo steps for keyboard writes. A KeyboardWriteCommand keeps the values before and after and
 * replays them through its write function, but only while its device still holds the same open
 * keyboard. KeyboardWriteGroup runs its children through QUndoCommand and shows the result once.
 * Both skip their first redo, which QUndoStack::push calls for a write already made.
 */
#include "gui/editor/keyboard_write_command.h"

#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"

KeyboardWriteCommand::KeyboardWriteCommand(const QString& text, std::weak_ptr<KeloDevice> device,
                                           Keyboard* keyboard, Write write, qint64 before,
                                           qint64 after, std::function<void()> shown,
                                           QUndoCommand* parent)
    : QUndoCommand(text, parent),
      device_(std::move(device)),
      keyboard_(keyboard),
      write_(std::move(write)),
      before_(before),
      after_(after),
      shown_(std::move(shown))
{}

void KeyboardWriteCommand::undo()
{
    apply(before_);
}

void KeyboardWriteCommand::redo()
{
    // push() calls redo at once; the write already happened, so this first call only clears the
    // flag.
    if (written_) {
        written_ = false;
        return;
    }
    apply(after_);
}

void KeyboardWriteCommand::apply(qint64 value)
{
    std::shared_ptr<KeloDevice> device = device_.lock();
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    // A device that was dropped, now holds another keyboard, or is closed leaves the step doing
    // nothing.
    if (!kb || kb->keyboard.get() != keyboard_ || !kb->is_open())
        return;
    write_(*keyboard_, value);
    if (shown_)
        shown_();
}

KeyboardWriteGroup::KeyboardWriteGroup(const QString& text, std::function<void()> shown)
    : QUndoCommand(text), shown_(std::move(shown))
{}

void KeyboardWriteGroup::undo()
{
    // QUndoCommand::undo undoes the children in reverse order before the single refresh.
    QUndoCommand::undo();
    if (shown_)
        shown_();
}

void KeyboardWriteGroup::redo()
{
    // The children skip their first redo themselves; the writes are already shown.
    QUndoCommand::redo();
    if (written_) {
        written_ = false;
        return;
    }
    if (shown_)
        shown_();
}
