#pragma once

#include <QDialog>
#include <QString>

#include "core/protocol/layout_diff.h"

class QPlainTextEdit;
class QPushButton;

// Shows what restoring a layout file would change on the open keyboard, before anything
// is written, and lets the user write it or cancel.
class RestorePreview : public QDialog {
    Q_OBJECT
public:
    explicit RestorePreview(const LayoutDiff& diff, QWidget* parent = nullptr);

    // Asks through the preview; true when the user chose to write. A file that changes
    // nothing is only reported as such (false). In the test mode of Dialogs the preview
    // is a question answered from its queue, with the report as its text.
    static bool confirm(QWidget* parent, const LayoutDiff& diff);

    // The comparison, one line per section with its count and one indented line per
    // changed key, encoder or setting.
    static QString report_text(const LayoutDiff& diff);

    QPlainTextEdit* report = nullptr;
    QPushButton* btn_write = nullptr;
};
