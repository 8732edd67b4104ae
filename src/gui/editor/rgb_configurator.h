#pragma once

#include <QList>

#include "gui/editor/basic_editor.h"

class BasicHandler;
class KeloRGBHandler;
class QGridLayout;
class QPushButton;

// The lighting tab: one grid of rows, grouped by lighting facility, and a save button.
// Every control writes to the keyboard at once; only "保存" makes it persistent.
class RGBConfigurator : public BasicEditor {
    Q_OBJECT
public:
    explicit RGBConfigurator(QWidget* parent = nullptr);

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    // Re-reads all lighting from the keyboard and refills every facility's controls
    // without sending anything back.
    void update_from_keyboard();
    void on_save();

    QGridLayout* container;
    // The facilities in the order their rows appear; made with the page (see
    // build_page()), empty before.
    QList<BasicHandler*> handlers;
    KeloRGBHandler* handler_kelorgb = nullptr;
    QPushButton* save_button;

protected:
    void make_page() override;
    void fill_page() override;
};
