#pragma once

#include <QList>
#include <QScrollArea>

#include <vector>

#include "gui/widgets/keycode_display.h"

class FlowLayout;
class Keycode;
class QLabel;
class SquareButton;

// The page a picker shows while its search field holds text: one button per hit, best
// first, and a line saying how many there are. Buttons are kept between searches and
// handed the next hits, so a keystroke makes new ones only when it finds more than ever.
class KeycodeSearchResults : public QScrollArea, public KeymapOverrideClient {
    Q_OBJECT

public:
    // More hits than this are counted but not shown: the user types on to narrow them.
    static constexpr int MAX_SHOWN = 150;

    explicit KeycodeSearchResults(QWidget* parent = nullptr);
    ~KeycodeSearchResults() override;

    void show_hits(const std::vector<const Keycode*>& hits);
    // Makes and polishes every button a search can show, hidden, so that the first
    // keystroke only labels them.
    void prepare();
    // Forgets the entries: the catalogue they came from is being rebuilt.
    void clear();

    // The buttons of the hits shown, in order.
    QList<SquareButton*> hit_buttons() const { return pool_.mid(0, shown_); }
    int hit_count() const { return total_; }
    QString status() const;

    void on_keymap_override() override;

signals:
    void keycode_changed(int code);

private:
    SquareButton* button(int index);

    QLabel* status_ = nullptr;
    QWidget* flow_widget_ = nullptr;
    FlowLayout* flow_ = nullptr;
    QList<SquareButton*> pool_;
    int shown_ = 0;
    int total_ = 0;
};
