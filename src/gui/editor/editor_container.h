#pragma once

#include "gui/widgets/lazy_page.h"

class BasicEditor;

// One tab page: a widget whose layout is the editor. Presses on the page's empty area
// go to the editor. What the editor leaves out until it is needed (its build_page())
// is made when the page is first shown or ensure_built() asks. A widget deletes its
// layout with it: whoever drops a container first moves the editor to another widget
// (setLayout on that widget does it).
class EditorContainer : public LazyPage {
    Q_OBJECT
public:
    explicit EditorContainer(BasicEditor* editor, QWidget* parent = nullptr);
    ~EditorContainer() override;

    BasicEditor* editor;

signals:
    void clicked();

protected:
    void build() override;
    void mousePressEvent(QMouseEvent* event) override;
};
