/*
 * A check box whose style sheet sets its padding to zero.
 */
#include "gui/widgets/checkbox_no_padding.h"

CheckBoxNoPadding::CheckBoxNoPadding(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setStyleSheet("QCheckBox { padding: 0; }");
}
