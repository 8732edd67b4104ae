#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// A modal window for editing a text (a macro as JSON), with copy, paste, and import and
// export of files through Ctrl+O and Ctrl+S. Accepted means "apply".
class TextboxWindow : public QDialog {
    Q_OBJECT
public:
    // file_extension without the dot ("kem"), file_type the name in the file filter
    // ("Kelo宏文件"), encoding the name of the text encoding of files ("UTF-8").
    TextboxWindow(const QString& text, const QString& file_extension, const QString& file_type,
                  const QString& encoding, QWidget* parent = nullptr);

    QString get_text() const;

    // Ask for a file and replace the whole text with it / write the text to it. A file
    // that cannot be read, is not in the encoding or not JSON is reported and changes
    // nothing.
    void on_import();
    void on_export();

    QPlainTextEdit* textbox;
    QPushButton* btn_copy;
    QPushButton* btn_paste;
    QPushButton* btn_apply;
    QPushButton* btn_cancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // True when the key press was one of the window's own keys.
    bool handle_key(QKeyEvent* event);
    QString file_filter() const;

    QString file_extension_;
    QString file_type_;
    QString encoding_;
};
