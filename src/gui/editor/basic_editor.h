#pragma once

#include <QVBoxLayout>

#include <memory>

class KeloDevice;

// The base of every editor tab. An editor is a vertical layout; the main window wraps
// it in an EditorContainer whenever it is shown as a tab.
class BasicEditor : public QVBoxLayout {
    Q_OBJECT
public:
    explicit BasicEditor(QWidget* parent = nullptr);
    ~BasicEditor() override;

    // Whether the editor applies to its current device.
    virtual bool valid() = 0;
    // Takes a new current device (keyboard, bootloader or none). Overrides call the
    // base first, then rebuild their widgets when valid().
    virtual void rebuild(std::shared_ptr<KeloDevice> device);
    // A mouse press on the empty area of the editor's page.
    virtual void on_container_clicked();
    // The editor's page became / stopped being the current tab.
    virtual void activate();
    virtual void deactivate();
    // Makes what the editor leaves out until its page is first shown (or asked for),
    // once, and fills it with what the last rebuild read: called by the page before it
    // takes the editor.
    void build_page();

    std::shared_ptr<KeloDevice> device;

protected:
    // Whether the widget holding the editor is on screen.
    bool page_visible() const;
    // Whether the parts made with the page exist; a page on screen already (a rebuild
    // while it is shown) makes them now, unfilled: the rebuild fills them.
    bool ensure_page();
    // The costly parts of the page, made once, and their filling from the last read.
    virtual void make_page() {}
    virtual void fill_page() {}

private:
    bool page_built_ = false;
};
