#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every blocking dialog of the program goes through here, so that a test can answer it
// in advance and read back what would have been shown.
class Dialogs {
public:
    enum class Kind { Plain, Information, Warning, Question, About, OpenFile, SaveFile, Color };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        QString folder;  // where a file dialog opens
    };

    // Boxes show their text as written: texts may quote a user's file or macro, so
    // nothing in them is read as markup, and line breaks stay.
    // Plain modal box with one OK button, no icon (the restart notice and the like).
    static void message(QWidget* parent, const QString& text, const QString& title = QString());
    static void information(QWidget* parent, const QString& title, const QString& text);
    static void warning(QWidget* parent, const QString& title, const QString& text);
    // A warning whose text is the program's own rich text with links, which the box
    // opens in the system's browser.
    static void warning_with_links(QWidget* parent, const QString& title, const QString& html);
    // Yes/No question; returns the button pressed.
    static QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static void about(QWidget* parent, const QString& title, const QString& text);

    // Empty result: the dialog was cancelled. Each opens in the folder last used for
    // files of its suffix, else in the user's home.
    static QString open_file(QWidget* parent, const QString& caption, const QString& filter,
                             const QString& default_suffix);
    static QString save_file(QWidget* parent, const QString& caption, const QString& filter,
                             const QString& default_suffix);

    // Qt's colour dialog, modal and without parent. An invalid colour: cancelled.
    static QColor color(const QColor& initial);

    // Test hooks. While a test mode is on, no window is shown: boxes are recorded and
    // answered from the queue of prepared answers (or with a default when it is empty).
    static void set_test_mode(bool on);
    static bool test_mode();
    static void set_next_answer(QMessageBox::StandardButton answer);
    // An empty name answers the next file dialog with "cancelled".
    static void set_next_file_name(const QString& name);
    // An invalid colour answers the next colour dialog with "cancelled", as does an
    // empty queue.
    static void set_next_color(const QColor& color);
    // Shown::text of a colour dialog is the initial colour's #rrggbb name.
    static const QList<Shown>& shown();
    static QStringList shown_texts();
    static void clear();

private:
    static void record(Kind kind, const QString& title, const QString& text,
                       Qt::TextFormat format = Qt::PlainText, const QString& folder = QString());
};
