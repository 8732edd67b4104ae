#pragma once

#include <QCheckBox>

// A check box without the style's padding, for dense grids.
class CheckBoxNoPadding : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBoxNoPadding(const QString& text = QString(), QWidget* parent = nullptr);
};
