/*
 * Exposes a KeyboardWidget to assistive technology as a list whose children are its shown keys.
 * install_keyboard_accessibility registers keyboard_factory, which wraps each KeyboardWidget in a
 * KeyboardAccessible. That list interface makes one KeyAccessible per KeyItem the first time the
 * item is asked for as a child, registers it with QAccessible and caches its id by item pointer.
 * Each KeyAccessible holds no key data: it reads name, description, geometry and selection state
 * from the keyboard on every query. The list deletes every cached key interface when it is
 * destroyed.
 */
#include "gui/widgets/keyboard_accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include "gui/widgets/keyboard_widget.h"

namespace {

// One shown key. Keys are not QObjects: the keyboard's interface makes and owns these.
class KeyAccessible : public QAccessibleInterface {
public:
    KeyAccessible(KeyboardWidget* keyboard, KeyItem* item) : keyboard_(keyboard), item_(item) {}

    // A key stays valid only while the keyboard exists and still lists this item among its shown
    // keys. When either fails, text and rect return empty values, so an interface left over from
    // replaced keys reports nothing.
    bool isValid() const override { return keyboard_ && keyboard_->widgets.contains(item_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return keyboard_ ? keyboard_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        // The parent is looked up through the registered factory, so it is the KeyboardAccessible
        // of the same widget.
        return keyboard_ ? QAccessible::queryAccessibleInterface(keyboard_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name:
            // The keyboard's describe_key callback supplies the spoken name when it is set;
            // otherwise the key's plain legend is used.
            return keyboard_->describe_key ? keyboard_->describe_key(item_) : item_->text;
        case QAccessible::Description:
            return item_->tooltip;
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // bbox is stored at zoom 1, so both corners are scaled before being mapped to screen
        // coordinates. For example, a bbox of (10,20)-(50,60) at zoom 0.5 becomes (5,10)-(25,30)
        // in widget pixels.
        const double zoom = keyboard_->get_scale();
        const QRectF box(item_->bbox.topLeft() * zoom, item_->bbox.bottomRight() * zoom);
        return QRect(keyboard_->mapToGlobal(box.topLeft().toPoint()),
                     keyboard_->mapToGlobal(box.bottomRight().toPoint()));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        // The key counts as focused only when it is the selected key and the keyboard has focus,
        // matching when announce_selection sends its Focus event.
        const bool selected = isValid() && keyboard_->active_key == item_;
        s.selected = selected;
        s.focused = selected && keyboard_->hasFocus();
        s.invisible = !keyboard_ || !keyboard_->isVisible();
        return s;
    }

    KeyItem* item() const { return item_; }

private:
    // QPointer turns null when the widget is deleted, so an interface that outlives its keyboard
    // answers invalid instead of touching freed memory.
    QPointer<KeyboardWidget> keyboard_;
    KeyItem* item_;
};

class KeyboardAccessible : public QAccessibleWidget {
public:
    explicit KeyboardAccessible(KeyboardWidget* keyboard)
        : QAccessibleWidget(keyboard, QAccessible::List)
    {}
    ~KeyboardAccessible() override
    {
        for (QAccessible::Id id : keys_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return keyboard()->widgets.size(); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<KeyItem*>& shown = keyboard()->widgets;
        if (index < 0 || index >= shown.size())
            return nullptr;
        KeyItem* item = shown[index];
        // Interfaces are cached by item, not by index, so an item keeps the same id after a
        // re-sort changes its position.
        auto it = keys_.constFind(item);
        if (it != keys_.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* key = new KeyAccessible(keyboard(), item);
        keys_.insert(item, QAccessible::registerAccessibleInterface(key));
        return key;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // dynamic_cast lets interfaces of another type answer -1 instead of being misread as keys.
        auto* key = dynamic_cast<const KeyAccessible*>(child);
        return key ? keyboard()->widgets.indexOf(key->item()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Accessibility clients pass screen coordinates; hit_test expects widget-local ones and
        // divides by the zoom itself.
        const QPoint local = keyboard()->mapFromGlobal(QPoint(x, y));
        KeyItem* item = keyboard()->hit_test(local).first;
        return item ? child(keyboard()->widgets.indexOf(item)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        KeyboardWidget* kw = keyboard();
        if (!kw->hasFocus() || !kw->active_key)
            return nullptr;
        // If the selected key is not among the shown keys, indexOf gives -1 and child() returns
        // nullptr.
        return child(kw->widgets.indexOf(kw->active_key));
    }
    QString text(QAccessible::Text t) const override
    {
        QString own = QAccessibleWidget::text(t);
        // A fixed translated name is used only when the widget has no accessible name of its own.
        if (t == QAccessible::Name && own.isEmpty())
            return QCoreApplication::translate("KeyboardWidget", "键盘");
        return own;
    }

private:
    KeyboardWidget* keyboard() const { return static_cast<KeyboardWidget*>(widget()); }

    // Made on demand, one per key item; a set of keys replaced leaves entries that
    // answer isValid() false until the keyboard goes.
    mutable QHash<KeyItem*, QAccessible::Id> keys_;
};

QAccessibleInterface* keyboard_factory(const QString& class_name, QObject* object)
{
    // The factory is consulted for any object. It builds the list interface only when class_name
    // equals the object's own class name, which also covers subclasses of KeyboardWidget.
    if (!object || !object->isWidgetType())
        return nullptr;
    // KeyboardWidget and its subclasses (the one-key chooser).
    if (auto* kw = qobject_cast<KeyboardWidget*>(object);
        kw && class_name == object->metaObject()->className())
        return new KeyboardAccessible(kw);
    return nullptr;
}

}  // namespace

void install_keyboard_accessibility()
{
    // The static flag keeps repeated calls from installing the factory a second time.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(keyboard_factory);
}
