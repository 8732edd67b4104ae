#include "gui/widgets/tabbed_keycodes.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/keycodes/keycode_search.h"
#include "core/keycodes/keycodes.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/keycode_search_results.h"
#include "gui/widgets/square_button.h"

TabbedKeycodes* TabbedKeycodes::tray_ = nullptr;

TabbedKeycodes::TabbedKeycodes(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    search_field_ = new QLineEdit(this);
    search_field_->setObjectName("keycode_search");
    search_field_->setPlaceholderText(tr("搜索键码：名称、标签、说明或 0x 键值 (Ctrl+F)"));
    // The clear button (shown only over text) loads its icon when enabled: that waits
    // until the field first takes the focus.
    search_field_->installEventFilter(this);
    connect(search_field_, &QLineEdit::textChanged, this, &TabbedKeycodes::run_search);
    connect(search_field_, &QLineEdit::returnPressed, this, &TabbedKeycodes::pick_first_hit);
    connect(search_field_, &QLineEdit::textEdited, this, [this] { search_done_ = false; });
    layout->addWidget(search_field_);
}

TabbedKeycodes::~TabbedKeycodes()
{
    if (tray_ == this)
        tray_ = nullptr;
    QObject::disconnect(target_destroyed_);
}

FilteredTabbedKeycodes* TabbedKeycodes::ensure_set(bool basic) const
{
    FilteredTabbedKeycodes*& set = basic ? basic_keycodes_ : all_keycodes_;
    if (set)
        return set;
    auto* self = const_cast<TabbedKeycodes*>(this);
    set = new FilteredTabbedKeycodes(self, basic ? keycode_filter_masked : keycode_filter_any);
    connect(set, &FilteredTabbedKeycodes::keycode_changed, self, &TabbedKeycodes::keycode_changed);
    connect(set, &FilteredTabbedKeycodes::anykey, self, &TabbedKeycodes::anykey);
    // Hidden before it joins, so that only the set the filter wants is ever shown.
    set->hide();
    self->layout()->addWidget(set);
    if (basic == basic_ && !searching()) {
        // The other set goes first: two sets on screen at once would grow the window.
        if (FilteredTabbedKeycodes* other = basic ? all_keycodes_ : basic_keycodes_)
            other->hide();
        set->show();
    }
    return set;
}

void TabbedKeycodes::apply_filter()
{
    // Before the first show nothing is made for it; sets already asked for follow.
    if (!shown_once_) {
        if (all_keycodes_)
            all_keycodes_->setVisible(!basic_);
        if (basic_keycodes_)
            basic_keycodes_->setVisible(basic_);
        return;
    }
    if (searching()) {
        // The hits follow the filter; the tab sets stay out of sight.
        run_search();
        return;
    }
    if (search_results_)
        search_results_->hide();
    FilteredTabbedKeycodes* shown = ensure_set(basic_);
    FilteredTabbedKeycodes* hidden = basic_ ? all_keycodes_ : basic_keycodes_;
    // Hide first: the set that goes away never lays out again.
    if (hidden)
        hidden->hide();
    shown->show();
}

FilteredTabbedKeycodes* TabbedKeycodes::all_keycodes() const
{
    return ensure_set(false);
}

FilteredTabbedKeycodes* TabbedKeycodes::basic_keycodes() const
{
    return ensure_set(true);
}

void TabbedKeycodes::showEvent(QShowEvent* event)
{
    shown_once_ = true;
    apply_filter();
    QWidget::showEvent(event);
}

void TabbedKeycodes::set_keycode_filter(KeycodeFilter keycode_filter)
{
    basic_ = keycode_filter == keycode_filter_masked;
    apply_filter();
}

void TabbedKeycodes::recreate_keycode_buttons()
{
    // Sets made later are built from the catalogue as it is then.
    for (FilteredTabbedKeycodes* set : {all_keycodes_, basic_keycodes_}) {
        if (set)
            set->recreate_keycode_buttons();
    }
    // The hits may stand for entries the catalogue has just replaced.
    if (searching())
        run_search();
    else if (search_results_)
        search_results_->clear();
}

int TabbedKeycodes::rows_height(int rows) const
{
    // Picker keys are squares of KEYCODE_BTN_RATIO font heights with the style's
    // button spacing between rows, on a scrolling page below the tab bar.
    const QStyle* s = style();
    const int side = int(std::lround(fontMetrics().height() * KEYCODE_BTN_RATIO));
    const int gap = std::max(
        0, s->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical));
    const int margins =
        s->pixelMetric(QStyle::PM_LayoutTopMargin) + s->pixelMetric(QStyle::PM_LayoutBottomMargin);
    const int frames = 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                       2 * s->pixelMetric(QStyle::PM_TabBarBaseOverlap) + 8;
    const int tab_bar = ensure_set(basic_)->tabBar()->sizeHint().height();
    const int search = search_field_->sizeHint().height() + std::max(0, layout()->spacing());
    return search + tab_bar + frames + margins + rows * side + (rows - 1) * gap;
}

bool TabbedKeycodes::searching() const
{
    return !search_field_->text().trimmed().isEmpty();
}

void TabbedKeycodes::run_search()
{
    const KeycodeSearch search(search_field_->text());
    if (search.empty()) {
        if (search_results_)
            search_results_->clear();
        apply_filter();
        return;
    }
    ensure_search_results();
    for (FilteredTabbedKeycodes* set : {all_keycodes_, basic_keycodes_}) {
        if (set)
            set->hide();
    }
    const KeymapOverride& table = KeycodeDisplay::keymap_override();
    std::function<QString(const Keycode&)> shown_label;
    if (!table.isEmpty())
        shown_label = [&table](const Keycode& entry) { return table.value(entry.qmk_id()); };
    const KeycodeFilter filter = basic_ ? keycode_filter_masked : nullptr;
    search_results_->show_hits(
        search.find(ensure_set(basic_)->search_groups(), filter, shown_label));
    search_results_->show();
}

void TabbedKeycodes::ensure_search_results()
{
    if (search_results_)
        return;
    search_results_ = new KeycodeSearchResults(this);
    search_results_->setObjectName("keycode_search_results");
    search_results_->hide();
    connect(search_results_, &KeycodeSearchResults::keycode_changed, this,
            &TabbedKeycodes::keycode_changed);
    layout()->addWidget(search_results_);
}

void TabbedKeycodes::pick_first_hit()
{
    if (!searching() || !search_results_)
        return;
    const QList<SquareButton*> hits = search_results_->hit_buttons();
    if (hits.isEmpty() || !hits.first()->keycode())
        return;
    // Selected, so that the next word typed replaces this one.
    search_field_->selectAll();
    search_done_ = true;
    emit keycode_changed(hits.first()->keycode()->code());
}

void TabbedKeycodes::focus_search()
{
    search_field_->setFocus(Qt::ShortcutFocusReason);
    search_field_->selectAll();
}

TabbedKeycodes* TabbedKeycodes::visible_picker(QWidget* window)
{
    if (tray_ && tray_->isVisible() && tray_->window() == window)
        return tray_;
    for (TabbedKeycodes* picker : window->findChildren<TabbedKeycodes*>()) {
        if (picker->isVisible())
            return picker;
    }
    return nullptr;
}

bool TabbedKeycodes::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_field_ && event->type() == QEvent::FocusIn) {
        if (!search_field_->isClearButtonEnabled())
            search_field_->setClearButtonEnabled(true);
        // The user is about to type: the hits page is made now, not on the first key.
        if (!search_results_) {
            ensure_search_results();
            search_results_->prepare();
        }
    }
    if (watched == search_field_ && event->type() == QEvent::ShortcutOverride && search_done_) {
        // After Enter picked a hit or Escape, undo and redo are the window's (the
        // keyboard's writes), not the field's typing.
        const auto* key_event = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(int(key_event->modifiers()) | key_event->key());
        for (const char* keys : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"}) {
            if (pressed == QKeySequence(keys)) {
                event->ignore();
                return true;
            }
        }
    }
    if (watched == search_field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            search_done_ = true;
            if (!search_field_->text().isEmpty()) {
                search_field_->clear();
                return true;
            }
        }
        // Down walks from the field into the hits.
        if (key == Qt::Key_Down && searching() && search_results_) {
            const QList<SquareButton*> hits = search_results_->hit_buttons();
            if (!hits.isEmpty()) {
                hits.first()->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TabbedKeycodes::make_tray()
{
    if (is_tray_)
        return;
    is_tray_ = true;
    set_tray(this);
    connect(this, &TabbedKeycodes::keycode_changed, this, [this](int code) {
        if (target_)
            target_->on_keycode_changed(code);
    });
    connect(this, &TabbedKeycodes::anykey, this, [this] {
        if (target_)
            target_->on_anykey();
    });
}

void TabbedKeycodes::set_tray(TabbedKeycodes* tray)
{
    tray_ = tray;
}

TabbedKeycodes* TabbedKeycodes::tray()
{
    return tray_;
}

void TabbedKeycodes::set_target(KeycodeTrayTarget* target)
{
    QObject::disconnect(target_destroyed_);
    target_destroyed_ = {};
    target_ = target;
    // A chooser deleted while it holds the tray must not be called afterwards.
    if (auto* object = dynamic_cast<QObject*>(target)) {
        target_destroyed_ = connect(object, &QObject::destroyed, this, [this, target] {
            if (target_ == target)
                target_ = nullptr;
        });
    }
}

void TabbedKeycodes::open_tray(KeycodeTrayTarget* target, KeycodeFilter keycode_filter)
{
    TabbedKeycodes* tray = tray_;
    if (!tray)
        return;
    tray->set_keycode_filter(keycode_filter);
    // Worked out when first opened, so that a tray nobody opens makes no tab set.
    if (tray->minimumHeight() == 0)
        tray->setMinimumHeight(tray->rows_height(TRAY_ROWS));
    tray->show();
    KeycodeTrayTarget* previous = tray->target_;
    if (previous && previous != target) {
        tray->set_target(nullptr);
        previous->deselect();
    }
    tray->set_target(target);
}

void TabbedKeycodes::close_tray()
{
    TabbedKeycodes* tray = tray_;
    if (!tray)
        return;
    KeycodeTrayTarget* previous = tray->target_;
    tray->set_target(nullptr);
    if (previous)
        previous->deselect();
    tray->hide();
    // The next chooser starts from the tabs, not from the last one's search.
    tray->search_field_->clear();
}

TabWidgetWithKeycodes::TabWidgetWithKeycodes(QWidget* parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, [] { TabbedKeycodes::close_tray(); });
}

void TabWidgetWithKeycodes::mouseReleaseEvent(QMouseEvent* event)
{
    TabbedKeycodes::close_tray();
    QTabWidget::mouseReleaseEvent(event);
}
