#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "gui/editor/basic_editor.h"
#include "gui/editor/keymap_writes.h"
#include "gui/widgets/keycode_display.h"

class Keyboard;
class KeyboardWidget;
class KeyboardArea;
class KeyItem;
class LayoutEditor;
class QAction;
class QHBoxLayout;
class QMenu;
class QKeyEvent;
class QPushButton;
class QUndoStack;
class QVBoxLayout;
class TabbedKeycodes;

// A widget that reports mouse presses on its empty area.
class ClickableWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The keymap tab: pick a layer, click a key (or an encoder direction), then a keycode;
// the keycode is written at once and the selection moves on to the next key.
class KeymapEditor : public BasicEditor, public KeymapOverrideClient {
    Q_OBJECT
public:
    // Zoom steps of the "+" and "-" buttons.
    static constexpr double ZOOM_STEP = 0.1;
    // Rows of picker keys that stay visible below the keyboard, however small the tab.
    static constexpr int PICKER_ROWS = 3;

    explicit KeymapEditor(LayoutEditor* layout_editor, QWidget* parent = nullptr);
    ~KeymapEditor() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    void on_container_clicked() override;
    // The keyboard language changed.
    void on_keymap_override() override;

    QByteArray save_layout();
    // Asks first when the file was saved from another keyboard.
    void restore_layout(const QByteArray& data);

    // Assigns a keycode to the selected key (or its inner part), then selects the next key.
    void set_key(int keycode);
    void switch_layer(int layer);
    void refresh_layer_display();
    // Changes the keyboard widget's zoom by delta (see KeyboardArea::adjust_zoom).
    void adjust_zoom(double delta);
    // Back to drawing the keyboard as large as the tab allows ("适应窗口").
    void fit_zoom();
    bool zoom_follows_size() const;

    // The keycode a shown item stands for on the current layer; -1 when unknown.
    int item_keycode(const KeyItem* item) const;
    // What a screen reader says for a key: where it is, the layer, its keycode.
    QString describe_key(const KeyItem* item) const;

    // Key operations, each one undo step. Copy puts the keycode (of the inner part when
    // that is selected) on the clipboard by name; paste writes the clipboard's keycode.
    void copy_key(KeyItem* item);
    void paste_key(KeyItem* item);
    void swap_keys(KeyItem* first, KeyItem* second);
    void swap_encoder_directions(KeyItem* encoder);
    // The menu of a key (copy, paste, swap with the selected key, ...), not yet shown.
    QMenu* key_menu(KeyItem* item);

    // Layer operations, asked about first: they overwrite whole layers.
    void copy_layer(int from, int to);
    void swap_layers(int first, int second);
    void fill_layer(int layer, int code);
    // The menu of a layer button, not yet shown.
    QMenu* layer_menu(int layer);

    LayoutEditor* layout_editor;
    Keyboard* keyboard = nullptr;
    // Where the window keeps the undoable writes of the open keyboard; none: not kept.
    QUndoStack* undo_stack = nullptr;
    int current_layer = 0;
    KeyboardWidget* container;
    // Holds the keyboard; scrolls it only when the user zoomed it past the room there is.
    KeyboardArea* keyboard_area;
    TabbedKeycodes* tabbed_keycodes;
    // The layer buttons, then "+" and "-".
    QList<QPushButton*> layer_buttons;
    // "按键分配": assign keys by pressing them on the computer's keyboard.
    QPushButton* btn_assign_by_press;
    // "适应窗口": checked while the keyboard follows the tab's size.
    QPushButton* btn_zoom_fit;
    // Ctrl+C and Ctrl+V on the keyboard: the selected key.
    QAction* copy_action;
    QAction* paste_action;

private:
    void rebuild_layers();
    QPushButton* make_layer_button(int layer);
    void on_key_clicked();
    void on_key_deselected();
    void on_any_keycode();
    void on_layout_changed();
    void on_empty_space_clicked();
    // The code to store for item: the whole keycode, or with the inner part selected the
    // item's outer part around a basic keycode; -1 when the keycode does not fit.
    int keycode_for(KeyItem* item, int keycode) const;
    // Writes keycode to item on the current layer (through keycode_for); false when it
    // does not fit there.
    bool write_item(KeyItem* item, int keycode);
    std::optional<KeymapSlot> slot_of(const KeyItem* item) const;
    KeymapWriteTarget write_target();
    // Asks (with the number of keys that change) and writes a layer operation.
    void run_layer_operation(const QString& question, const QString& step,
                             const QList<PlannedKeyWrite>& changes);
    // Makes a write undoable once it went through (before != after).
    void push_write(const QString& text, std::function<void(Keyboard&, qint64)> write,
                    qint64 before, qint64 after);
    // The kept keyboard object, or null once its device dropped it (a reopen that
    // failed replaces it): an invalid rebuild keeps the last keyboard for display.
    Keyboard* live_keyboard() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Assigns the keycode of a physical key press to the selected key; false when the
    // press is not for this tab (a text field has the focus, the tab is hidden, ...).
    bool assign_pressed_key(const QKeyEvent& event);
    // Moves a dialog next to the key it edits instead of over it.
    void place_beside_key(QWidget* dialog, const KeyItem* item) const;
    void show_key_menu(KeyItem* item, const QPoint& global_pos);

    std::shared_ptr<KeloDevice> keyboard_device;
    ClickableWidget* page;
    QHBoxLayout* layout_layers;
    QVBoxLayout* layout_size;
    int layer_count_shown = 0;
    // Every layer button made so far (the first layer_count_shown are shown), and the
    // zoom buttons, made with the first keyboard.
    QList<QPushButton*> layer_pool_;
    QList<QPushButton*> zoom_buttons_;
};
