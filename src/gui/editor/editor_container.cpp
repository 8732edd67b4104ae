#include "gui/editor/editor_container.h"

#include "gui/editor/basic_editor.h"

EditorContainer::EditorContainer(BasicEditor* ed, QWidget* parent) : LazyPage(parent), editor(ed)
{
    connect(this, &EditorContainer::clicked, editor, &BasicEditor::on_container_clicked);
}

EditorContainer::~EditorContainer() = default;

void EditorContainer::build()
{
    // While the editor's widgets are still off screen.
    editor->build_page();
    // Qt takes the layout, with its widgets, away from the widget that held it before.
    setLayout(editor);
}

void EditorContainer::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}
