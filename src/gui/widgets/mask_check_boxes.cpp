/*
 * Edits a bit mask through a grid of check boxes, one per label. load() sets each box from its
 * bit, save() rebuilds the mask from the boxes, and any box's state change is passed on as
 * changed().
 */
#include "gui/widgets/mask_check_boxes.h"

#include <QGridLayout>

#include "gui/widgets/checkbox_no_padding.h"

MaskCheckBoxes::MaskCheckBoxes(const QStringList& labels, int columns, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int x = 0; x < labels.size(); ++x) {
        auto* box = new CheckBoxNoPadding(labels[x]);
        connect(box, &QCheckBox::stateChanged, this, &MaskCheckBoxes::changed);
        // Row-major placement: with 3 columns, box 4 goes to row 1, column 1. columns must not be
        // zero.
        grid->addWidget(box, x / columns, x % columns);
        checkboxes.append(box);
    }
}

void MaskCheckBoxes::load(int mask)
{
    for (int x = 0; x < checkboxes.size(); ++x)
        checkboxes[x]->setChecked(mask & (1 << x));
}

int MaskCheckBoxes::save() const
{
    int mask = 0;
    for (int x = 0; x < checkboxes.size(); ++x)
        if (checkboxes[x]->isChecked())
            mask |= 1 << x;
    return mask;
}
