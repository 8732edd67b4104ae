#pragma once

#include <QWidget>

class BasicEditor;

// One tab page: a widget whose layout is the editor. Presses on the page's empty area
// go to the editor. A widget deletes its layout with it: whoever drops a container
// first moves the editor to another widget (setLayout on that widget does it).
class EditorContainer : public QWidget {
    Q_OBJECT
public:
    explicit EditorContainer(BasicEditor* editor, QWidget* parent = nullptr);
    ~EditorContainer() override;

    BasicEditor* editor;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
