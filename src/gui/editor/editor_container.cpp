#include "gui/editor/editor_container.h"

#include "gui/editor/basic_editor.h"

EditorContainer::EditorContainer(BasicEditor* ed, QWidget* parent) : QWidget(parent), editor(ed)
{
    // Qt takes the layout, with its widgets, away from the page that held it before.
    setLayout(editor);
    connect(this, &EditorContainer::clicked, editor, &BasicEditor::on_container_clicked);
}

EditorContainer::~EditorContainer() = default;

void EditorContainer::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}
