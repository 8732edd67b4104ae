/*
 * Shows the hits of a picker search as a pool of square buttons in a flow layout, under a status
 * line, inside a vertically scrolling area. button() grows the pool only when it is asked for the
 * next index. prepare() fills the pool up to MAX_SHOWN hidden buttons ahead of time. show_hits()
 * binds the first hits to buttons, unbinds and hides the rest, relabels the bound ones and shows
 * them, then updates the status and scrolls to the top. The widget passes itself to KeycodeDisplay
 * when built and unregisters in its destructor, so on_keymap_override() relabels the shown
 * buttons.
 */
#include "gui/widgets/keycode_search_results.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "core/keycodes/keycodes.h"
#include "gui/widgets/flowlayout.h"
#include "gui/widgets/keycode_buttons.h"
#include "gui/widgets/square_button.h"

KeycodeSearchResults::KeycodeSearchResults(QWidget* parent) : QScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    status_ = new QLabel(content);
    status_->setObjectName("keycode_search_status");
    layout->addWidget(status_);
    flow_widget_ = new QWidget(content);
    flow_ = new FlowLayout(flow_widget_);
    flow_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(flow_widget_);
    layout->addStretch();
    setWidget(content);
    KeycodeDisplay::notify_keymap_override(this);
}

KeycodeSearchResults::~KeycodeSearchResults()
{
    KeycodeDisplay::unregister_keymap_override(this);
}

SquareButton* KeycodeSearchResults::button(int index)
{
    // Both callers ask for indices in rising order from 0 or from the pool size, so a missing
    // index is always the next one, and appending keeps pool_[index] at that index.
    if (index < pool_.size())
        return pool_[index];
    auto* btn = new SquareButton(flow_widget_);
    btn->setRelSize(KEYCODE_BTN_RATIO);
    // The entry is read at click time: the same button serves many searches.
    connect(btn, &QPushButton::clicked, this, [this, btn] {
        if (const Keycode* entry = btn->keycode())
            emit keycode_changed(entry->code());
    });
    flow_->addWidget(btn);
    pool_.append(btn);
    return btn;
}

void KeycodeSearchResults::prepare()
{
    ensurePolished();
    for (int i = pool_.size(); i < MAX_SHOWN; ++i) {
        SquareButton* btn = button(i);
        // Explicitly hidden: a button added to a shown layout would otherwise show itself.
        btn->hide();
        btn->ensurePolished();
    }
}

void KeycodeSearchResults::show_hits(const std::vector<const Keycode*>& hits)
{
    // Every hit is counted, but at most MAX_SHOWN get buttons: 400 hits give total_ 400 and 150
    // shown.
    total_ = static_cast<int>(hits.size());
    const int shown = std::min(total_, MAX_SHOWN);
    for (int i = 0; i < shown; ++i) {
        SquareButton* btn = button(i);
        btn->set_keycode(hits[i]);
        btn->setToolTip(Keycode::tooltip(hits[i]->code()).value_or(QString()));
    }
    // Spare buttons drop their entry as well as hiding, so the click handler finds no keycode on
    // them and emits nothing.
    for (int i = shown; i < pool_.size(); ++i) {
        pool_[i]->set_keycode(nullptr);
        pool_[i]->hide();
    }
    // shown_ must be set before the relabel, which reads only the first shown_ buttons, and the
    // relabel comes before show() so buttons never appear with old labels.
    shown_ = shown;
    on_keymap_override();
    for (int i = 0; i < shown; ++i)
        pool_[i]->show();
    status_->setText(status());
    // A new search starts at the top of the list.
    verticalScrollBar()->setValue(0);
}

void KeycodeSearchResults::clear()
{
    // With no hits, total_ and shown_ become 0, every pooled button is unbound and hidden, and the
    // status reads the no-match text.
    show_hits({});
}

QString KeycodeSearchResults::status() const
{
    // Three cases: no hits; more hits than shown (400 and 150), with a hint to keep typing; or all
    // hits shown.
    if (total_ == 0)
        return tr("没有匹配的键码");
    if (total_ > shown_)
        return tr("找到 %1 个键码，显示前 %2 个，继续输入可缩小范围").arg(total_).arg(shown_);
    return tr("找到 %1 个键码").arg(total_);
}

void KeycodeSearchResults::on_keymap_override()
{
    // shown_ never exceeds the pool size, because show_hits() has just made a button for each
    // shown hit.
    std::vector<KeycodeButtonItem*> items(pool_.begin(), pool_.begin() + shown_);
    KeycodeDisplay::relabel_buttons(items);
}
