/*
 * A lazily built panel of keycode buttons: an optional keyboard picture on top, then prefix
 * buttons and one button per keycode of its groups, all in one flow layout. Nothing is made until
 * the first show or the first call to an accessor, which go through ensure_built. Every click, on
 * the picture or on a button, comes out as keycode_changed with that key's code. recreate_buttons
 * applies a filter and, when the widget is hidden, leaves the new buttons to the next
 * ensure_built.
 */
#include "gui/widgets/alternative_display.h"

#include <QVBoxLayout>

#include <cmath>

#include "core/keycodes/keycodes.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/keycode_pictures.h"
#include "gui/widgets/square_button.h"

namespace {

// Groups that the catalogue refills for every keyboard.
bool is_per_keyboard(const KeycodeGroup* group)
{
    // Any group listed here makes recreate_buttons rebuild every time, even when the filter is
    // unchanged.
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

}  // namespace

AlternativeDisplay::AlternativeDisplay(const QString& picture,
                                       std::vector<const KeycodeGroup*> groups,
                                       const QVector<Prefix>& prefix, QWidget* parent)
    : QWidget(parent), picture_name_(picture), groups_(std::move(groups)), prefix_(prefix)
{
    // The groups are fixed at construction, so this flag is computed once: true if any group is
    // per-keyboard.
    for (const KeycodeGroup* group : groups_)
        per_keyboard_ = per_keyboard_ || is_per_keyboard(group);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The first call builds the whole body. Later calls only rebuild the keycode buttons, and only
// when recreate_buttons marked them stale while the widget was hidden.
void AlternativeDisplay::ensure_built()
{
    if (!body_) {
        // Filled while it has no parent, so nothing is shown or laid out twice.
        auto* body = new QWidget();
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        if (!picture_name_.isEmpty()) {
            // The picture exists only when a picture name was given, so picture() may return
            // nullptr.
            picture_ = new DisplayKeyboard(keycode_picture(picture_name_), body);
            connect(picture_, &DisplayKeyboard::keycode_changed, this,
                    &AlternativeDisplay::keycode_changed);
            layout->addWidget(picture_, 0, Qt::AlignHCenter);
            relabel_keycode_buttons(picture_->buttons());
        }
        flow_widget_ = new QWidget(body);
        flow_ = new FlowLayout(flow_widget_);
        flow_->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(flow_widget_);

        for (const Prefix& p : prefix_) {
            auto* btn = new SquareButton(p.first, flow_widget_);
            btn->setRelSize(KEYCODE_BTN_RATIO);
            btn->setFocusPolicy(Qt::ClickFocus);
            // The code is copied into the lambda, so each prefix button keeps emitting its own
            // value.
            const int code = p.second;
            connect(btn, &QPushButton::clicked, this, [this, code] { emit keycode_changed(code); });
            flow_->addWidget(btn);
            prefix_buttons_.append(btn);
        }
        body_ = body;
        // At this point flow_widget_ is not visible yet, so the new buttons are not shown one by
        // one. body_->show() below shows them all together.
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

// Without a filter, whole group sizes are added. For example, groups of 10 and 5 entries give 15.
// With a filter, each entry is tested.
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
    // The count is kept up to date even before anything is built, so it is known without making
    // any buttons.
    passing_ = count_passing(filter);
    // Before the first build there are no buttons to drop, and the first show builds with filter_.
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

    // Read before adding: a button added to a visible parent stays hidden until it is shown
    // explicitly.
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
    // From here the count matches the buttons actually made.
    passing_ = keycode_buttons_.size();
    relabel_keycode_buttons(keycode_buttons_);
    if (shown) {
        for (SquareButton* btn : keycode_buttons_)
            btn->show();
    }
}

void AlternativeDisplay::relabel_buttons()
{
    relabel_keycode_buttons(keycode_buttons_);
    if (picture_)
        relabel_keycode_buttons(picture_->buttons());
}

int AlternativeDisplay::required_width() const
{
    // A built picture gives its exact width. Otherwise the width is estimated from the font height
    // times KEYCODE_BTN_RATIO, without building anything.
    if (picture_)
        return picture_->sizeHint().width();
    if (picture_name_.isEmpty())
        return 0;
    const int side = static_cast<int>(std::lround(fontMetrics().height() * KEYCODE_BTN_RATIO));
    return keycode_picture_width(picture_name_, side);
}

DisplayKeyboard* AlternativeDisplay::picture() const
{
    // The accessors build on demand so callers get real widgets before the first show. const_cast
    // is needed because building changes the widget.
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
