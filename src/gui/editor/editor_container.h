#pragma once

#include "gui/widgets/lazy_page.h"

class BasicEditor;

// One tab page: a widget whose layout is the editor. Presses on the page's empty area
// go to the editor. The page takes the editor (and so its widgets) when it is first
// shown or ensure_built() asks: until then the editor stays with whoever held it, and
// a page nobody opened costs nothing to lay out. A widget deletes its layout with it:
// whoever drops a container that took its editor first moves the editor to another
// widget (setLayout on that widget does it).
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
