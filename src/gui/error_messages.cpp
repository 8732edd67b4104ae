/*
 * Turns an error text into the sentence the user reads. A text containing CJK ideographs is
 * returned unchanged. Otherwise the first rule whose start is a prefix of the text supplies the
 * translated sentence. A text that no rule matches gets a generic sentence: one for ValueError and
 * one for everything else. The std::exception overload takes the message and type name from an
 * Error, or else the local-8-bit what() text with an empty kind.
 */
#include "gui/error_messages.h"

#include <QCoreApplication>

#include "core/app/errors.h"
#include "core/hid/hid_connection.h"

namespace {

QString tr_error(const char* text)
{
    return QCoreApplication::translate("ErrorBox", text);
}

bool has_chinese(const QString& text)
{
    // Only the basic CJK Unified Ideographs block, U+4E00 to U+9FFF, counts, and one such
    // character anywhere is enough.
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

struct Rule {
    const char* start;  // the message, or how it starts
    const char* text;   // what the user reads
};

// Longer starts first where one begins with another.
const Rule RULES[] = {
    {DEVICE_GONE_MESSAGE,
     QT_TRANSLATE_NOOP("ErrorBox", "键盘已断开连接，这次操作没有完成。请插好键盘后点“刷新”按钮。")},
    {"failed to communicate with the device",
     QT_TRANSLATE_NOOP("ErrorBox",
                       "键盘没有回应，这次操作没有完成。请重新插拔键盘，点“刷新”按钮后再试。")},
    {OPEN_DENIED_MESSAGE,
     QT_TRANSLATE_NOOP("ErrorBox",
                       "系统拒绝访问这个键盘（没有权限）。在 Linux 上请安装本程序的 "
                       "udev 规则，然后重新插拔键盘并点“刷新”按钮。")},
    {OPEN_FAILED_MESSAGE,
     QT_TRANSLATE_NOOP("ErrorBox",
                       "无法打开这个键盘，它可能正被其他程序占用。请关闭其他程序，"
                       "重新插拔键盘后点“刷新”按钮。")},
    {"the device refused",
     QT_TRANSLATE_NOOP("ErrorBox", "键盘拒绝了这次更改，键盘上的设置没有改变。")},
    {"the keyboard stopped answering during the unlock",
     QT_TRANSLATE_NOOP("ErrorBox", "解锁时键盘停止了回应。请重新插拔键盘后再试。")},
    {"short reply",
     QT_TRANSLATE_NOOP("ErrorBox", "键盘的回复不完整，这次操作没有完成。请重新插拔键盘后再试。")},
    {"invalid layout file: not valid JSON",
     QT_TRANSLATE_NOOP("ErrorBox",
                       "这个文件不是布局文件：内容不是有效的 JSON。键盘上的设置没有改变。")},
    {"invalid layout file",
     QT_TRANSLATE_NOOP("ErrorBox", "布局文件的内容有误，无法载入。键盘上的设置没有改变。")},
    {"failed to parse the keyboard definition",
     QT_TRANSLATE_NOOP("ErrorBox", "键盘发来的定义有误，无法读取这个键盘。请更新键盘的固件。")},
    {"failed to decompress the keyboard definition",
     QT_TRANSLATE_NOOP("ErrorBox", "键盘发来的定义有误，无法读取这个键盘。请更新键盘的固件。")},
    {"malformed kelo.json",
     QT_TRANSLATE_NOOP("ErrorBox", "键盘发来的定义有误，无法读取这个键盘。请更新键盘的固件。")},
};

}  // namespace

QString user_message(const QString& message, const QString& kind)
{
    if (has_chinese(message))
        return message;
    // The first prefix match wins, so a text beginning "invalid layout file: not valid JSON" gets
    // the JSON sentence and never reaches the general layout rule.
    for (const Rule& rule : RULES)
        if (message.startsWith(QLatin1String(rule.start)))
            return tr_error(rule.text);
    if (kind == "ValueError")
        return tr_error("输入的内容有误，操作没有完成。详细信息已写入日志文件 kelo.log。");
    return tr_error("程序出错了，这次操作没有完成。详细信息已写入日志文件 kelo.log。");
}

QString user_message(const std::exception& e)
{
    if (auto* err = dynamic_cast<const Error*>(&e))
        return user_message(err->message(), err->type_name());
    // An empty kind never equals "ValueError", so an unmatched standard exception gets the generic
    // sentence.
    return user_message(QString::fromLocal8Bit(e.what()), QString());
}
