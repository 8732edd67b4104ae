/*
 * Builds the menu bar's File, Edit, keyboard language, security, theme and "more" menus. Each
 * action only emits a signal of MainMenu, which the window connects to its handlers. The keyboard
 * language and theme entries are checkable actions in exclusive groups. Each entry's data holds
 * the untranslated name, and the stored choice starts checked. The security menu and the
 * about-keyboard entry stay hidden until show_keyboard_entries() is given an open keyboard's
 * title, and hide_keyboard_entries() reverses that.
 */
#include "gui/main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QUndoStack>

#include "core/keycodes/keymaps.h"
#include "gui/tr_ctx.h"
#include "gui/widgets/themes.h"

MainMenu::MainMenu(QMenuBar* bar, QUndoStack* undo_stack, const QString& stored_keymap,
                   const QString& theme, QObject* parent)
    : QObject(parent)
{
    QMenu* file_menu = bar->addMenu(tr_ctx("Menu", "文件"));
    layout_load_act = new QAction(tr_ctx("MenuFile", "加载保存的布局"), this);
    layout_load_act->setShortcut(QKeySequence("Ctrl+O"));
    connect(layout_load_act, &QAction::triggered, this, &MainMenu::layout_load_requested);
    layout_save_act = new QAction(tr_ctx("MenuFile", "保存当前布局"), this);
    layout_save_act->setShortcut(QKeySequence("Ctrl+S"));
    connect(layout_save_act, &QAction::triggered, this, &MainMenu::layout_save_requested);
    keymap_export_act = new QAction(tr_ctx("MenuFile", "导出键位图"), this);
    connect(keymap_export_act, &QAction::triggered, this, &MainMenu::keymap_export_requested);
    auto* exit_act = new QAction(tr_ctx("MenuFile", "退出"), this);
    exit_act->setShortcut(QKeySequence("Ctrl+Q"));
    connect(exit_act, &QAction::triggered, this, &MainMenu::exit_requested);
    file_menu->addAction(layout_load_act);
    file_menu->addAction(layout_save_act);
    file_menu->addAction(keymap_export_act);
    file_menu->addSeparator();
    file_menu->addAction(exit_act);

    // Keymap, encoder and layout-option writes of the open keyboard, undone by writing
    // the earlier value back.
    QMenu* edit_menu = bar->addMenu(tr_ctx("Menu", "编辑"));
    // createUndoAction() returns an action owned by this object that is enabled only while the
    // stack holds a step to undo, and whose text is the given prefix followed by the step's text.
    // createRedoAction() below works the same way for redo.
    QAction* undo_act = undo_stack->createUndoAction(this, tr_ctx("MenuEdit", "撤销"));
    undo_act->setShortcut(QKeySequence("Ctrl+Z"));
    QAction* redo_act = undo_stack->createRedoAction(this, tr_ctx("MenuEdit", "重做"));
    // Redo answers to two shortcuts.
    redo_act->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    edit_menu->addAction(undo_act);
    edit_menu->addAction(redo_act);
    edit_menu->addSeparator();
    QAction* find_act = new QAction(tr_ctx("MenuEdit", "查找键码"), this);
    find_act->setObjectName("find_keycode_act");
    // QKeySequence::Find uses the platform's standard find shortcut.
    find_act->setShortcut(QKeySequence::Find);
    connect(find_act, &QAction::triggered, this, &MainMenu::find_keycode_requested);
    edit_menu->addAction(find_act);

    QMenu* keyboard_layout_menu = bar->addMenu(tr_ctx("Menu", "键盘布局"));
    // Sets stored_keymap_index_, which callers read once construction is done.
    init_keymap_menu(keyboard_layout_menu, stored_keymap);

    security_menu = bar->addMenu(tr_ctx("Menu", "安全"));
    auto* unlock_act = new QAction(tr_ctx("MenuSecurity", "解锁"), this);
    unlock_act->setShortcut(QKeySequence("Ctrl+U"));
    connect(unlock_act, &QAction::triggered, this, &MainMenu::unlock_requested);
    auto* lock_act = new QAction(tr_ctx("MenuSecurity", "锁定"), this);
    lock_act->setShortcut(QKeySequence("Ctrl+L"));
    connect(lock_act, &QAction::triggered, this, &MainMenu::lock_requested);
    auto* reset_act = new QAction(tr_ctx("MenuSecurity", "重启至引导加载程序"), this);
    reset_act->setShortcut(QKeySequence("Ctrl+B"));
    connect(reset_act, &QAction::triggered, this, &MainMenu::reboot_to_bootloader_requested);
    security_menu->addAction(unlock_act);
    security_menu->addAction(lock_act);
    security_menu->addSeparator();
    security_menu->addAction(reset_act);
    // Hiding the menu's action removes the whole menu title from the bar.
    security_menu->menuAction()->setVisible(false);

    QMenu* theme_menu = bar->addMenu(tr_ctx("Menu", "主题"));
    init_theme_menu(theme_menu, theme);

    QMenu* about_menu = bar->addMenu(tr_ctx("Menu", "更多"));
    // It has no text until show_keyboard_entries() puts the keyboard's title in.
    about_keyboard_act = new QAction("", this);
    about_keyboard_act->setVisible(false);
    connect(about_keyboard_act, &QAction::triggered, this, &MainMenu::about_keyboard_requested);
    auto* about_act = new QAction(tr_ctx("MenuAbout", "更多惊喜..."), this);
    connect(about_act, &QAction::triggered, this, &MainMenu::about_program_requested);
    about_menu->addAction(about_keyboard_act);
    about_menu->addAction(about_act);
}

void MainMenu::init_keymap_menu(QMenu* menu, const QString& stored)
{
    keymap_group = new QActionGroup(this);
    keymap_group->setExclusive(true);
    for (std::size_t i = 0; i < KEYMAPS.size(); ++i) {
        const KeyboardLanguage& language = KEYMAPS[i];
        QAction* act = new QAction(language.translated_menu_name(), keymap_group);
        act->setCheckable(true);
        // The data holds the untranslated name, which the stored setting is compared against,
        // while the text is translated.
        act->setData(language.menu_name);
        int index = int(i);
        // Each action captures its own position in KEYMAPS by value and emits that position when
        // triggered.
        connect(act, &QAction::triggered, this,
                [this, index] { emit keyboard_language_chosen(index); });
        // If two entries share the stored name, the later one ends up checked and recorded.
        if (language.menu_name == stored) {
            act->setChecked(true);
            stored_keymap_index_ = index;
        }
        menu->addAction(act);
    }
    // With no match, the index stays -1 and the first entry is checked only for display, since
    // setChecked() does not emit triggered.
    if (stored_keymap_index_ < 0 && !keymap_group->actions().isEmpty())
        keymap_group->actions().first()->setChecked(true);
}

void MainMenu::init_theme_menu(QMenu* menu, const QString& current)
{
    theme_group = new QActionGroup(this);
    theme_group->setExclusive(true);
    // "System" always comes first, followed by the names from Theme::themes() in their order.
    QStringList names = {"System"};
    for (const auto& theme : Theme::themes())
        names << theme.first;
    bool checked = false;
    for (const QString& name : names) {
        // Only the label is translated. The data and the emitted signal carry the raw name, so the
        // stored setting stays untranslated.
        QAction* act = new QAction(tr_ctx("MenuTheme", name.toUtf8().constData()), theme_group);
        act->setCheckable(true);
        act->setData(name);
        if (name == current) {
            act->setChecked(true);
            checked = true;
        }
        connect(act, &QAction::triggered, this, [this, name] { emit theme_chosen(name); });
        menu->addAction(act);
    }
    // When the current name matches no entry, "System" is shown as checked.
    if (!checked && !theme_group->actions().isEmpty())
        theme_group->actions().first()->setChecked(true);
}

void MainMenu::show_keyboard_entries(const QString& keyboard_title)
{
    security_menu->menuAction()->setVisible(true);
    // The keyboard's title is placed into the entry's text.
    about_keyboard_act->setText(QString("关于%1...").arg(keyboard_title));
    about_keyboard_act->setVisible(true);
}

void MainMenu::hide_keyboard_entries()
{
    // The entry's text is left as it is, only hidden, and the next show_keyboard_entries() call
    // replaces it.
    security_menu->menuAction()->setVisible(false);
    about_keyboard_act->setVisible(false);
}
