#pragma once

// The main() of a test that drives widgets. Plain tests use QTEST_MAIN.

#include <QObject>

#include <functional>
#include <memory>

namespace kelo_test {

struct GuiTestOptions {
    // Errors that escape a slot reach the program's error hook, as in the program.
    bool error_hook = true;
    // Every unlock request passes at once, for tests that do not exercise unlocking.
    bool unlocked = false;
};
constexpr GuiTestOptions UNLOCKED{true, true};
// For the error hook's own test, which installs its hooks itself.
constexpr GuiTestOptions NO_ERROR_HOOK{false, false};

// Runs the test object made by make_test inside the program's own application object
// (errors escaping an event handler are caught there), with settings and data in Qt's
// test folders under the program's organisation name.
int run_gui_test(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& make_test,
                 GuiTestOptions options = {});

}  // namespace kelo_test

#define KELO_GUI_TEST_MAIN_WITH(TestClass, options)                               \
    int main(int argc, char** argv)                                               \
    {                                                                             \
        return kelo_test::run_gui_test(                                           \
            argc, argv, [] { return std::make_unique<TestClass>(); }, (options)); \
    }

#define KELO_GUI_TEST_MAIN(TestClass) \
    KELO_GUI_TEST_MAIN_WITH(TestClass, kelo_test::GuiTestOptions{})
