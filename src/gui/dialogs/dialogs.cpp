/*
 * Shows the program's message boxes, questions, file pickers and colour picker. In test mode it
 * instead records each call in a list and returns queued answers without opening a window. The
 * state lives in file-level globals: the test-mode flag, three queues (buttons, file names,
 * colours) consumed first in, first out, and the log of what was shown. Queuing any answer
 * switches test mode on, and clear() empties the queues and the log but leaves the flag as it is.
 * In both modes, file dialogs start in the folder last remembered through QSettings for the same
 * suffix.
 */
#include "gui/dialogs/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSettings>

namespace {
bool g_test_mode = false;
QList<QMessageBox::StandardButton> g_answers;
QStringList g_file_names;
QList<QColor> g_colors;
QList<Dialogs::Shown> g_shown;

// Message boxes take an answer too, even though they ignore it, so a test must queue one answer
// per dialog, in the order the dialogs appear.
QMessageBox::StandardButton next_answer(QMessageBox::StandardButton fallback)
{
    // An empty queue yields the caller's fallback instead of failing.
    if (g_answers.isEmpty())
        return fallback;
    return g_answers.takeFirst();
}

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
              Qt::TextFormat format = Qt::PlainText)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(format);
    box.exec();
}

// The suffix "json" maps to "file_dialog_folders/json"; all calls with an empty suffix share
// "file_dialog_folders/any".
QString folder_key(const QString& suffix)
{
    return QString("file_dialog_folders/%1").arg(suffix.isEmpty() ? QString("any") : suffix);
}

// The folder last used for files of this kind, else the user's home.
QString start_folder(const QString& suffix)
{
    const QString folder = QSettings().value(folder_key(suffix)).toString();
    // A remembered folder that no longer exists falls back to the home folder.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void remember_folder(const QString& suffix, const QString& file)
{
    // A cancelled dialog returns an empty name, which leaves the stored folder untouched.
    if (!file.isEmpty())
        QSettings().setValue(folder_key(suffix), QFileInfo(file).absolutePath());
}

QString run_file_dialog(QWidget* parent, const QString& caption, const QString& filter,
                        const QString& default_suffix, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, start_folder(default_suffix));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // A name typed without a suffix gets the one of the chosen type, not always the first.
    const auto suffix_of = [default_suffix](const QString& name_filter) {
        // Takes the first "*.ext" in the filter text, so "Layouts (*.vil *.json)" gives "vil". A
        // filter without one, such as "*", falls back to default_suffix.
        static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
        const QRegularExpressionMatch match = pattern.match(name_filter);
        return match.hasMatch() ? match.captured(1) : default_suffix;
    };
    dialog.setDefaultSuffix(suffix_of(dialog.selectedNameFilter()));
    // The default suffix is worked out again whenever the user switches filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffix_of](const QString& chosen) {
                         dialog.setDefaultSuffix(suffix_of(chosen));
                     });
    // A rejected dialog and an empty selection both return an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString file = dialog.selectedFiles().first();
    // The folder is stored under default_suffix, not under the suffix of the filter the user
    // picked.
    remember_folder(default_suffix, file);
    return file;
}
}  // namespace

// Only the file calls fill the folder field, with the start folder their dialog would have opened.
void Dialogs::record(Kind kind, const QString& title, const QString& text, Qt::TextFormat format,
                     const QString& folder)
{
    g_shown.append({kind, title, text, format, folder});
}

void Dialogs::message(QWidget* parent, const QString& text, const QString& title)
{
    if (g_test_mode) {
        record(Kind::Plain, title, text);
        // The returned button is dropped, but it is still taken from the queue so that later
        // answers stay aligned with later dialogs.
        next_answer(QMessageBox::Ok);
        return;
    }
    show_box(parent, QMessageBox::NoIcon, title, text);
}

void Dialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    if (g_test_mode) {
        record(Kind::Information, title, text);
        next_answer(QMessageBox::Ok);
        return;
    }
    show_box(parent, QMessageBox::Information, title, text);
}

void Dialogs::warning(QWidget* parent, const QString& title, const QString& text)
{
    if (g_test_mode) {
        record(Kind::Warning, title, text);
        next_answer(QMessageBox::Ok);
        return;
    }
    show_box(parent, QMessageBox::Warning, title, text);
}

void Dialogs::warning_with_links(QWidget* parent, const QString& title, const QString& html)
{
    if (g_test_mode) {
        record(Kind::Warning, title, html, Qt::RichText);
        next_answer(QMessageBox::Ok);
        return;
    }
    show_box(parent, QMessageBox::Warning, title, html, Qt::RichText);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button)
{
    if (g_test_mode) {
        record(Kind::Question, title, text);
        // Unanswered questions are declined: the safe side for a test that forgot one.
        QMessageBox::StandardButton fallback =
            (buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Cancel;
        return next_answer(fallback);
    }
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void Dialogs::about(QWidget* parent, const QString& title, const QString& text)
{
    if (g_test_mode) {
        // Recorded as rich text, the same format the real about box is given here.
        record(Kind::About, title, text, Qt::RichText);
        next_answer(QMessageBox::Ok);
        return;
    }
    QMessageBox::about(parent, title, text);
}

QString Dialogs::open_file(QWidget* parent, const QString& caption, const QString& filter,
                           const QString& default_suffix)
{
    if (g_test_mode) {
        record(Kind::OpenFile, caption, filter, Qt::PlainText, start_folder(default_suffix));
        // With no queued name, the call behaves like a cancelled dialog and returns an empty
        // string.
        const QString file = g_file_names.isEmpty() ? QString() : g_file_names.takeFirst();
        remember_folder(default_suffix, file);
        return file;
    }
    return run_file_dialog(parent, caption, filter, default_suffix, QFileDialog::AcceptOpen);
}

QString Dialogs::save_file(QWidget* parent, const QString& caption, const QString& filter,
                           const QString& default_suffix)
{
    if (g_test_mode) {
        // Same queue as open_file, so a test that opens and then saves takes names in that order.
        record(Kind::SaveFile, caption, filter, Qt::PlainText, start_folder(default_suffix));
        const QString file = g_file_names.isEmpty() ? QString() : g_file_names.takeFirst();
        remember_folder(default_suffix, file);
        return file;
    }
    return run_file_dialog(parent, caption, filter, default_suffix, QFileDialog::AcceptSave);
}

QColor Dialogs::color(const QColor& initial)
{
    if (g_test_mode) {
        record(Kind::Color, QString(), initial.name());
        // An empty queue returns an invalid QColor, which is also what QColorDialog::getColor
        // returns on cancel.
        return g_colors.isEmpty() ? QColor() : g_colors.takeFirst();
    }
    return QColorDialog::getColor(initial);
}

void Dialogs::set_test_mode(bool on)
{
    g_test_mode = on;
}

bool Dialogs::test_mode()
{
    return g_test_mode;
}

void Dialogs::set_next_answer(QMessageBox::StandardButton answer)
{
    // Queuing an answer also turns test mode on, so a test need not call set_test_mode first.
    g_test_mode = true;
    g_answers.append(answer);
}

void Dialogs::set_next_file_name(const QString& name)
{
    g_test_mode = true;
    g_file_names.append(name);
}

void Dialogs::set_next_color(const QColor& color)
{
    g_test_mode = true;
    g_colors.append(color);
}

const QList<Dialogs::Shown>& Dialogs::shown()
{
    return g_shown;
}

QStringList Dialogs::shown_texts()
{
    QStringList out;
    for (const Shown& s : g_shown)
        out << s.text;
    return out;
}

// g_test_mode is left as it is, so dialogs shown after clear() still run without windows.
void Dialogs::clear()
{
    g_answers.clear();
    g_file_names.clear();
    g_colors.clear();
    g_shown.clear();
}
