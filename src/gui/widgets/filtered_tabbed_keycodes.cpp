#include "gui/widgets/filtered_tabbed_keycodes.h"

#include <QCoreApplication>
#include <QVector>

#include <algorithm>

#include "core/keycodes/keycodes.h"
#include "gui/widgets/lazy_page.h"

namespace {

QString translated(const QString& title)
{
    return QCoreApplication::translate("TabbedKeycodes", title.toUtf8().constData());
}

}  // namespace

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

    // Only the tabs that come or go change: the others keep their place in the tab bar,
    // and the current one stays current. Without it the first tab becomes current,
    // before the others go, so that no page going away is shown on the way.
    for (int k = 0; k < wanted.size(); ++k) {
        if (indexOf(wanted[k]) >= 0)
            continue;
        const int at = k == 0 ? 0 : indexOf(wanted[k - 1]) + 1;
        insertTab(at, wanted[k], translated(wanted[k]->title()));
    }
    if (!wanted.isEmpty() && !wanted.contains(static_cast<Tab*>(currentWidget())))
        setCurrentWidget(wanted.first());
    for (int i = count() - 1; i >= 0; --i) {
        if (i != currentIndex() && !wanted.contains(static_cast<Tab*>(widget(i))))
            removeTab(i);
    }
    if (wanted.isEmpty())
        remove_all_tabs(this);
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
