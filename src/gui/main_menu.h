#pragma once

#include <QObject>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QUndoStack;

// The window's menus and their actions. An action only says what the user asked for;
// the window does it.
class MainMenu : public QObject {
    Q_OBJECT
public:
    // Fills bar. Undo and redo act on undo_stack; the stored keyboard language and
    // theme are checked in their menus.
    MainMenu(QMenuBar* bar, QUndoStack* undo_stack, const QString& stored_keymap,
             const QString& theme, QObject* parent);

    // The keyboard language the stored choice names, -1 when it names none (the first
    // entry is checked then, and the label policy is already the first language's).
    int stored_keymap_index() const { return stored_keymap_index_; }

    // The entries that belong to an open keyboard: the security menu and "About <title>".
    void show_keyboard_entries(const QString& keyboard_title);
    void hide_keyboard_entries();

    QMenu* security_menu = nullptr;
    QAction* about_keyboard_act = nullptr;
    QAction* layout_load_act = nullptr;
    QAction* layout_save_act = nullptr;
    QAction* keymap_export_act = nullptr;
    QActionGroup* keymap_group = nullptr;
    QActionGroup* theme_group = nullptr;

signals:
    void layout_load_requested();
    void layout_save_requested();
    void keymap_export_requested();
    void exit_requested();
    void find_keycode_requested();
    void unlock_requested();
    void lock_requested();
    void reboot_to_bootloader_requested();
    void keyboard_language_chosen(int index);
    void theme_chosen(const QString& name);
    void about_keyboard_requested();
    void about_program_requested();

private:
    void init_keymap_menu(QMenu* menu, const QString& stored);
    void init_theme_menu(QMenu* menu, const QString& current);

    int stored_keymap_index_ = -1;
};
