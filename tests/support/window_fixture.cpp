/*
 * Puts a main-window test's hooks in place and, in the destructor, takes them back in reverse
 * order: HID sleep, dialog test mode, the optional error-box recorder and the HID backend.
 */
#include "tests/support/window_fixture.h"

#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"

WindowFixture::WindowFixture(QStringList* error_boxes)
{
    previous_sleep_ = set_hid_sleep([](int) {});
    Dialogs::set_test_mode(true);
    Dialogs::clear();
    if (error_boxes) {
        records_boxes_ = true;
        previous_box_ =
            UncaughtHook::set_box_function([error_boxes](const QString& t) { *error_boxes << t; });
    }
    set_hid_backend(&bus);
}

WindowFixture::~WindowFixture()
{
    set_hid_backend(nullptr);
    // previous_box_ holds a value only when a recorder was installed.
    if (records_boxes_)
        UncaughtHook::set_box_function(previous_box_);
    Dialogs::set_test_mode(false);
    set_hid_sleep(previous_sleep_);
}

std::unique_ptr<MainWindow> WindowFixture::make_window()
{
    return std::make_unique<MainWindow>(nullptr, nullptr, false);
}
