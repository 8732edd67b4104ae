/*
 * The keymap tab: it builds the layer row, the zoom buttons, the keyboard widget and the keycode
 * picker, then turns clicks and picks into keymap writes. A key clicked on the keyboard becomes
 * container->active_key. A keycode from the picker, the any-keycode dialog or a physical key press
 * reaches set_key, which writes through write_item and write_keymap as one undo step and moves the
 * selection to the next key. The kept keyboard, keyboard_device and current_layer are shared by
 * every method, and live_keyboard guards each read and write. rebuild has to run before any edit,
 * because until then keyboard is null and nothing is written.
 */
#include "gui/editor/keymap_editor.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/app/errors.h"
#include "core/device/kelo_device.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/keyboard.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/keyboard_write_command.h"
#include "gui/editor/layout_editor.h"
#include "gui/widgets/any_keycode_dialog.h"
#include "gui/widgets/keyboard_accessible.h"
#include "gui/widgets/keyboard_area.h"
#include "gui/widgets/keyboard_widget.h"
#include "gui/widgets/pressed_keycode.h"
#include "gui/widgets/square_button.h"
#include "gui/widgets/tabbed_keycodes.h"

namespace {

// Uses the same "KeymapEditor" context as the other translated strings of this class, so they all
// share one catalogue context.
QString tr_keymap(const char* text)
{
    return QCoreApplication::translate("KeymapEditor", text);
}

}  // namespace

// The base handler runs first, then clicked is emitted. A child that accepts the press consumes
// it, so this fires only for the empty area or for children that leave the press to their parent.
void ClickableWidget::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}

// The layer and zoom buttons are not made here; rebuild_layers adds them to layout_layers and
// layout_size once a keyboard is known.
KeymapEditor::KeymapEditor(LayoutEditor* layout_editor, QWidget* parent)
    : BasicEditor(parent), layout_editor(layout_editor)
{
    layout_layers = new QHBoxLayout();
    layout_size = new QVBoxLayout();
    auto* layer_label = new QLabel(QCoreApplication::translate("KeymapEditor", "层"));

    auto* layout_labels_container = new QHBoxLayout();
    layout_labels_container->addWidget(layer_label);
    layout_labels_container->addLayout(layout_layers);
    layout_labels_container->addSpacing(12);
    // While on, a key pressed on the computer's keyboard is assigned to the selected key.
    btn_assign_by_press = new QPushButton(QCoreApplication::translate("KeymapEditor", "按键分配"));
    btn_assign_by_press->setObjectName("assign_by_press");
    btn_assign_by_press->setCheckable(true);
    btn_assign_by_press->setFocusPolicy(Qt::NoFocus);
    // The filter is installed on the whole application, so while the button is on, key presses
    // from any window pass through eventFilter; switching it off removes the filter again.
    connect(btn_assign_by_press, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    });
    layout_labels_container->addWidget(btn_assign_by_press);
    layout_labels_container->addStretch();
    // After "+" or "-" the zoom is the user's; this gives the fitted size back.
    btn_zoom_fit = new QPushButton(tr_keymap("适应窗口"));
    btn_zoom_fit->setObjectName("zoom_fit");
    btn_zoom_fit->setToolTip(tr_keymap("键盘随窗口大小缩放"));
    btn_zoom_fit->setCheckable(true);
    btn_zoom_fit->setChecked(true);
    btn_zoom_fit->setFocusPolicy(Qt::NoFocus);
    // Connected to clicked, not toggled: clicking the checked button would uncheck it, and
    // fit_zoom sets it checked again, so a click always means "fit now".
    connect(btn_zoom_fit, &QPushButton::clicked, this, &KeymapEditor::fit_zoom);
    layout_labels_container->addWidget(btn_zoom_fit);
    layout_labels_container->addLayout(layout_size);

    install_keyboard_accessibility();
    // The keyboard widget draws the layout variant chosen in the layout editor.
    container = new KeyboardWidget(layout_editor->layout_choice());
    container->setObjectName("keymap_keyboard");
    // Tab reaches the keyboard; arrows, Enter and the menu key work on it.
    container->setFocusPolicy(Qt::StrongFocus);
    container->key_menus = true;
    container->describe_key = [this](const KeyItem* item) { return describe_key(item); };
    connect(container, &KeyboardWidget::clicked, this, &KeymapEditor::on_key_clicked);
    connect(container, &KeyboardWidget::deselected, this, &KeymapEditor::on_key_deselected);
    connect(container, &KeyboardWidget::anykey, this, &KeymapEditor::on_any_keycode);
    connect(container, &KeyboardWidget::key_menu_requested, this, &KeymapEditor::show_key_menu);
    // After a drag swap the selection moves to the drop target, where the dragged keycode now
    // lives.
    connect(container, &KeyboardWidget::swap_requested, this, [this](KeyItem* from, KeyItem* to) {
        swap_keys(from, to);
        container->select(to);
    });
    copy_action = new QAction(tr_keymap("复制"), container);
    copy_action->setShortcut(QKeySequence::Copy);
    // With WidgetShortcut, Ctrl+C and Ctrl+V act only while the keyboard widget has the focus, so
    // the picker's search field keeps its own copy and paste.
    copy_action->setShortcutContext(Qt::WidgetShortcut);
    connect(copy_action, &QAction::triggered, this, [this] { copy_key(container->active_key); });
    paste_action = new QAction(tr_keymap("粘贴"), container);
    paste_action->setShortcut(QKeySequence::Paste);
    paste_action->setShortcutContext(Qt::WidgetShortcut);
    connect(paste_action, &QAction::triggered, this, [this] { paste_key(container->active_key); });
    container->addAction(copy_action);
    container->addAction(paste_action);

    auto* holder = new ClickableWidget();
    holder->setObjectName("keymap_keyboard_holder");
    auto* holder_layout = new QHBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    holder_layout->addWidget(container, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Presses on the holder's empty area around the keyboard clear the selection, the same as
    // presses on the page.
    connect(holder, &ClickableWidget::clicked, this, &KeymapEditor::on_empty_space_clicked);

    keyboard_area = new KeyboardArea(container, holder);
    keyboard_area->setObjectName("keymap_keyboard_area");
    keyboard_area->setStyleSheet(
        "#keymap_keyboard_area, #keymap_keyboard_holder { background-color: transparent; }");

    auto* vbox = new QVBoxLayout();
    vbox->addLayout(layout_labels_container);
    vbox->addWidget(keyboard_area, 1);

    page = new ClickableWidget();
    page->setLayout(vbox);
    connect(page, &ClickableWidget::clicked, this, &KeymapEditor::on_empty_space_clicked);

    tabbed_keycodes = new TabbedKeycodes();
    tabbed_keycodes->setObjectName("keymap_keycodes");
    // The picker's minimum height keeps PICKER_ROWS rows visible.
    tabbed_keycodes->setMinimumHeight(tabbed_keycodes->rows_height(PICKER_ROWS));
    connect(tabbed_keycodes, &TabbedKeycodes::keycode_changed, this, &KeymapEditor::set_key);
    connect(tabbed_keycodes, &TabbedKeycodes::anykey, this, &KeymapEditor::on_any_keycode);

    // The keyboard takes what it needs up to its natural size, the picker the rest.
    addWidget(page, 0);
    addWidget(tabbed_keycodes, 1);

    // Every change in the layout editor is written to the keyboard as layout options, see
    // on_layout_changed.
    connect(layout_editor, &LayoutEditor::changed, this, &KeymapEditor::on_layout_changed);
    // Registers for keyboard language changes, which call on_keymap_override; the destructor
    // unregisters, so no notice reaches a destroyed editor.
    KeycodeDisplay::notify_keymap_override(this);
}

KeymapEditor::~KeymapEditor()
{
    KeycodeDisplay::unregister_keymap_override(this);
}

void KeymapEditor::on_keymap_override()
{
    refresh_layer_display();
}

bool KeymapEditor::valid()
{
    // True only for a KeloKeyboard device that has a keyboard object.
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    return kb && kb->keyboard;
}

void KeymapEditor::rebuild(std::shared_ptr<KeloDevice> dev)
{
    // The base class stores the new device first; valid and the casts below read device.
    BasicEditor::rebuild(std::move(dev));
    if (valid()) {
        // A second shared reference to the device: live_keyboard later checks that this device
        // still holds the same keyboard object.
        keyboard_device = device;
        keyboard = static_cast<KeloKeyboard*>(device.get())->keyboard.get();
        rebuild_layers();
        container->set_keys(keyboard->keys, keyboard->encoders);
        // The new items carry no selection: the picker offers everything again.
        tabbed_keycodes->set_keycode_filter(nullptr);
        // Every new keyboard starts on layer 0; on_layout_changed below then checks the right
        // layer button through refresh_layer_display.
        current_layer = 0;

        recreate_keyboard_keycodes(keyboard->keycode_info());
        tabbed_keycodes->recreate_keycode_buttons();
        if (TabbedKeycodes* tray = TabbedKeycodes::tray())
            tray->recreate_keycode_buttons();
        // After the catalogue: the one display refresh it makes shows this keyboard's
        // names (macros, custom keycodes) at once.
        on_layout_changed();
    }
    // An invalid device disables the widget but leaves the last keys on show.
    container->setEnabled(valid());
}

void KeymapEditor::rebuild_layers()
{
    // The buttons stay from one keyboard to the next: a switch only shows as many as the
    // keyboard has layers, and makes buttons only for layers no keyboard had before.
    layer_count_shown = keyboard->layers;
    // The pool's size is the number of the next button. Example: a first keyboard with 4 layers
    // makes buttons 0–3; a second with 6 adds 4 and 5; a third with 2 only hides 2–5.
    while (layer_pool_.size() < layer_count_shown)
        layer_pool_.append(make_layer_button(layer_pool_.size()));
    for (int layer = 0; layer < layer_pool_.size(); ++layer)
        layer_pool_[layer]->setVisible(layer < layer_count_shown);
    // The "+" and "-" buttons are made once, with the first keyboard.
    if (zoom_buttons_.isEmpty()) {
        for (const auto& [label, delta] : {std::pair<const char*, double>{"+", ZOOM_STEP},
                                           std::pair<const char*, double>{"-", -ZOOM_STEP}}) {
            auto* btn = new SquareButton(label);
            btn->setObjectName(delta > 0 ? "zoom_in" : "zoom_out");
            btn->setFocusPolicy(Qt::NoFocus);
            btn->setCheckable(false);
            // A lambda cannot capture a structured binding before C++20, so delta is copied into a
            // plain local first.
            double d = delta;
            connect(btn, &QPushButton::clicked, this, [this, d] { adjust_zoom(d); });
            layout_size->addWidget(btn);
            zoom_buttons_.append(btn);
        }
    }
    // refresh_layer_display checks only the first layer_count_shown entries; the zoom buttons
    // follow them.
    layer_buttons = layer_pool_.mid(0, layer_count_shown) + zoom_buttons_;
    // Tab: the layer buttons, the keyboard, then the picker.
    QWidget* previous = nullptr;
    for (int layer = 0; layer < layer_count_shown; ++layer) {
        if (previous)
            QWidget::setTabOrder(previous, layer_buttons[layer]);
        previous = layer_buttons[layer];
    }
    if (previous)
        QWidget::setTabOrder(previous, container);
    // The search field comes last, even when no layer button is shown.
    QWidget::setTabOrder(container, tabbed_keycodes->search_field());
}

QPushButton* KeymapEditor::make_layer_button(int layer)
{
    auto* btn = new SquareButton(QString::number(layer));
    btn->setObjectName(QString("layer_button_%1").arg(layer));
    // Reached by Tab, not taken by a click (the keyboard keeps the focus).
    btn->setFocusPolicy(Qt::TabFocus);
    btn->setContextMenuPolicy(Qt::CustomContextMenu);
    // A fresh menu is made for each request and deleted when it closes.
    connect(btn, &QWidget::customContextMenuRequested, this, [this, btn, layer](QPoint at) {
        QMenu* menu = layer_menu(layer);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(btn->mapToGlobal(at));
    });
    btn->setRelSize(1.667);
    btn->setCheckable(true);
    // The chosen layer stands out in the theme's selection colours; a disabled button
    // would read as unavailable instead.
    btn->setStyleSheet(
        "QPushButton:checked { background-color: palette(highlight); "
        "color: palette(highlighted-text); font-weight: bold; "
        "border: 1px solid palette(highlight); border-radius: 3px; }");
    // A click has already toggled the checkable button, so the current layer's button is checked
    // again; any other layer goes through switch_layer, which refreshes every button.
    connect(btn, &QPushButton::clicked, this, [this, btn, layer] {
        // Clicking the chosen layer again keeps it chosen and the selection as it is.
        if (layer == current_layer)
            btn->setChecked(true);
        else
            switch_layer(layer);
    });
    layout_layers->addWidget(btn);
    return btn;
}

bool KeymapEditor::zoom_follows_size() const
{
    return keyboard_area->zoom_follows_size();
}

// A manual zoom ends the fitting, so the fit button is unchecked.
void KeymapEditor::adjust_zoom(double delta)
{
    keyboard_area->adjust_zoom(delta);
    btn_zoom_fit->setChecked(false);
    refresh_layer_display();
}

void KeymapEditor::fit_zoom()
{
    keyboard_area->follow_room();
    btn_zoom_fit->setChecked(true);
    refresh_layer_display();
}

bool KeymapEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A press is swallowed only when assign_pressed_key used it; otherwise it carries on to its
    // widget as usual.
    if (event->type() == QEvent::KeyPress && btn_assign_by_press->isChecked() &&
        assign_pressed_key(*static_cast<QKeyEvent*>(event)))
        return true;
    return BasicEditor::eventFilter(watched, event);
}

bool KeymapEditor::assign_pressed_key(const QKeyEvent& event)
{
    // Auto-repeat is ignored because set_key moves to the next key: holding a key would otherwise
    // assign it along a whole row.
    if (event.isAutoRepeat() || !page->isVisible() || !live_keyboard())
        return false;
    // Typing into a text field stays typing.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
        return false;
    // A negative result means the press has no keycode, and the press then goes on to its widget.
    const int code = pressed_keycode(event);
    if (code < 0)
        return false;
    // With no key selected, set_key only selects the first key, yet the press still counts as used
    // and is swallowed.
    set_key(code);
    return true;
}

Keyboard* KeymapEditor::live_keyboard() const
{
    // Null when no keyboard was ever kept, or when the device now holds another keyboard object
    // than the kept one.
    auto* kb = dynamic_cast<KeloKeyboard*>(keyboard_device.get());
    return kb && keyboard && kb->keyboard.get() == keyboard ? keyboard : nullptr;
}

// Looks up the current layer's keycode in the keyboard's maps: encoders by (layer, index,
// direction), keys by (layer, row, column). A missing coordinate is looked up as -1, which yields
// -1 unless such an entry exists.
int KeymapEditor::item_keycode(const KeyItem* item) const
{
    if (!live_keyboard() || !item)
        return -1;
    const Key& k = item->desc;
    if (item->is_encoder()) {
        auto it = keyboard->encoder_layout.find(
            {current_layer, k.encoder_idx.value_or(-1), k.encoder_dir.value_or(-1)});
        return it == keyboard->encoder_layout.end() ? -1 : it->second;
    }
    auto it = keyboard->layout.find({current_layer, k.row.value_or(-1), k.col.value_or(-1)});
    return it == keyboard->layout.end() ? -1 : it->second;
}

void KeymapEditor::refresh_layer_display()
{
    if (!live_keyboard())
        return;
    // When fit_to_room reports that it changed the scale, the layout is worked out again at the
    // new scale.
    container->update_layout();
    if (keyboard_area->fit_to_room())
        container->update_layout();
    keyboard_area->updateGeometry();
    // Both bounds are checked because layer_buttons also holds the zoom buttons and may be shorter
    // before rebuild_layers.
    for (int layer = 0; layer < layer_count_shown && layer < layer_buttons.size(); ++layer)
        layer_buttons[layer]->setChecked(layer == current_layer);
    const QPalette palette = KeycodeDisplay::application_palette();
    // Items with no known keycode keep whatever legend they had.
    for (KeyItem* w : container->widgets) {
        int code = item_keycode(w);
        if (code >= 0)
            KeycodeDisplay::display_keycode(*w, code, palette);
    }
    // Each key whose legend changed has asked for its own repaint.
}

void KeymapEditor::switch_layer(int layer)
{
    // The selection is dropped first, so a selected key and its inner-part mask do not carry over
    // to another layer.
    container->deselect();
    current_layer = layer;
    refresh_layer_display();
}

void KeymapEditor::on_key_clicked()
{
    refresh_layer_display();
    // A key chosen from the keyboard may lie outside a zoomed view.
    if (KeyItem* item = container->active_key) {
        // bbox is in unscaled units. Multiplying by the scale gives widget pixels, which are then
        // mapped into the scroll area's content widget for ensureVisible.
        const double zoom = container->get_scale();
        const QPoint centre = (item->bbox.center() * zoom).toPoint();
        const QPoint at = container->mapTo(keyboard_area->widget(), centre);
        keyboard_area->ensureVisible(at.x(), at.y(), int(item->bbox.width() * zoom),
                                     int(item->bbox.height() * zoom));
    }
    // With the inner part selected, the picker offers only what keycode_filter_masked lets
    // through.
    tabbed_keycodes->set_keycode_filter(container->active_mask ? keycode_filter_masked : nullptr);
}

void KeymapEditor::on_key_deselected()
{
    tabbed_keycodes->set_keycode_filter(nullptr);
}

void KeymapEditor::on_empty_space_clicked()
{
    container->deselect();
    container->update();
}

void KeymapEditor::on_container_clicked()
{
    on_empty_space_clicked();
}

void KeymapEditor::set_key(int keycode)
{
    // The selected key is read before the live check; nothing happens without a live keyboard.
    KeyItem* item = container->active_key;
    if (!live_keyboard())
        return;
    if (!item) {
        // A keycode picked before any key: start at the first key so the user sees where
        // the next pick goes; nothing is written.
        container->select(container->first_key());
        return;
    }
    // The result is ignored on purpose, as the next comment explains.
    write_item(item, keycode);
    // Also after a refused keycode: a row is assigned by clicking keycodes in turn.
    container->select_next();
}

// Example: the key holds 0x0204 and its inner part is selected; picking 0x05 stores 0x0205, while
// picking 0x0104 or reading an unknown current code gives -1.
int KeymapEditor::keycode_for(KeyItem* item, int keycode) const
{
    // With the inner part selected only a basic keycode fits, and it replaces the low byte.
    if (!container->active_mask || item != container->active_key)
        return keycode;
    int current = item_keycode(item);
    if (keycode > 0xFF || current < 0)
        return -1;
    return (current & 0xFF00) | keycode;
}

// The slot is (row, column) for a key and (encoder index, direction) for an encoder, on the
// current layer; a missing or negative coordinate gives no slot.
std::optional<KeymapSlot> KeymapEditor::slot_of(const KeyItem* item) const
{
    if (!item)
        return std::nullopt;
    const Key& k = item->desc;
    const int a = item->is_encoder() ? k.encoder_idx.value_or(-1) : k.row.value_or(-1);
    const int b = item->is_encoder() ? k.encoder_dir.value_or(-1) : k.col.value_or(-1);
    if (a < 0 || b < 0)
        return std::nullopt;
    return KeymapSlot{item->is_encoder(), current_layer, a, b};
}

// The refresh callback holds a QPointer, so a write finishing after the editor is gone does
// nothing.
KeymapWriteTarget KeymapEditor::write_target()
{
    return {keyboard_device, keyboard, undo_stack, [editor = QPointer<KeymapEditor>(this)] {
                if (editor)
                    editor->refresh_layer_display();
            }};
}

bool KeymapEditor::write_item(KeyItem* item, int keycode)
{
    const std::optional<KeymapSlot> slot = slot_of(item);
    if (!slot)
        return false;
    keycode = keycode_for(item, keycode);
    if (keycode < 0)
        return false;
    // If write_keymap throws, the display is still refreshed to show what the keyboard now holds,
    // and then the exception goes on to the caller.
    try {
        write_keymap(write_target(), QString(), {{*slot, keycode}});
    } catch (...) {
        refresh_layer_display();
        throw;
    }
    refresh_layer_display();
    return true;
}

// The dialog opens on the current code, cut to its low byte when the inner part is selected;
// set_key then rebuilds the full code through keycode_for.
void KeymapEditor::on_any_keycode()
{
    KeyItem* item = container->active_key;
    if (!item || !live_keyboard())
        return;
    int current = item_keycode(item);
    if (container->active_mask && current >= 0)
        current &= 0xFF;
    auto* dlg = new AnyKeycodeDialog(current, container->window());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    connect(dlg, &QDialog::finished, this, [this, dlg](int result) {
        // Only a positive result assigns the value; a cancelled dialog changes nothing.
        if (result > 0)
            set_key(dlg->value);
    });
    // Modal but shown with show, not exec, so this method returns at once and the result arrives
    // through finished.
    dlg->setModal(true);
    dlg->adjustSize();
    place_beside_key(dlg, item);
    dlg->show();
}

// Example: the key's bottom is at y 900, the gap is 8, the dialog is 200 tall and the screen ends
// at 1000. 908 + 200 passes the bottom, so the dialog goes above the key if it fits there; x and y
// are then kept on the screen.
void KeymapEditor::place_beside_key(QWidget* dialog, const KeyItem* item) const
{
    // Below the key when there is room on the screen, else above it: the user keeps
    // seeing the key being changed.
    const double zoom = container->get_scale();
    const QRectF box(item->bbox.topLeft() * zoom, item->bbox.bottomRight() * zoom);
    const QRect key(container->mapToGlobal(box.topLeft().toPoint()),
                    container->mapToGlobal(box.bottomRight().toPoint()));
    QScreen* screen = container->screen();
    // Without a screen the rectangle is empty, and the dialog is placed below the key with no
    // clamping.
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    const QSize size = dialog->frameSize().expandedTo(dialog->sizeHint());
    const int gap = container->fontMetrics().height() / 2;
    int x = key.center().x() - size.width() / 2;
    int y = key.bottom() + gap;
    if (!avail.isEmpty()) {
        if (y + size.height() > avail.bottom() && key.top() - gap - size.height() >= avail.top())
            y = key.top() - gap - size.height();
        // std::max keeps clamp's upper bound no lower than its lower bound; a dialog wider or
        // taller than the screen is pinned to the left or top edge.
        x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() - size.width()));
        y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() - size.height()));
    }
    dialog->move(x, y);
}

void KeymapEditor::on_layout_changed()
{
    if (!live_keyboard())
        return;
    refresh_layer_display();
    // The old options are read before set_layout_options overwrites them, so undo can restore
    // them.
    const qint64 before = keyboard->layout_options;
    const qint64 after = static_cast<qint64>(layout_editor->pack());
    // The new options are applied at once; push_write below only records them as an undo step.
    keyboard->set_layout_options(after);
    push_write(
        "键盘布局",
        [editor = QPointer<KeymapEditor>(this)](Keyboard& kb, qint64 v) {
            kb.set_layout_options(v);
            // The controls show what was written back.
            if (editor)
                editor->layout_editor->unpack(quint64(qMax<qint64>(v, 0)));
        },
        before, after);
}

void KeymapEditor::push_write(const QString& text, std::function<void(Keyboard&, qint64)> write,
                              qint64 before, qint64 after)
{
    // Nothing is recorded without an undo stack, when the old value is negative, or when nothing
    // changed.
    if (!undo_stack || before < 0 || before == after)
        return;
    undo_stack->push(new KeyboardWriteCommand(text, keyboard_device, keyboard, std::move(write),
                                              before, after,
                                              [editor = QPointer<KeymapEditor>(this)] {
                                                  if (editor)
                                                      editor->refresh_layer_display();
                                              }));
}

QByteArray KeymapEditor::save_layout()
{
    // Without a live keyboard the result is an empty byte array.
    return live_keyboard() ? keyboard->save_layout() : QByteArray();
}

void KeymapEditor::restore_layout(const QByteArray& data)
{
    if (!live_keyboard())
        return;
    // With exceptions off and no callback, bad JSON gives a discarded value instead of throwing.
    nlohmann::json doc =
        nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    // A file that does not parse is refused by the keyboard object with its own message;
    // there is no owner to ask about.
    if (!doc.is_discarded()) {
        // Data without a matching "uid" counts as coming from another keyboard, and the user is
        // asked before it is loaded.
        bool same = doc.is_object() && doc.contains("uid") && doc["uid"] == keyboard->uid_json();
        if (!same) {
            QMessageBox::StandardButton answer = Dialogs::question(
                container->window(), QString(),
                QCoreApplication::translate("KeymapEditor", "保存的键位属于其他键盘,确定要继续吗?"),
                QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
        }
    }
    // Parsed data and unparsed data alike reach the keyboard object, which reports any error
    // itself.
    keyboard->restore_layout(data);
    refresh_layer_display();
}
