// Writes arbitrary layout files to an emulated keyboard with every kind of content.
// A file either restores or ends in an error; in both cases the keyboard object's maps
// must still equal what the keyboard holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/app/errors.h"
#include "core/hid/hid_connection.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

namespace {

struct Rig {
    EmulatorBackend backend;
    EmulatedKeyboard* emu = nullptr;
    std::shared_ptr<HidConnection> connection;
    std::unique_ptr<Keyboard> keyboard;

    Rig()
    {
        QmkSettings::initialize(QString(KELO_REPO_DIR) + "/resources/qmk_settings.json");
        set_hid_backend(&backend);
        set_hid_sleep([](int) {});
        nlohmann::json keymap = nlohmann::json::array();
        for (int r = 0; r < 2; ++r)
            keymap.push_back({QString("%1,0").arg(r).toStdString(),
                              QString("%1,1").arg(r).toStdString(),
                              QString("%1,2").arg(r).toStdString()});
        keymap.push_back({"0,0\n\n\n\n\n\n\n\n\ne", "0,1\n\n\n\n\n\n\n\n\ne"});
        EmulatedKeyboardConfig c;
        c.definition = {{"matrix", {{"rows", 2}, {"cols", 3}}},
                        {"layouts", {{"labels", {"Option"}}, {"keymap", keymap}}}};
        c.layers = 3;
        c.macro_count = 4;
        c.macro_buffer_size = 64;
        c.tap_dance_count = c.combo_count = c.key_override_count = 2;
        c.qmk_settings = {{7, 2, 200}, {8, 1, 0}, {12, 2, 0}};
        c.unlock_keys = {{0, 0}};
        c.unlock_counter = 1;
        emu = backend.add_keyboard(c);
        for (const HidDeviceInfo& d : backend.enumerate())
            if (d.usage_page == 0xFF60)
                connection = std::make_shared<HidConnection>(backend.open_path(d.path));
        keyboard = std::make_unique<Keyboard>(connection, hid_send);
        keyboard->reload();
        Unlocker::set_implementation([this](BaseProtocol& kb) {
            if (kb.get_unlock_status() == 1)
                return;
            kb.unlock_start();
            emu->hold_unlock_keys();
            while (kb.unlock_poll().at(0) != 1) {}
            emu->release_all();
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    Keyboard& kb = *rig.keyboard;
    try {
        kb.restore_layout(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    } catch (const Error&) {}
    for (const auto& [addr, code] : kb.layout)
        if (rig.emu->keycode(std::get<0>(addr), std::get<1>(addr), std::get<2>(addr)) != code)
            abort();
    for (const auto& [addr, code] : kb.encoder_layout)
        if (rig.emu->encoder_keycode(std::get<0>(addr), std::get<1>(addr), std::get<2>(addr)) !=
            code)
            abort();
    if (kb.layout_options != qint64(rig.emu->layout_options()))
        abort();
    if (!rig.emu->macro_buffer().startsWith(kb.macro))
        abort();
    return 0;
}
