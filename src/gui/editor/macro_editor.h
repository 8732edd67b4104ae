#pragma once

#include <QByteArray>
#include <QList>

#include "core/macro/macro_action.h"
#include "core/macro/macro_key.h"
#include "gui/editor/basic_editor.h"

class Error;
class Keyboard;
class KeystrokeRecorder;
class MacroTab;
class QLabel;
class QPushButton;
class QWidget;
class TabWidgetWithKeycodes;

// The macros tab: one page per macro of the keyboard, the memory gauge, Save and Revert,
// and recording of keystrokes into a page.
class MacroRecorder : public BasicEditor {
    Q_OBJECT
public:
    // Pages the editor has; macros of a keyboard beyond them are kept as they are.
    static constexpr int MAX_MACROS = 32;

    explicit MacroRecorder(QWidget* parent = nullptr);
    ~MacroRecorder() override;

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // The whole buffer image: the pages' macros, then the macros beyond the pages
    // exactly as read. Throws when an action cannot be stored (a NUL in a text).
    QByteArray serialize() const;
    void deserialize(const QByteArray& data);
    // Gauge, Save button and tab titles after any edit.
    void on_change();
    void update_tab_titles();
    void on_save();
    void on_revert();

    // Replaces the platform recorder (tests); the editor takes ownership.
    void set_recorder(KeystrokeRecorder* recorder);

    Keyboard* keyboard = nullptr;
    bool suppress_change = false;
    KeySequence keystrokes;
    QList<MacroTab*> macro_tabs;
    QList<QWidget*> macro_tab_w;
    KeystrokeRecorder* recorder = nullptr;
    MacroTab* recording_tab = nullptr;
    bool recording_append = false;
    TabWidgetWithKeycodes* tabs;
    QLabel* lbl_memory;
    // Says that the keyboard has macros beyond the pages, hidden otherwise.
    QLabel* lbl_extra;
    QPushButton* btn_save;
    QPushButton* btn_revert;
    // The raw bytes of the macros beyond the pages, as last read or written.
    QList<QByteArray> kept_macros;
    // Each page's macro as last read or written: its bytes and the actions shown for
    // them. A page still showing those actions is stored with those very bytes.
    QList<QByteArray> loaded_pieces;
    std::vector<MacroActions> loaded_actions;

private:
    void on_record(MacroTab* tab, bool append);
    void on_record_stop();
    void on_keystroke(KeyPtr record);
    void on_recorder_stopped();
    void connect_recorder();
    int shown_pages() const;
    // The bytes page x stores: as read while its actions are unchanged, else encoded.
    QByteArray page_bytes(int x) const;
    // The pages as they are now are what the keyboard holds.
    void remember_loaded(const QByteArray& data);
    // The kept keyboard object, or null once its device dropped it.
    Keyboard* live_keyboard() const;
    // Why the pages cannot be stored, for the gauge.
    QString storing_problem(const Error& e) const;

    std::shared_ptr<KeloDevice> keyboard_device;
    // A recording abandoned by a rebuild leaves the pages alone.
    bool discard_recording_ = false;
};
