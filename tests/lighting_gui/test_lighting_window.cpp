// Both lighting tabs inside the real main window, and what happens to them when their
// keyboard goes away while the user is on them.
#include <QtTest>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>

#include "core/hid/hid_connection.h"
#include "gui/editor/editor_container.h"
#include "gui/editor/indicator_configurator.h"
#include "gui/editor/rgb_configurator.h"
#include "gui/error_messages.h"
#include "gui/kelo_application.h"
#include "gui/main_window.h"
#include "gui/uncaught_hook.h"
#include "tests/lighting_gui/lighting_fixture.h"
#include "tests/support/test_main.h"

// Each test builds its own emulator backend and a real MainWindow instead of LightingFixture. Once
// the window's scope has closed, it puts back the global HID backend, the sleep hook and the
// dialog test mode.
class TestLightingWindow : public QObject {
    Q_OBJECT

private slots:
    void survives_the_keyboard_going_away_data();
    void survives_the_keyboard_going_away();
    void effect_names_whole_and_slider_values_shown_data();
    void effect_names_whole_and_slider_values_shown();
    void pages_scroll_in_a_small_window();
};

void TestLightingWindow::survives_the_keyboard_going_away_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::newRow("unplugged") << false;
    QTest::newRow("rebooted into the bootloader") << true;
}

void TestLightingWindow::survives_the_keyboard_going_away()
{
    QFETCH(bool, reboot);
    QStringList boxes;
    // Error boxes are collected instead of failing the test, because exactly one is expected.
    UncaughtHook::set_box_function([&](const QString& t) { boxes << t; });
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    Dialogs::set_test_mode(true);
    Dialogs::clear();
    EmulatorBackend backend;
    // KeloRGB with advanced control, underglow, indicators and a logo light, so both lighting tabs
    // exist.
    EmulatedKeyboardConfig config = lighting_config({"kelorgb", "advanced", true, true, true});
    config.start_unlocked = true;
    EmulatedKeyboard* emulated = backend.add_keyboard(config);
    set_hid_backend(&backend);
    {
        MainWindow window(nullptr, nullptr, false);
        QStringList titles;
        for (int i = 0; i < window.tabs->count(); ++i)
            titles << window.tabs->tabText(i);
        // Tabs are found by title; the indicator tab must directly follow the lighting tab, and
        // the lighting tab must not be the first tab.
        const int lighting = titles.indexOf("灯光控制");
        QVERIFY(lighting > 0);
        QCOMPARE(titles.value(lighting + 1), QString("指示灯"));
        auto* rgb = qobject_cast<EditorContainer*>(window.tabs->widget(lighting));
        auto* ind = qobject_cast<EditorContainer*>(window.tabs->widget(lighting + 1));
        QVERIFY(rgb && ind);
        // The lighting controls are made with their page; neither was shown yet.
        rgb->ensure_built();
        ind->ensure_built();
        // The checks below call the editors themselves.
        auto* rgb_editor = qobject_cast<RGBConfigurator*>(rgb->editor);
        auto* ind_editor = qobject_cast<IndicatorConfigurator*>(ind->editor);
        QVERIFY(rgb_editor && ind_editor);
        QComboBox* led = ind->findChild<QComboBox*>("caps_lock_led");
        QSlider* brightness = rgb->findChild<QSlider*>("kelorgb_brightness");
        QVERIFY(led && brightness);
        window.tabs->setCurrentIndex(lighting + 1);

        if (reboot) {
            // The keyboard reboots on its own (a key combination, say).
            std::unique_ptr<HidHandle> other;
            // The last raw HID interface of the keyboard in the enumeration is opened apart from
            // the window's connection, and only the first byte of req({0x0B}) is sent through it.
            for (const HidDeviceInfo& d : backend.enumerate())
                if (d.usage_page == RAWHID_USAGE_PAGE && d.usage == RAWHID_USAGE)
                    other = backend.open_path(d.path);
            QVERIFY(other);
            try {
                hid_send(other.get(), req({0x0B}).left(1), 1);
            } catch (const std::exception&) {
                // No answer from a keyboard that is gone.
            }
        } else {
            backend.unplug(emulated);
        }
        // Either way, the emulator reports the keyboard gone before the user acts.
        QVERIFY(!backend.is_plugged(emulated));

        // The user still on the indicator tab picks an LED: one error, no crash.
        // Through the event system, as a key press, so the error takes the program's
        // own path to the error box.
        QCOMPARE(led->currentText(), QString("轴灯"));
        // Key_Down moves the combo from 轴灯 to the next entry, 底灯, and the editor then sends to a
        // keyboard that is no longer there.
        QTest::keyClick(led, Qt::Key_Down);
        QCOMPARE(led->currentText(), QString("底灯"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0], user_message(DEVICE_GONE_MESSAGE));

        // A slider step still waiting when the window notices the loss is dropped with
        // its keyboard.
        brightness->setValue(5);
        // The brightness step is still queued when the refresh runs; settling afterwards must not
        // raise a second box.
        window.on_click_refresh();
        LightingFixture<RGBConfigurator>::settle();
        QCOMPARE(boxes.size(), 1);
        // After the refresh, neither lighting tab is left in the window.
        for (int i = 0; i < window.tabs->count(); ++i) {
            QVERIFY(window.tabs->tabText(i) != "灯光控制");
            QVERIFY(window.tabs->tabText(i) != "指示灯");
        }
        // Refreshes and saves without a keyboard do nothing.
        backend.clear_log();
        // The editors are called directly after their tabs are gone: neither logs a request nor
        // raises another box.
        rgb_editor->update_from_keyboard();
        ind_editor->on_save();
        QVERIFY(backend.log().isEmpty());
        QCOMPARE(boxes.size(), 1);
    }
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
    Dialogs::set_test_mode(false);
}

void TestLightingWindow::effect_names_whole_and_slider_values_shown_data()
{
    QTest::addColumn<QByteArray>("lighting");
    QTest::newRow("KeloRGB, underglow engine, indicators") << QByteArray("kelorgb");
    // The rows differ only in the definition's lighting kind; both keep advanced control,
    // underglow, indicators and a logo light.
    QTest::newRow("QMK rgblight and backlight") << QByteArray("qmk_backlight_rgblight");
}

void TestLightingWindow::effect_names_whole_and_slider_values_shown()
{
    QFETCH(QByteArray, lighting);
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    Dialogs::set_test_mode(true);
    EmulatorBackend backend;
    EmulatedKeyboardConfig config =
        lighting_config({lighting.constData(), "advanced", true, true, true});
    config.start_unlocked = true;
    backend.add_keyboard(config);
    set_hid_backend(&backend);
    {
        MainWindow window(nullptr, nullptr, false);
        window.resize(1024, 768);
        window.show();
        // Waiting for exposure gives the widgets their real sizes, which the width checks below
        // rely on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int combos = 0;
        int sliders = 0;
        for (int i = 0; i < window.tabs->count(); ++i) {
            const QString title = window.tabs->tabText(i);
            if (title != "灯光控制" && title != "指示灯")
                continue;
            // As the user gets there: the page and its controls are made on the way.
            window.tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QWidget* page = window.tabs->currentWidget();
            for (QComboBox* combo : page->findChildren<QComboBox*>()) {
                if (!combo->isVisible())
                    continue;
                ++combos;
                // The edit-field rectangle comes from the combo's own style with a framed option,
                // so each item's text is measured against the space a closed combo shows it in.
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.frame = true;
                const QRect field = combo->style()->subControlRect(
                    QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
                // Every item must fit, not only the current one; a failure names the combo and the
                // entry that did not fit.
                for (int k = 0; k < combo->count(); ++k) {
                    const QString name = combo->itemText(k);
                    QVERIFY2(combo->fontMetrics().horizontalAdvance(name) <= field.width(),
                             qPrintable(combo->objectName() + ": " + name));
                }
            }
            for (QSlider* slider : page->findChildren<QSlider*>()) {
                if (!slider->isVisible())
                    continue;
                ++sliders;
                // Each visible slider must be at least 256 pixels wide and have a visible label
                // named after it with _value, for example kelorgb_brightness_value, showing
                // exactly its value.
                QVERIFY2(slider->width() >= 256, qPrintable(slider->objectName()));
                auto* value = page->findChild<QLabel*>(slider->objectName() + "_value");
                QVERIFY2(value && value->isVisible(), qPrintable(slider->objectName()));
                QCOMPARE(value->text(), QString::number(slider->value()));
            }
        }
        // Both counts must be nonzero, so a row whose pages showed no controls fails instead of
        // passing with nothing checked.
        QVERIFY(combos > 0);
        QVERIFY(sliders > 0);
    }
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
    Dialogs::set_test_mode(false);
}

void TestLightingWindow::pages_scroll_in_a_small_window()
{
    // Both lighting pages can be smaller than their controls: in a small window they
    // scroll, instead of making the window taller than the screen (the indicator page
    // needs some 650 pixels on a desktop), and the save button stays in the window.
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    Dialogs::set_test_mode(true);
    EmulatorBackend backend;
    EmulatedKeyboardConfig config = lighting_config({"kelorgb", "advanced", true, true, true});
    config.start_unlocked = true;
    backend.add_keyboard(config);
    set_hid_backend(&backend);
    {
        MainWindow window(nullptr, nullptr, false);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int pages = 0;
        for (int i = 0; i < window.tabs->count(); ++i) {
            // Pages are recognised by their editor's type, not their title; a tab that is no
            // EditorContainer, or whose editor is neither configurator, is skipped.
            auto* page = qobject_cast<EditorContainer*>(window.tabs->widget(i));
            QGridLayout* grid = nullptr;
            if (auto* rgb = qobject_cast<RGBConfigurator*>(page ? page->editor : nullptr))
                grid = rgb->container;
            else if (auto* ind =
                         qobject_cast<IndicatorConfigurator*>(page ? page->editor : nullptr))
                grid = ind->container;
            if (!grid)
                continue;
            ++pages;
            window.tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            // The grid's own widget reports what the controls need; the page must ask for less,
            // which it can only do if it scrolls.
            const int controls = grid->parentWidget()->minimumSizeHint().height();
            QVERIFY2(page->minimumSizeHint().height() < controls,
                     qPrintable(QString("page %1 px for controls of %2 px")
                                    .arg(page->minimumSizeHint().height())
                                    .arg(controls)));
            // Making the page current must not have grown the window beyond 800 by 600.
            QCOMPARE(window.size(), QSize(800, 600));
            auto* save = page->findChild<QPushButton*>("save");
            QVERIFY(save && save->isVisible());
            // The save button's whole rectangle, mapped into window coordinates from its top-left
            // corner, must lie inside the window.
            QVERIFY(window.rect().contains(QRect(save->mapTo(&window, QPoint()), save->size())));
        }
        // Exactly two lighting pages were found and checked.
        QCOMPARE(pages, 2);
    }
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
    Dialogs::set_test_mode(false);
}

KELO_GUI_TEST_MAIN(TestLightingWindow)

#include "test_lighting_window.moc"
