#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include "gui/widgets/alternative_display.h"
#include "gui/widgets/keycode_buttons.h"

class KeycodeGroup;

// A scrolling page of the picker holding one or more alternatives, widest first; after
// each resize only the first one that fits is shown.
class Tab : public QScrollArea {
    Q_OBJECT

public:
    // The title is the untranslated text; the picker translates it.
    Tab(const QString& title, const QList<AlternativeDisplay*>& alternatives,
        QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QList<AlternativeDisplay*>& alternatives() const { return alternatives_; }
    AlternativeDisplay* current_alternative() const;

    void recreate_buttons(KeycodeFilter filter);
    void relabel_buttons();
    bool has_buttons() const;
    // Shows the widest alternative that fits width (none below one button's width).
    void select_alternative(int width);

signals:
    void keycode_changed(int code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title_;
    QList<AlternativeDisplay*> alternatives_;
    bool choice_pending_ = false;
};

// A tab with a single list of keycodes and no picture.
class SimpleTab : public Tab {
    Q_OBJECT

public:
    SimpleTab(const QString& title, const KeycodeGroup& group, QWidget* parent = nullptr);
};
