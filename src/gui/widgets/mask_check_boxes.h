#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class CheckBoxNoPadding;

// A bit mask as check boxes on a grid, filled row by row: box x stands for bit x.
class MaskCheckBoxes : public QWidget {
    Q_OBJECT
public:
    MaskCheckBoxes(const QStringList& labels, int columns, QWidget* parent = nullptr);
    void load(int mask);
    int save() const;

    QList<CheckBoxNoPadding*> checkboxes;

signals:
    void changed();
};
