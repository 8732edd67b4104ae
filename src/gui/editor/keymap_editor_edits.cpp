// The keymap tab's operations on more than one key at once, and its key and layer
// menus: copy and paste, swaps, layer copies and fills.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include "core/app/errors.h"
#include "core/keycodes/keycodes.h"
#include "core/protocol/keyboard.h"
#include "gui/dialogs/dialogs.h"
#include "gui/editor/keymap_editor.h"
#include "gui/widgets/keyboard_widget.h"

namespace {

// The two codes offered by the layer menu's fill actions.
constexpr int KC_NO_CODE = 0x00;
constexpr int KC_TRNS_CODE = 0x01;

QString tr_edits(const char* text)
{
    return QCoreApplication::translate("KeymapEditor", text);
}

}  // namespace

// Encoder direction 0 is described as clockwise and any other value as counter-clockwise; a
// missing coordinate shows as -1.
QString KeymapEditor::describe_key(const KeyItem* item) const
{
    const Key& k = item->desc;
    QString where;
    if (item->is_encoder()) {
        where = tr_edits("旋钮 %1 %2")
                    .arg(k.encoder_idx.value_or(-1))
                    .arg(k.encoder_dir.value_or(0) == 0 ? tr_edits("顺时针") : tr_edits("逆时针"));
    } else {
        where = tr_edits("第 %1 行第 %2 列").arg(k.row.value_or(-1)).arg(k.col.value_or(-1));
    }
    const int code = item_keycode(item);
    const QString keycode = code < 0 ? tr_edits("无键码") : Keycode::serialize(code);
    return tr_edits("%1，层 %2：%3").arg(where).arg(current_layer).arg(keycode);
}

// Copies the full keycode, or only its low byte when this key's inner part is selected; for
// example 0x1234 becomes 0x34 before it is serialized.
void KeymapEditor::copy_key(KeyItem* item)
{
    int code = item_keycode(item);
    if (code < 0)
        return;
    if (item == container->active_key && container->active_mask)
        code &= 0xFF;
    QGuiApplication::clipboard()->setText(Keycode::serialize(code));
}

void KeymapEditor::paste_key(KeyItem* item)
{
    if (!item || !live_keyboard())
        return;
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    int code = -1;
    // A keycode is a short name or expression; anything else on the clipboard is not one.
    if (!text.isEmpty() && text.size() <= 200) {
        try {
            code = Keycode::deserialize(text, true);
        } catch (const Error&) {
            code = -1;
        }
    }
    // Codes that do not fit in 16 bits are refused like text that did not parse.
    if (code < 0 || code > 0xFFFF) {
        Dialogs::warning(container->window(), tr_edits("粘贴"),
                         tr_edits("剪贴板里没有键码：%1").arg(text.left(60)));
        return;
    }
    // write_item also returns false for an item with no slot; that case gets the same warning.
    if (!write_item(item, code))
        Dialogs::warning(container->window(), tr_edits("粘贴"),
                         tr_edits("这里只能放基础键码（0x00–0xFF）：%1").arg(text));
}

void KeymapEditor::swap_keys(KeyItem* first, KeyItem* second)
{
    const std::optional<KeymapSlot> a = slot_of(first), b = slot_of(second);
    // A missing slot, the same slot twice, or no live keyboard means nothing is written.
    if (!a || !b || *a == *b || !live_keyboard())
        return;
    try {
        write_keymap(write_target(), tr_edits("交换按键"), swap_changes(*keyboard, *a, *b));
    } catch (...) {
        refresh_layer_display();
        throw;
    }
    refresh_layer_display();
}

void KeymapEditor::swap_encoder_directions(KeyItem* encoder)
{
    const std::optional<KeymapSlot> a = slot_of(encoder);
    if (!a || !a->encoder || !live_keyboard())
        return;
    KeymapSlot b = *a;
    // The other direction of the same encoder on the same layer: 0 becomes 1 and 1 becomes 0.
    b.b = 1 - a->b;
    try {
        write_keymap(write_target(), tr_edits("交换旋钮方向"), swap_changes(*keyboard, *a, b));
    } catch (...) {
        refresh_layer_display();
        throw;
    }
    refresh_layer_display();
}

// The menu belongs to the keyboard widget; its actions act on item, the key it was opened for.
QMenu* KeymapEditor::key_menu(KeyItem* item)
{
    auto* menu = new QMenu(container);
    QAction* copy = menu->addAction(tr_edits("复制"), this, [this, item] { copy_key(item); });
    copy->setShortcut(QKeySequence::Copy);
    QAction* paste = menu->addAction(tr_edits("粘贴"), this, [this, item] { paste_key(item); });
    paste->setShortcut(QKeySequence::Paste);
    paste->setEnabled(!QGuiApplication::clipboard()->text().trimmed().isEmpty());
    menu->addSeparator();
    // The selection is taken when the menu opens, not when the swap is chosen.
    KeyItem* selected = container->active_key;
    QAction* swap = menu->addAction(tr_edits("与选中键交换"), this,
                                    [this, item, selected] { swap_keys(selected, item); });
    // The swap is offered only when the selected key is another key that is still among the
    // widget's current items.
    swap->setEnabled(selected && selected != item && container->widgets.contains(selected));
    if (item->is_encoder())
        menu->addAction(tr_edits("交换旋钮的两个方向"), this,
                        [this, item] { swap_encoder_directions(item); });
    return menu;
}

void KeymapEditor::show_key_menu(KeyItem* item, const QPoint& global_pos)
{
    QMenu* menu = key_menu(item);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_pos);
}

void KeymapEditor::run_layer_operation(const QString& question, const QString& step,
                                       const QList<PlannedKeyWrite>& changes)
{
    if (!live_keyboard())
        return;
    // When there is nothing to change, the user is told so and nothing is written.
    if (changes.isEmpty()) {
        Dialogs::information(container->window(), step, tr_edits("没有按键需要更改。"));
        return;
    }
    const QString text =
        question + "\n" + tr_edits("将写入 %1 个按键，可以撤销。").arg(changes.size());
    if (Dialogs::question(container->window(), step, text) != QMessageBox::Yes)
        return;
    // The selection is dropped before a whole-layer write, so no selection carries over into the
    // changed layer.
    container->deselect();
    try {
        write_keymap(write_target(), step, changes);
    } catch (...) {
        refresh_layer_display();
        throw;
    }
    refresh_layer_display();
}

void KeymapEditor::copy_layer(int from, int to)
{
    if (!live_keyboard())
        return;
    // The question names the target layer first; the step text names the source first.
    run_layer_operation(tr_edits("层 %1 的全部按键将被层 %2 覆盖，确定继续吗？").arg(to).arg(from),
                        tr_edits("复制层 %1 到层 %2").arg(from).arg(to),
                        layer_copy_changes(*keyboard, from, to));
}

void KeymapEditor::swap_layers(int first, int second)
{
    if (!live_keyboard())
        return;
    run_layer_operation(
        tr_edits("层 %1 和层 %2 的全部按键将互换，确定继续吗？").arg(first).arg(second),
        tr_edits("交换层 %1 和层 %2").arg(first).arg(second),
        layer_swap_changes(*keyboard, first, second));
}

void KeymapEditor::fill_layer(int layer, int code)
{
    if (!live_keyboard())
        return;
    const QString name = Keycode::serialize(code);
    run_layer_operation(tr_edits("层 %1 的全部按键将被设为 %2，确定继续吗？").arg(layer).arg(name),
                        tr_edits("用 %2 填满层 %1").arg(layer).arg(name),
                        layer_fill_changes(*keyboard, layer, code));
}

QMenu* KeymapEditor::layer_menu(int layer)
{
    auto* menu = new QMenu(container);
    // Without a live keyboard there are no other layers, so both submenus stay empty.
    const int layers = live_keyboard() ? keyboard->layers : 0;
    QMenu* copy_to = menu->addMenu(tr_edits("复制此层到"));
    QMenu* swap_with = menu->addMenu(tr_edits("与此层交换"));
    for (int other = 0; other < layers; ++other) {
        if (other == layer)
            continue;
        const QString name = tr_edits("层 %1").arg(other);
        copy_to->addAction(name, this, [this, layer, other] { copy_layer(layer, other); });
        swap_with->addAction(name, this, [this, layer, other] { swap_layers(layer, other); });
    }
    // With one layer or none there is nothing to copy to or swap with.
    copy_to->setEnabled(layers > 1);
    swap_with->setEnabled(layers > 1);
    menu->addSeparator();
    menu->addAction(tr_edits("全部设为 KC_TRNS（透明）"), this,
                    [this, layer] { fill_layer(layer, KC_TRNS_CODE); });
    menu->addAction(tr_edits("全部设为 KC_NO（无）"), this,
                    [this, layer] { fill_layer(layer, KC_NO_CODE); });
    return menu;
}
