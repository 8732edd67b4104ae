/*
 * A modal dialog for editing one text, which callers read with get_text() once it is accepted. The
 * apply and cancel buttons accept and reject it. Ctrl+O and Ctrl+S reach handle_key() in two ways:
 * through the event filter on the text field, which holds the focus, and through the dialog's own
 * key handler for any other focused child. Import decodes a file in the configured encoding and
 * checks that it is JSON before it replaces the text. Export encodes the text and writes the whole
 * file.
 */
#include "gui/macro/textbox_window.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCodec>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "gui/dialogs/dialogs.h"

namespace {

// Every string of this file is looked up under the one "TextboxWindow" translation context.
QString tr_textbox(const char* text)
{
    return QCoreApplication::translate("TextboxWindow", text);
}

}  // namespace

TextboxWindow::TextboxWindow(const QString& text, const QString& file_extension,
                             const QString& file_type, const QString& encoding, QWidget* parent)
    : QDialog(parent), file_extension_(file_extension), file_type_(file_type), encoding_(encoding)
{
    // Drops the title bar's context help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName("textbox_window");

    textbox = new QPlainTextEdit();
    textbox->setObjectName("textbox");
    textbox->setPlainText(text);
    // The whole text starts out selected, so the copy button copies all of it and typing replaces
    // it.
    textbox->selectAll();
    // Lets handle_key() see key presses before the text field consumes them.
    textbox->installEventFilter(this);

    btn_copy = new QPushButton(tr_textbox("复制"));
    btn_paste = new QPushButton(tr_textbox("粘贴"));
    btn_apply = new QPushButton(tr_textbox("应用"));
    btn_apply->setObjectName("textbox_apply");
    btn_cancel = new QPushButton(tr_textbox("取消"));
    btn_cancel->setObjectName("textbox_cancel");
    connect(btn_copy, &QPushButton::clicked, textbox, &QPlainTextEdit::copy);
    connect(btn_paste, &QPushButton::clicked, textbox, &QPlainTextEdit::paste);
    connect(btn_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the text field is a line break, never "apply".
    for (QPushButton* b : {btn_copy, btn_paste, btn_apply, btn_cancel})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(btn_copy);
    buttons->addWidget(btn_paste);
    // A fixed gap and then a stretch keep copy and paste on the left and apply and cancel on the
    // right.
    buttons->addSpacing(15);
    buttons->addStretch();
    buttons->addWidget(btn_apply);
    buttons->addWidget(btn_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textbox);
    layout->addLayout(buttons);
    textbox->setFocus();
}

QString TextboxWindow::get_text() const
{
    return textbox->toPlainText();
}

QString TextboxWindow::file_filter() const
{
    return QString("%1 (*.%2)").arg(file_type_, file_extension_);
}

void TextboxWindow::on_import()
{
    const QString path = Dialogs::open_file(this, QString(), file_filter(), file_extension_);
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Dialogs::warning(this, tr_textbox("导入"),
                         tr_textbox("无法读取文件: %1").arg(file.errorString()));
        return;
    }
    const QByteArray data = file.readAll();
    QTextCodec* codec = QTextCodec::codecForName(encoding_.toLatin1());
    // An encoding name the platform does not know falls back to the codec with MIB 106.
    if (!codec)
        codec = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(data.constData(), data.size(), &state);
    // invalidChars counts byte sequences that are not valid in the encoding, and remainingChars
    // counts bytes left over at the end. For example, a file cut off in the middle of a multi-byte
    // character leaves remainingChars above zero.
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        Dialogs::warning(this, tr_textbox("导入"),
                         tr_textbox("文件不是 %1 编码的文本").arg(encoding_));
        return;
    }
    // accept() only checks the syntax and builds no value.
    if (!nlohmann::json::accept(text.toStdString())) {
        Dialogs::warning(this, tr_textbox("导入"), tr_textbox("文件不是有效的 JSON 宏文件"));
        return;
    }
    // The text is replaced only after every check has passed, so a rejected file leaves the edited
    // text as it was.
    textbox->setPlainText(text);
}

void TextboxWindow::on_export()
{
    const QString path = Dialogs::save_file(this, QString(), file_filter(), file_extension_);
    if (path.isEmpty())
        return;
    QTextCodec* codec = QTextCodec::codecForName(encoding_.toLatin1());
    if (!codec)
        codec = QTextCodec::codecForMib(106);
    QFile file(path);
    const QByteArray data = codec->fromUnicode(get_text());
    // Truncate keeps a shorter text from leaving the tail of an older file behind. A short write
    // counts as a failure. When open() fails, no write is attempted, and errorString() gives the
    // cause.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        Dialogs::warning(this, tr_textbox("导出"),
                         tr_textbox("无法写入文件: %1").arg(file.errorString()));
        return;
    }
}

bool TextboxWindow::handle_key(QKeyEvent* event)
{
    // Escape rejects the dialog the same way as the cancel button.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Only Ctrl+O and Ctrl+S are claimed, so other Ctrl keys such as copy, paste and select all
    // still reach the text field.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_O) {
            on_import();
            return true;
        }
        if (event->key() == Qt::Key_S) {
            on_export();
            return true;
        }
    }
    return false;
}

bool TextboxWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The text field has the focus and would otherwise take these keys itself.
    if (watched == textbox && event->type() == QEvent::KeyPress &&
        handle_key(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TextboxWindow::keyPressEvent(QKeyEvent* event)
{
    // Covers key presses while the focus is on some other child, such as a button.
    if (!handle_key(event))
        QDialog::keyPressEvent(event);
}
