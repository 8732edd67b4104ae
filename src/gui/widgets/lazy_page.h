#pragma once

#include <QWidget>

#include <functional>

class QTabWidget;

// A page whose contents are made the first time it is shown or a caller asks for them:
// a tab widget may hold many pages, and most of them are never looked at. Until then
// the page is an empty widget that costs next to nothing to create, lay out or keep.
class LazyPage : public QWidget {
    Q_OBJECT
public:
    explicit LazyPage(QWidget* parent = nullptr);
    // A page whose contents build makes.
    explicit LazyPage(std::function<void()> build, QWidget* parent = nullptr);

    bool built() const { return built_; }
    // Makes the contents now, once.
    void ensure_built();

protected:
    // Makes the contents; called once, the first time they are needed.
    virtual void build();
    void showEvent(QShowEvent* event) override;

private:
    // Puts the widgets made by build() into the Tab order where the page stands.
    void place_in_focus_chain(const QList<QWidget*>& made);

    std::function<void()> build_;
    bool built_ = false;
};

// Shows the children added to a holder that is on screen (children added to a visible
// widget otherwise appear only one event loop pass later); those hidden on purpose stay
// hidden.
void show_added_children(QWidget* holder);

// Removes every page of tabs without showing (and so building) the pages on the way:
// removing the current page shows the next one, so it goes last.
void remove_all_tabs(QTabWidget* tabs);
