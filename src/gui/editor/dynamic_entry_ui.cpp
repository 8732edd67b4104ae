#include "gui/editor/dynamic_entry_ui.h"

#include <QGridLayout>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

#include "core/commands/constants.h"
#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"

Keyboard* dynamic_entry_keyboard(const std::shared_ptr<KeloDevice>& device)
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    if (!kb || !kb->keyboard || kb->keyboard->kelo_protocol < KELO_PROTOCOL_DYNAMIC)
        return nullptr;
    return kb->keyboard.get();
}

int dynamic_entry_pages(int count)
{
    return std::clamp(count, 0, DYNAMIC_ENTRY_PAGES);
}

SignalsBlocked::SignalsBlocked(std::initializer_list<QObject*> objects)
{
    blockers_.reserve(objects.size());
    for (QObject* o : objects)
        blockers_.emplace_back(o);
}

QWidget* fitted_grid_widget(QGridLayout* grid)
{
    auto* w = new QWidget();
    w->setLayout(grid);
    w->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return w;
}

int dynamic_write_status(Keyboard& keyboard, int set_code, int idx,
                         const std::function<void()>& write)
{
    // The set operations do not look at the reply; the transport is watched for the
    // duration of the call so the tab can tell a refused entry from a stored one.
    const QByteArray head =
        BaseProtocol::request({CMD_VIA_KELO_PREFIX, CMD_KELO_DYNAMIC_ENTRY_OP, set_code, idx});
    int status = 0;
    const UsbSend plain = keyboard.usb_send;
    keyboard.usb_send = [&status, &head, plain](HidHandle* dev, const QByteArray& msg,
                                                int retries) {
        QByteArray reply = plain(dev, msg, retries);
        if (msg.startsWith(head))
            status = reply.isEmpty() ? 0 : quint8(reply.at(0));
        return reply;
    };
    struct Restore {
        Keyboard& keyboard;
        const UsbSend& plain;
        ~Restore() { keyboard.usb_send = plain; }
    } restore{keyboard, plain};
    write();
    return status;
}
