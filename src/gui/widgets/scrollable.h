#pragma once

class QLayout;
class QScrollArea;

// A frameless, transparent scroll area whose content widget (object name "w") holds
// layout and follows the area's size.
QScrollArea* make_scrollable(QLayout* layout);
