#include "gui/widgets/tabbed_keycodes.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayoutItem>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/keycodes/keycode_search.h"
#include "core/keycodes/keycodes.h"
#include "core/kle/kle_serial.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/keycode_pictures.h"
#include "gui/widgets/keycode_search_results.h"
#include "gui/widgets/square_button.h"

bool keycode_filter_any(int)
{
    return true;
}

bool keycode_filter_masked(int code)
{
    return code < 256;
}

namespace {

QString translated(const QString& title)
{
    return QCoreApplication::translate("TabbedKeycodes", title.toUtf8().constData());
}

SquareButton* make_keycode_button(QWidget* parent, const Keycode* entry)
{
    auto* btn = new SquareButton(parent);
    btn->setRelSize(KEYCODE_BTN_RATIO);
    btn->set_keycode(entry);
    if (const auto tip = Keycode::tooltip(entry->code()))
        btn->setToolTip(*tip);
    return btn;
}

void relabel(const QList<SquareButton*>& buttons)
{
    std::vector<KeycodeButtonItem*> items(buttons.begin(), buttons.end());
    KeycodeDisplay::relabel_buttons(items);
}

// Groups that the catalogue refills for every keyboard.
bool is_per_keyboard(const KeycodeGroup* group)
{
    switch (group->id()) {
    case KeycodeGroup::LAYERS:
    case KeycodeGroup::TAP_DANCE:
    case KeycodeGroup::MACRO:
    case KeycodeGroup::USER:
    case KeycodeGroup::MIDI:
    case KeycodeGroup::LIGHTS:
        return true;
    default:
        return false;
    }
}

int quarter(double units)
{
    return static_cast<int>(std::lround(units * 4));
}

}  // namespace

DisplayKeyboard::DisplayKeyboard(const nlohmann::json& kle, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const KleKeyboard layout = Serial::deserialize(kle);
    for (const Key& key : layout.keys) {
        Keycode* entry = Keycode::find_by_qmk_id(key.label(0));
        if (!entry)
            continue;
        SquareButton* btn = make_keycode_button(this, entry);
        btn->setContentsMargins(0, 0, 0, 0);
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const int code = entry->code();
        connect(btn, &QPushButton::clicked, this, [this, code] { emit keycode_changed(code); });
        grid->addWidget(btn, quarter(key.y), quarter(key.x), quarter(key.height),
                        quarter(key.width));
        buttons_.append(btn);
    }
    // Cells that no key covers would collapse, and with them the gaps between blocks.
    if (!buttons_.isEmpty()) {
        const int cell = buttons_.first()->sizeHint().width() / 4;
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setColumnMinimumWidth(c, cell);
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->setRowMinimumHeight(r, cell);
    }
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

namespace {

// Stands in for a picture button when only the picture's size is wanted: the same
// hints as an expanding square push button, without a widget.
class SquareItem : public QLayoutItem {
public:
    explicit SquareItem(int side) : size_(side, side) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSize() const override { return size_; }
    QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    void setGeometry(const QRect& r) override { geometry_ = r; }
    QRect geometry() const override { return geometry_; }
    bool isEmpty() const override { return false; }

private:
    QSize size_;
    QRect geometry_;
};

}  // namespace

int keycode_picture_width(const QString& picture, int side)
{
    static QHash<QPair<QString, int>, int> cache;
    const auto key = qMakePair(picture, side);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();

    // The same grid as DisplayKeyboard builds, with placeholders for the buttons.
    QGridLayout grid;
    grid.setContentsMargins(0, 0, 0, 0);
    grid.setSpacing(0);
    bool any = false;
    for (const Key& k : Serial::deserialize(keycode_picture(picture)).keys) {
        if (!Keycode::find_by_qmk_id(k.label(0)))
            continue;
        grid.addItem(new SquareItem(side), quarter(k.y), quarter(k.x), quarter(k.height),
                     quarter(k.width));
        any = true;
    }
    if (any) {
        for (int c = 0; c < grid.columnCount(); ++c)
            grid.setColumnMinimumWidth(c, side / 4);
        for (int r = 0; r < grid.rowCount(); ++r)
            grid.setRowMinimumHeight(r, side / 4);
    }
    const int width = any ? grid.sizeHint().width() : 0;
    cache.insert(key, width);
    return width;
}

AlternativeDisplay::AlternativeDisplay(const QString& picture,
                                       std::vector<const KeycodeGroup*> groups,
                                       const QVector<Prefix>& prefix, QWidget* parent)
    : QWidget(parent), picture_name_(picture), groups_(std::move(groups)), prefix_(prefix)
{
    for (const KeycodeGroup* group : groups_)
        per_keyboard_ = per_keyboard_ || is_per_keyboard(group);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void AlternativeDisplay::ensure_built()
{
    if (!body_) {
        // Filled while it has no parent, so nothing is shown or laid out twice.
        auto* body = new QWidget();
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        if (!picture_name_.isEmpty()) {
            picture_ = new DisplayKeyboard(keycode_picture(picture_name_), body);
            connect(picture_, &DisplayKeyboard::keycode_changed, this,
                    &AlternativeDisplay::keycode_changed);
            layout->addWidget(picture_, 0, Qt::AlignHCenter);
            relabel(picture_->buttons());
        }
        flow_widget_ = new QWidget(body);
        flow_ = new FlowLayout(flow_widget_);
        flow_->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(flow_widget_);

        for (const Prefix& p : prefix_) {
            auto* btn = new SquareButton(p.first, flow_widget_);
            btn->setRelSize(KEYCODE_BTN_RATIO);
            const int code = p.second;
            connect(btn, &QPushButton::clicked, this, [this, code] { emit keycode_changed(code); });
            flow_->addWidget(btn);
            prefix_buttons_.append(btn);
        }
        body_ = body;
        build_keycode_buttons();
        this->layout()->addWidget(body_);
        // Shown here and now: a child added to a visible widget would otherwise only
        // appear one event-loop turn later.
        body_->show();
        return;
    }
    if (!buttons_current_)
        build_keycode_buttons();
}

void AlternativeDisplay::showEvent(QShowEvent* event)
{
    ensure_built();
    QWidget::showEvent(event);
}

int AlternativeDisplay::count_passing(KeycodeFilter filter) const
{
    int n = 0;
    for (const KeycodeGroup* group : groups_) {
        if (!filter) {
            n += static_cast<int>(group->size());
            continue;
        }
        for (Keycode* entry : *group)
            n += filter(entry->code()) ? 1 : 0;
    }
    return n;
}

void AlternativeDisplay::recreate_buttons(KeycodeFilter filter)
{
    // Lists made only of fixed groups come out the same every time: keep their buttons.
    if (buttons_current_ && filter_ == filter && !per_keyboard_)
        return;
    filter_ = filter;
    buttons_current_ = false;
    passing_ = count_passing(filter);
    if (!body_)
        return;
    if (isVisible()) {
        build_keycode_buttons();
        return;
    }
    // Off screen: the new buttons wait for the next show, but the old ones may stand for
    // catalogue entries that the rebuild has just replaced, so they go now.
    for (SquareButton* btn : keycode_buttons_) {
        flow_->removeWidget(btn);
        btn->hide();
        btn->deleteLater();
    }
    keycode_buttons_.clear();
}

void AlternativeDisplay::build_keycode_buttons()
{
    buttons_current_ = true;
    // Deferred so that a rebuild triggered from a click never deletes the clicked button
    // while it is still emitting.
    for (SquareButton* btn : keycode_buttons_) {
        flow_->removeWidget(btn);
        btn->hide();
        btn->deleteLater();
    }
    keycode_buttons_.clear();

    const bool shown = flow_widget_->isVisible();
    for (const KeycodeGroup* group : groups_) {
        for (Keycode* entry : *group) {
            if (filter_ && !filter_(entry->code()))
                continue;
            SquareButton* btn = make_keycode_button(flow_widget_, entry);
            const int code = entry->code();
            connect(btn, &QPushButton::clicked, this, [this, code] { emit keycode_changed(code); });
            flow_->addWidget(btn);
            keycode_buttons_.append(btn);
        }
    }
    passing_ = keycode_buttons_.size();
    relabel(keycode_buttons_);
    if (shown) {
        for (SquareButton* btn : keycode_buttons_)
            btn->show();
    }
}

void AlternativeDisplay::relabel_buttons()
{
    relabel(keycode_buttons_);
    if (picture_)
        relabel(picture_->buttons());
}

int AlternativeDisplay::required_width() const
{
    if (picture_)
        return picture_->sizeHint().width();
    if (picture_name_.isEmpty())
        return 0;
    const int side = static_cast<int>(std::lround(fontMetrics().height() * KEYCODE_BTN_RATIO));
    return keycode_picture_width(picture_name_, side);
}

DisplayKeyboard* AlternativeDisplay::picture() const
{
    const_cast<AlternativeDisplay*>(this)->ensure_built();
    return picture_;
}

const QList<SquareButton*>& AlternativeDisplay::keycode_buttons() const
{
    const_cast<AlternativeDisplay*>(this)->ensure_built();
    return keycode_buttons_;
}

const QList<SquareButton*>& AlternativeDisplay::prefix_buttons() const
{
    const_cast<AlternativeDisplay*>(this)->ensure_built();
    return prefix_buttons_;
}

Tab::Tab(const QString& title, const QList<AlternativeDisplay*>& alternatives, QWidget* parent)
    : QScrollArea(parent), title_(title), alternatives_(alternatives)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    for (AlternativeDisplay* alt : alternatives_) {
        layout->addWidget(alt);
        connect(alt, &AlternativeDisplay::keycode_changed, this, &Tab::keycode_changed);
        alt->hide();
    }
    layout->addStretch();
    setWidget(content);
    if (!alternatives_.isEmpty())
        alternatives_.last()->show();
}

AlternativeDisplay* Tab::current_alternative() const
{
    for (AlternativeDisplay* alt : alternatives_) {
        if (!alt->isHidden())
            return alt;
    }
    return nullptr;
}

void Tab::recreate_buttons(KeycodeFilter filter)
{
    for (AlternativeDisplay* alt : alternatives_)
        alt->recreate_buttons(filter);
}

void Tab::relabel_buttons()
{
    for (AlternativeDisplay* alt : alternatives_)
        alt->relabel_buttons();
}

bool Tab::has_buttons() const
{
    for (const AlternativeDisplay* alt : alternatives_) {
        if (alt->has_buttons())
            return true;
    }
    return false;
}

void Tab::select_alternative(int width)
{
    // The scroll bar is always shown; its hint is right even before the first layout.
    const int available = width - verticalScrollBar()->sizeHint().width();
    // A page narrower than one button is one whose layout is still to come (a page made
    // while on screen shows its children before it lays them out): building the list
    // that fits there would be wasted.
    const int side = static_cast<int>(std::lround(fontMetrics().height() * KEYCODE_BTN_RATIO));
    AlternativeDisplay* chosen = nullptr;
    for (AlternativeDisplay* alt : alternatives_) {
        if (available >= side && available > alt->required_width()) {
            chosen = alt;
            break;
        }
    }
    for (AlternativeDisplay* alt : alternatives_) {
        if (alt != chosen)
            alt->hide();
    }
    if (chosen)
        chosen->show();
}

void Tab::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    // A shown page wider than its window is in the middle of the window's first layout
    // (it is given its own size hint before the window's): the list that would fit there
    // is not the one that will be seen. The choice waits for the layout to settle.
    if (isVisible() && width > window()->width()) {
        for (AlternativeDisplay* alt : alternatives_)
            alt->hide();
        if (!choice_pending_) {
            choice_pending_ = true;
            QTimer::singleShot(0, this, [this] {
                choice_pending_ = false;
                if (!current_alternative())
                    select_alternative(this->width());
            });
        }
    } else {
        select_alternative(width);
    }
    QScrollArea::resizeEvent(event);
}

SimpleTab::SimpleTab(const QString& title, const KeycodeGroup& group, QWidget* parent)
    : Tab(title, {new AlternativeDisplay(QString(), {&group}, {})}, parent)
{}

FilteredTabbedKeycodes::FilteredTabbedKeycodes(QWidget* parent, KeycodeFilter keycode_filter)
    : QTabWidget(parent), keycode_filter_(keycode_filter)
{
    const QVector<AlternativeDisplay::Prefix> anykey = {{QStringLiteral("万能键"), -1}};
    auto alt = [](const char* picture, std::vector<const KeycodeGroup*> groups,
                  const QVector<AlternativeDisplay::Prefix>& prefix = {}) {
        return new AlternativeDisplay(QString::fromLatin1(picture), std::move(groups), prefix);
    };

    tabs_ = {
        new Tab(
            QStringLiteral("基础键"),
            {alt("ansi_100", {&KEYCODES_SPECIAL, &KEYCODES_SHIFTED}, anykey),
             alt("ansi_80", {&KEYCODES_SPECIAL, &KEYCODES_BASIC_NUMPAD, &KEYCODES_SHIFTED}, anykey),
             alt("ansi_70",
                 {&KEYCODES_SPECIAL, &KEYCODES_BASIC_NUMPAD, &KEYCODES_BASIC_NAV,
                  &KEYCODES_SHIFTED},
                 anykey),
             alt("", {&KEYCODES_SPECIAL, &KEYCODES_BASIC, &KEYCODES_SHIFTED}, anykey)}),
        new Tab(
            QStringLiteral("ISO/JIS"),
            {alt("iso_100", {&KEYCODES_SPECIAL, &KEYCODES_SHIFTED, &KEYCODES_ISO_KR}, anykey),
             alt("iso_80",
                 {&KEYCODES_SPECIAL, &KEYCODES_BASIC_NUMPAD, &KEYCODES_SHIFTED, &KEYCODES_ISO_KR},
                 anykey),
             alt("iso_70",
                 {&KEYCODES_SPECIAL, &KEYCODES_BASIC_NUMPAD, &KEYCODES_BASIC_NAV, &KEYCODES_SHIFTED,
                  &KEYCODES_ISO_KR},
                 anykey),
             alt("", {&KEYCODES_ISO}, anykey)}),
        new SimpleTab(QStringLiteral("切层键"), KEYCODES_LAYERS),
        new Tab(QStringLiteral("QMK功能"),
                {alt("mods", {&KEYCODES_BOOT, &KEYCODES_QUANTUM}),
                 alt("mods_narrow", {&KEYCODES_BOOT, &KEYCODES_QUANTUM}),
                 alt("", {&KEYCODES_BOOT, &KEYCODES_MODIFIERS, &KEYCODES_QUANTUM})}),
        new SimpleTab(QStringLiteral("灯光键"), KEYCODES_LIGHTS),
        new SimpleTab(QStringLiteral("媒体鼠标键"), KEYCODES_MEDIA),
        new SimpleTab(QStringLiteral("MIDI"), KEYCODES_MIDI),
        new SimpleTab(QStringLiteral("轮盘"), KEYCODES_DIAL_BASE),
        new SimpleTab(QStringLiteral("宏功能"), KEYCODES_MACRO),
        new SimpleTab(QStringLiteral("按键复用"), KEYCODES_TAP_DANCE),
        new SimpleTab(QStringLiteral("自定义"), KEYCODES_USER),
        new SimpleTab(QStringLiteral("ZQ新增键"), KEYCODES_ZUHE),
    };
    for (Tab* tab : tabs_) {
        // Pages that are not in the tab bar still belong to the picker.
        tab->setParent(this);
        tab->hide();
        connect(tab, &Tab::keycode_changed, this, &FilteredTabbedKeycodes::on_keycode_changed);
    }
    recreate_keycode_buttons();
    KeycodeDisplay::notify_keymap_override(this);
}

FilteredTabbedKeycodes::~FilteredTabbedKeycodes()
{
    KeycodeDisplay::unregister_keymap_override(this);
}

void FilteredTabbedKeycodes::on_keycode_changed(int code)
{
    if (code == -1)
        emit anykey();
    else
        emit keycode_changed(code);
}

void FilteredTabbedKeycodes::recreate_keycode_buttons()
{
    QList<Tab*> wanted;
    for (Tab* tab : tabs_) {
        tab->recreate_buttons(keycode_filter_);
        if (tab->has_buttons())
            wanted.append(tab);
    }
    // The same tabs as before (as on most keyboard switches): the tab bar stays as it is
    // and is not laid out again.
    QList<Tab*> present;
    for (int i = 0; i < count(); ++i)
        present.append(static_cast<Tab*>(widget(i)));
    if (present == wanted)
        return;

    const QString previous = currentIndex() >= 0 ? tabText(currentIndex()) : QString();

    // Removing the current page shows the next one, which would build its buttons for
    // nothing: take the others first, the current one last.
    const int current = currentIndex();
    for (int i = count() - 1; i >= 0; --i) {
        if (i != current)
            removeTab(i);
    }
    while (count() > 0)
        removeTab(0);

    for (Tab* tab : wanted) {
        const QString title = translated(tab->title());
        const int index = addTab(tab, title);
        if (title == previous)
            setCurrentIndex(index);
    }
}

std::vector<const KeycodeGroup*> FilteredTabbedKeycodes::search_groups() const
{
    std::vector<const KeycodeGroup*> groups;
    for (const Tab* tab : tabs_) {
        if (indexOf(const_cast<Tab*>(tab)) < 0)
            continue;
        const QList<AlternativeDisplay*>& alts = tab->alternatives();
        for (auto it = alts.crbegin(); it != alts.crend(); ++it) {
            for (const KeycodeGroup* group : (*it)->groups()) {
                if (std::find(groups.begin(), groups.end(), group) == groups.end())
                    groups.push_back(group);
            }
        }
    }
    return groups;
}

void FilteredTabbedKeycodes::resizeEvent(QResizeEvent* event)
{
    QTabWidget::resizeEvent(event);
    // Only the current page follows the tab widget's size; the others would first show
    // at a stale size, and build the list that fits it, before their first layout.
    QWidget* current = currentWidget();
    if (!current)
        return;
    for (Tab* tab : tabs_) {
        if (tab != current && tab->geometry() != current->geometry())
            tab->setGeometry(current->geometry());
    }
}

void FilteredTabbedKeycodes::on_keymap_override()
{
    for (Tab* tab : tabs_)
        tab->relabel_buttons();
}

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
    if (basic == basic_ && !searching())
        set->show();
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
    if (!search_results_) {
        search_results_ = new KeycodeSearchResults(this);
        search_results_->setObjectName("keycode_search_results");
        search_results_->hide();
        connect(search_results_, &KeycodeSearchResults::keycode_changed, this,
                &TabbedKeycodes::keycode_changed);
        layout()->addWidget(search_results_);
    }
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
    if (watched == search_field_ && event->type() == QEvent::FocusIn &&
        !search_field_->isClearButtonEnabled())
        search_field_->setClearButtonEnabled(true);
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
