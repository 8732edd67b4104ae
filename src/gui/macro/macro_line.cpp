/*
 * One macro row ties four widgets in a grid row to the page that owns it. The arrows and the
 * remove button call back into the page, which reorders or removes rows and reinserts them. The
 * kind selector swaps in a fresh editor for a new, empty action of the chosen kind. Each editor's
 * changed() is forwarded through the row's changed().
 */
#include "gui/macro/macro_line.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "gui/macro/action_ui.h"
#include "gui/macro/macro_tab.h"

// action_ui starts null and is set by attach() at the end, which also connects its signal.
MacroLine::MacroLine(MacroTab* parent, BasicActionUI* action_ui)
    : QObject(parent), parent(parent), container(parent->container), action_ui(nullptr)
{
    w_arrows = new QWidget();
    auto* arrows = new QHBoxLayout(w_arrows);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    btn_up = new QPushButton("▲");
    btn_up->setObjectName("macro_line_up");
    btn_down = new QPushButton("▼");
    btn_down->setObjectName("macro_line_down");
    for (QPushButton* b : {btn_up, btn_down}) {
        b->setFixedWidth(b->fontMetrics().height() * 2);
        arrows->addWidget(b);
    }
    connect(btn_up, &QPushButton::clicked, this, [this] { this->parent->on_move(this, -1); });
    connect(btn_down, &QPushButton::clicked, this, [this] { this->parent->on_move(this, 1); });

    select_type = new QComboBox();
    select_type->setObjectName("macro_line_kind");
    const QList<ActionKind> kinds = action_kinds(parent->kelo_protocol);
    for (const ActionKind& kind : kinds)
        select_type->addItem(QCoreApplication::translate("MacroRecorder", kind.title));
    // A kind that is not offered gives index -1 and an empty selection. This is set before the
    // signal is connected, so building the row never triggers a kind change.
    select_type->setCurrentIndex(action_kind_index(kinds, *action_ui->act));
    connect(select_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MacroLine::on_change_type);

    btn_remove = new QPushButton("×");
    btn_remove->setObjectName("macro_line_remove");
    btn_remove->setFixedWidth(btn_remove->fontMetrics().height() * 2);
    connect(btn_remove, &QPushButton::clicked, this, [this] { this->parent->on_remove(this); });

    attach(action_ui);
}

MacroLine::~MacroLine() = default;

void MacroLine::attach(BasicActionUI* ui)
{
    action_ui = ui;
    connect(action_ui, &BasicActionUI::changed, this, &MacroLine::changed);
}

void MacroLine::insert(int new_row)
{
    row = new_row;
    // Columns are fixed: 0 arrows, 1 kind, 2 editor, 3 remove.
    container->addWidget(w_arrows, row, 0);
    container->addWidget(select_type, row, 1);
    container->addWidget(action_ui, row, 2);
    container->addWidget(btn_remove, row, 3);
}

void MacroLine::remove()
{
    // removeWidget only takes the widgets out of the grid; they stay alive for a later insert().
    for (QWidget* w : {w_arrows, static_cast<QWidget*>(select_type),
                       static_cast<QWidget*>(action_ui), static_cast<QWidget*>(btn_remove)})
        container->removeWidget(w);
}

void MacroLine::delete_widgets()
{
    // The action editor may hold the tray through one of its key choosers.
    TabbedKeycodes::close_tray();
    for (QWidget* w : {w_arrows, static_cast<QWidget*>(select_type),
                       static_cast<QWidget*>(action_ui), static_cast<QWidget*>(btn_remove)}) {
        w->hide();
        // Deletion is deferred because this can run from the remove button's own clicked signal.
        w->deleteLater();
    }
}

void MacroLine::on_change_type(int index)
{
    const QList<ActionKind> kinds = action_kinds(parent->kelo_protocol);
    // Ignores -1, which a combo box reports when it is cleared.
    if (index < 0 || index >= kinds.size())
        return;
    TabbedKeycodes::close_tray();
    container->removeWidget(action_ui);
    action_ui->hide();
    action_ui->deleteLater();
    // The new editor holds a fresh empty action, so the old action's contents are dropped.
    BasicActionUI* ui = ui_action(tag_to_action(kinds[index].tag));
    // The editor's keys are restricted before it is attached, as the MacroLine constructor
    // requires.
    parent->restrict_keys(ui);
    attach(ui);
    // The new editor goes into the stored row, and changed() is emitted because the macro now
    // differs.
    container->addWidget(action_ui, row, 2);
    emit changed();
}
