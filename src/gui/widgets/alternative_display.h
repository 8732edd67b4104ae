#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>

#include <vector>

#include "gui/widgets/display_keyboard.h"
#include "gui/widgets/keycode_buttons.h"

class FlowLayout;
class KeycodeGroup;
class SquareButton;

// One way of showing a tab: an optional picture above a flow of prefix buttons and
// one button per code of its groups that passes the filter. Its widgets are made the
// first time it is shown (or its buttons are asked for): a picker holds a few thousand
// buttons of which one page is on screen.
class AlternativeDisplay : public QWidget {
    Q_OBJECT

public:
    using Prefix = QPair<QString, int>;

    AlternativeDisplay(const QString& picture, std::vector<const KeycodeGroup*> groups,
                       const QVector<Prefix>& prefix, QWidget* parent = nullptr);

    // Takes the filter; the buttons follow now when they exist and are on screen,
    // otherwise when they are next shown or asked for.
    void recreate_buttons(KeycodeFilter filter);
    void relabel_buttons();
    // Whether some code of its groups passes the filter (known without any button).
    bool has_buttons() const { return passing_ > 0; }
    // The width the alternative needs: its picture's, 0 without picture.
    int required_width() const;

    // Makes the widgets and brings the buttons up to date with the filter.
    void ensure_built();
    bool is_built() const { return body_ != nullptr; }

    DisplayKeyboard* picture() const;
    const std::vector<const KeycodeGroup*>& groups() const { return groups_; }
    const QList<SquareButton*>& keycode_buttons() const;
    const QList<SquareButton*>& prefix_buttons() const;

signals:
    void keycode_changed(int code);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_keycode_buttons();
    int count_passing(KeycodeFilter filter) const;

    QString picture_name_;
    std::vector<const KeycodeGroup*> groups_;
    QVector<Prefix> prefix_;
    QWidget* body_ = nullptr;
    DisplayKeyboard* picture_ = nullptr;
    QWidget* flow_widget_ = nullptr;
    FlowLayout* flow_ = nullptr;
    QList<SquareButton*> prefix_buttons_;
    QList<SquareButton*> keycode_buttons_;
    bool per_keyboard_ = false;
    // The filter asked for, and the one the present keycode buttons were made with.
    KeycodeFilter filter_ = nullptr;
    bool buttons_current_ = false;
    int passing_ = 0;
};
