#include "gui/editor/editor_container.h"

#include "gui/editor/basic_editor.h"

EditorContainer::EditorContainer(BasicEditor* ed, QWidget* parent) : LazyPage(parent), editor(ed)
{
    // Qt takes the layout, with its widgets, away from the widget that held it before.
    // The page holds them from the start, so the window's size accounts for every page.
    setLayout(editor);
    connect(this, &EditorContainer::clicked, editor, &BasicEditor::on_container_clicked);
}

EditorContainer::~EditorContainer() = default;

void EditorContainer::build()
{
    editor->build_page();
}

void EditorContainer::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}
