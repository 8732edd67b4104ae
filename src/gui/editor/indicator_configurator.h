#pragma once

#include "gui/editor/basic_editor.h"

class IndicatorsRGBHandler;
class QGridLayout;
class QPushButton;

// The lock-indicator tab: effect, LEDs, colour and brightness of Num, Caps and Scroll
// Lock, stored by its own save request.
class IndicatorConfigurator : public BasicEditor {
    Q_OBJECT
public:
    explicit IndicatorConfigurator(QWidget* parent = nullptr);

    bool valid() override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;
    void update_from_keyboard();
    void on_save();

    QGridLayout* container;
    // Made with the page (see build_page()), null before.
    IndicatorsRGBHandler* handler = nullptr;
    QPushButton* save_button;

protected:
    void make_page() override;
    void fill_page() override;
};
