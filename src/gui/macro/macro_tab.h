#pragma once

#include <QList>
#include <QPointer>
#include <QVBoxLayout>

#include "core/macro/macro_action.h"
#include "gui/widgets/tabbed_keycodes.h"

class BasicActionUI;
class MacroLine;
class QGridLayout;
class QPushButton;
class TextboxWindow;

// One macro's page: its rows in a scroll area and the buttons below them.
class MacroTab : public QVBoxLayout {
    Q_OBJECT
public:
    explicit MacroTab(bool enable_recorder, QWidget* parent = nullptr);
    ~MacroTab() override;

    // The keyboard's protocol version: decides the kinds offered and the key restriction
    // of the rows created from now on.
    void set_kelo_protocol(int version);
    // Restricts an editor's keys to basic keycodes below the protocol version that
    // stores the others.
    void restrict_keys(BasicActionUI* ui) const;

    void add_action(BasicActionUI* ui);
    void on_remove(MacroLine* line);
    void clear();
    void on_move(MacroLine* line, int offset);
    MacroActions actions() const;

    // Whether the record button is offered (there is a recorder).
    void set_recorder_enabled(bool on);
    void pre_record();
    void post_record();

    // The page's actions as the text window shows them.
    QString actions_text() const;
    // Replaces the page's actions with the ones of a JSON text. Throws ValueError for
    // text that is not JSON (the page stays as it was); elements that are malformed, or
    // need what this keyboard lacks, are skipped and reported in one message.
    void apply_text(const QString& text);
    // Opens the text window; applying it calls apply_text().
    void open_text_window();

    int kelo_protocol = 0;
    QList<MacroLine*> lines;
    QGridLayout* container;
    QPushButton* btn_text_window;
    QPushButton* btn_add;
    QPushButton* btn_tap_enter;
    QPushButton* btn_record;
    QPushButton* btn_record_stop;
    QPointer<TextboxWindow> text_window;

signals:
    void changed();
    void record(MacroTab* tab, bool append);
    void record_stop();

private:
    bool enable_recorder_;
    bool recording_ = false;
};
