/*
 * Builds a text report of a LayoutDiff and shows it in a dialog that asks whether to write the
 * layout file to the keyboard. report_text turns each section of the diff into a count line,
 * followed by indented lines for changed keys, encoder actions and settings, or by a bracketed
 * list of changed macro, tap-dance, combo and key-override numbers. confirm is the entry point: a
 * diff with no changes only gets an information box, the test mode of Dialogs routes the report
 * through a question, and otherwise the preview runs modally and its acceptance is the answer.
 */
#include "gui/dialogs/restore_preview.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "core/keycodes/keycodes.h"
#include "core/settings/qmk_settings.h"
#include "gui/dialogs/dialogs.h"

namespace {

// Every string uses the "RestorePreview" context, section names included, so count_line can
// translate a section name passed in as source text.
QString tr_preview(const char* text)
{
    return QCoreApplication::translate("RestorePreview", text);
}

QString title()
{
    return tr_preview("恢复布局");
}

// "名称:相同" or "名称:N 个不同", with the changed entries after it when given.
QString count_line(const char* section, int count, const QStringList& which = {})
{
    // A count of 0 gives the "same" line and ignores which; a macro count of 2 with which {"M0",
    // "M3"} gives the section name, the count 2 and then "(M0, M3)".
    if (count == 0)
        return tr_preview("%1:相同").arg(tr_preview(section));
    QString line = tr_preview("%1:%2 处不同").arg(tr_preview(section)).arg(count);
    if (!which.isEmpty())
        line += QString("(%1)").arg(which.join(", "));
    return line;
}

// Each index is shifted by first before formatting: numbers {0, 2} with "%1" and first 1 give "1"
// and "3", so combos and key overrides are listed from 1 while macros and tap dance keep their
// 0-based numbers.
QStringList numbered(const QList<int>& numbers, const QString& pattern, int first)
{
    QStringList out;
    for (int n : numbers)
        out << pattern.arg(n + first);
    return out;
}

QString change(int before, int after)
{
    return QString("%1 → %2").arg(Keycode::serialize(before), Keycode::serialize(after));
}

// The setting's title in the settings definition, when it has one.
QString setting_name(int qsid)
{
    // Falls back to the bare number when the qsid has no entry, an empty field list, or a first
    // field without a string "title"; otherwise the text is the number followed by the title in
    // brackets.
    const auto& fields = QmkSettings::qsid_fields();
    auto it = fields.find(qsid);
    if (it == fields.end() || it->second.empty() || !it->second.front().contains("title") ||
        !it->second.front().at("title").is_string())
        return QString::number(qsid);
    return QString("%1(%2)").arg(qsid).arg(
        QString::fromStdString(it->second.front().at("title").get<std::string>()));
}

}  // namespace

QString RestorePreview::report_text(const LayoutDiff& diff)
{
    QStringList lines;
    // Key lines give the layer, then c.first and c.second as row and column, each with both
    // keycodes in their serialized names.
    lines << count_line("键位映射", diff.keys.size());
    for (const LayoutKeyChange& c : diff.keys)
        lines << tr_preview("  第 %1 层 第 %2 行 第 %3 列:%4")
                     .arg(c.layer)
                     .arg(c.first)
                     .arg(c.second)
                     .arg(change(c.before, c.after));
    lines << count_line("旋钮", diff.encoders.size());
    // For encoders c.first is the encoder index, and c.second picks the direction: 0 is clockwise,
    // any other value counter-clockwise.
    for (const LayoutKeyChange& c : diff.encoders)
        lines << tr_preview("  第 %1 层 旋钮 %2 %3:%4")
                     .arg(c.layer)
                     .arg(c.first)
                     .arg(c.second == 0 ? tr_preview("顺时针") : tr_preview("逆时针"))
                     .arg(change(c.before, c.after));
    // Layout options are printed in hexadecimal with no padding, so a value of 255 shows as 0xff.
    if (diff.layout_options)
        lines << tr_preview("布局选项:0x%1 → 0x%2")
                     .arg(diff.layout_options->first, 0, 16)
                     .arg(diff.layout_options->second, 0, 16);
    else
        lines << count_line("布局选项", 0);
    // When no single macro differs but macro_buffer is set, the report says the content is the
    // same but the macro storage will be written again, instead of reporting the section as the
    // same.
    if (diff.macros.isEmpty() && diff.macro_buffer)
        lines << tr_preview("宏:内容相同,宏存储区将重新写入");
    else
        lines << count_line("宏", diff.macros.size(), numbered(diff.macros, "M%1", 0));
    lines << count_line("按键复用", diff.tap_dance.size(), numbered(diff.tap_dance, "TD(%1)", 0));
    lines << count_line("组合键", diff.combos.size(), numbered(diff.combos, "%1", 1));
    lines << count_line("键值覆盖", diff.key_overrides.size(),
                        numbered(diff.key_overrides, "%1", 1));
    lines << count_line("QMK 设置", diff.settings.size());
    // A setting with no value before the restore shows a "none" placeholder as its old value.
    for (const SettingChange& c : diff.settings)
        lines << tr_preview("  设置 %1:%2 → %3")
                     .arg(setting_name(c.qsid))
                     .arg(c.before ? QString::number(*c.before) : tr_preview("(无)"))
                     .arg(c.after);
    return lines.join('\n');
}

RestorePreview::RestorePreview(const LayoutDiff& diff, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr_preview("恢复此布局文件将对键盘做以下更改:")));
    // No wrapping and a fixed-width font keep each change on one line; long lines scroll sideways
    // instead.
    report = new QPlainTextEdit(report_text(diff));
    report->setReadOnly(true);
    report->setLineWrapMode(QPlainTextEdit::NoWrap);
    report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(report);

    auto* buttons = new QDialogButtonBox();
    // Only the write button is kept in btn_write; the cancel button is not stored.
    btn_write = buttons->addButton(tr_preview("写入键盘"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr_preview("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 420);
}

bool RestorePreview::confirm(QWidget* parent, const LayoutDiff& diff)
{
    // A file that changes nothing never opens the preview and returns false, the same answer as a
    // cancel.
    if (diff.same()) {
        Dialogs::information(parent, title(),
                             tr_preview("布局文件与键盘上的设置完全相同,没有需要写入的内容。"));
        return false;
    }
    // In test mode nothing is shown: the answer comes from the queue of Dialogs, and only Yes
    // counts as writing.
    if (Dialogs::test_mode())
        return Dialogs::question(parent, title(), report_text(diff)) == QMessageBox::Yes;
    // Runs the preview modally on the stack; only the accept-role button returns true, since
    // Escape or the cancel button rejects.
    RestorePreview dialog(diff, parent);
    return dialog.exec() == QDialog::Accepted;
}
