#include "gui/widgets/keycode_buttons.h"

#include <vector>

#include "core/keycodes/keycodes.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/square_button.h"

bool keycode_filter_any(int)
{
    return true;
}

bool keycode_filter_masked(int code)
{
    return code < 256;
}

SquareButton* make_keycode_button(QWidget* parent, const Keycode* entry)
{
    auto* btn = new SquareButton(parent);
    btn->setRelSize(KEYCODE_BTN_RATIO);
    // A page holds a hundred keys or more; Tab passes over them (the search field reaches
    // any of them from the keyboard).
    btn->setFocusPolicy(Qt::ClickFocus);
    btn->set_keycode(entry);
    if (const auto tip = Keycode::tooltip(entry->code()))
        btn->setToolTip(*tip);
    return btn;
}

void relabel_keycode_buttons(const QList<SquareButton*>& buttons)
{
    std::vector<KeycodeButtonItem*> items(buttons.begin(), buttons.end());
    KeycodeDisplay::relabel_buttons(items);
}
