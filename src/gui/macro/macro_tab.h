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

// One macro's page: its rows in a scroll area and the buttons below them. The widgets
// are made by ensure_built(), when the page is first shown or used; until then the page
// keeps its actions without any widget.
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

    // Makes the rows and buttons (in the widget holding this layout), once.
    void ensure_built();
    bool built() const { return built_; }

    // Replaces the page's actions; a page not built yet makes no widget for them.
    // Actions of no known kind are dropped.
    void set_actions(const MacroActions& actions);
    // The editing operations below build the page first.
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
    // Rows and buttons: empty or null until built.
    QList<MacroLine*> lines;
    QGridLayout* container = nullptr;
    QPushButton* btn_text_window = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_tap_enter = nullptr;
    QPushButton* btn_record = nullptr;
    QPushButton* btn_record_stop = nullptr;
    QPointer<TextboxWindow> text_window;

signals:
    void changed();
    void record(MacroTab* tab, bool append);
    void record_stop();

private:
    void add_line(BasicActionUI* ui);

    bool enable_recorder_;
    bool recording_ = false;
    bool built_ = false;
    // The actions while the page is not built.
    MacroActions pending_;
};
