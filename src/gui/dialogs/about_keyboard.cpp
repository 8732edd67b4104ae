/*
 * Builds the read-only text of the keyboard information dialog. The constructor puts about_text()
 * into a monospace, non-wrapping text box. about_text() writes the HID identity and, when the
 * device has a keyboard object, its protocol numbers, keyboard id, macro limits and one line per
 * feature. Each about_* helper returns a supported text or a count when the firmware offers the
 * feature. Otherwise it asks want_min_kelo_fw() for the reason, which checks for sideload first,
 * then for a VIA-only board, then for a Kelo protocol older than needed.
 */
#include "gui/dialogs/about_keyboard.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/commands/constants.h"
#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"

AboutKeyboard::AboutKeyboard(const KeloKeyboard& device, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString("关于%1").arg(device.title()));

    text_edit = new QPlainTextEdit();
    text_edit->setObjectName("about_text");
    text_edit->setReadOnly(true);
    QFont font("monospace");
    font.setStyleHint(QFont::TypeWriter);
    text_edit->setFont(font);
    text_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_edit->setPlainText(about_text(device));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_edit);
    layout->addWidget(buttons);
    // Room for the whole text without scrolling on an ordinary screen.
    resize(520, 500);
}

// For a negative value the sign takes one of the width characters: -1 at width 4 gives "-001". The
// width is only a minimum, so a longer number is never cut.
QString AboutKeyboard::hex_field(qint64 value, int width)
{
    if (value < 0) {
        // The magnitude of INT64_MIN does not fit a qint64; as unsigned it is exact.
        quint64 magnitude = quint64(0) - quint64(value);
        return "-" + QString::number(magnitude, 16).toUpper().rightJustified(width - 1, '0');
    }
    return QString::number(quint64(value), 16).toUpper().rightJustified(width, '0');
}

// nullopt goes through the negative path, so an id that was never read shows as "-0000001" at
// width 8.
QString AboutKeyboard::hex_field(std::optional<quint64> value, int width)
{
    // An id that was never read stands as -1.
    if (!value)
        return hex_field(qint64(-1), width);
    // The value is unsigned here, so an id with its top bit set prints as a large hex number, not
    // a negative one.
    return QString::number(*value, 16).toUpper().rightJustified(width, '0');
}

// This is only reached when the feature is absent. The final case covers a board whose protocol is
// new enough but whose firmware still reports the feature as missing.
QString AboutKeyboard::want_min_kelo_fw(const Keyboard& keyboard, int version)
{
    if (keyboard.sideload)
        return "加载JSON的键盘不支持";
    // A negative Kelo protocol marks a board that speaks only VIA.
    if (keyboard.kelo_protocol < 0)
        return "VIA键盘不支持";
    if (keyboard.kelo_protocol < version)
        return "旧版本的Kelo固件不支持";
    return "固件不支持";
}

QString AboutKeyboard::about_macro_delays(const Keyboard& keyboard)
{
    if (keyboard.kelo_protocol >= KELO_PROTOCOL_ADVANCED_MACROS)
        return "支持";
    return want_min_kelo_fw(keyboard, KELO_PROTOCOL_ADVANCED_MACROS);
}

QString AboutKeyboard::about_macro_ext_keycodes(const Keyboard& keyboard)
{
    if (keyboard.kelo_protocol >= KELO_PROTOCOL_EXT_MACROS)
        return "支持";
    return want_min_kelo_fw(keyboard, KELO_PROTOCOL_EXT_MACROS);
}

// The count is the presence test, so a Kelo board whose firmware reports zero tap dances gets a
// reason instead of the number 0.
QString AboutKeyboard::about_tap_dance(const Keyboard& keyboard)
{
    if (keyboard.tap_dance_count > 0)
        return QString::number(keyboard.tap_dance_count);
    return want_min_kelo_fw(keyboard, KELO_PROTOCOL_DYNAMIC);
}

QString AboutKeyboard::about_combo(const Keyboard& keyboard)
{
    if (keyboard.combo_count > 0)
        return QString::number(keyboard.combo_count);
    return want_min_kelo_fw(keyboard, KELO_PROTOCOL_DYNAMIC);
}

QString AboutKeyboard::about_key_override(const Keyboard& keyboard)
{
    if (keyboard.key_override_count > 0)
        return QString::number(keyboard.key_override_count);
    return want_min_kelo_fw(keyboard, KELO_PROTOCOL_KEY_OVERRIDE);
}

// Here the protocol alone is not enough: at a new enough protocol, an empty supported_settings
// list is still reported as not supported by the firmware.
QString AboutKeyboard::about_qmk_settings(const Keyboard& keyboard)
{
    if (keyboard.kelo_protocol >= KELO_PROTOCOL_QMK_SETTINGS)
        return keyboard.supported_settings.empty() ? "固件不支持" : "支持";
    return want_min_kelo_fw(keyboard, KELO_PROTOCOL_QMK_SETTINGS);
}

QString AboutKeyboard::about_text(const KeloKeyboard& device)
{
    QString text;
    // Every line, including an empty one, ends in a line feed, so the text itself ends with one.
    auto line = [&text](const QString& s) { text += s + "\n"; };
    const HidDeviceInfo& d = device.desc;
    line(QString("制造商: %1").arg(d.manufacturer_string));
    line(QString("产品: %1").arg(d.product_string));
    // Vendor and product ids are widened to qint64 and padded to 4 digits, so 0x1a2b shows as
    // 1A2B.
    line(QString("供应商ID: %1").arg(hex_field(qint64(d.vendor_id), 4)));
    line(QString("产品ID: %1").arg(hex_field(qint64(d.product_id), 4)));
    line(QString("设备: %1").arg(QString::fromUtf8(d.path)));
    line(QString());

    // A device whose load failed has no keyboard object: its identity is all there is.
    const Keyboard* kb = device.keyboard.get();
    // Returns right after the identity block and its blank line.
    if (!kb)
        return text;

    // sideload is tested before the protocol, so a sideloaded board gets only the JSON notice,
    // whatever its protocol value.
    if (kb->sideload) {
        line("加载JSON的键盘,Kelo功能被禁用");
        line(QString());
    } else if (kb->kelo_protocol < 0) {
        line("Via键盘,Kelo功能被禁用");
        line(QString());
    }
    line(QString("Via接口: %1").arg(kb->via_protocol));
    line(QString("Kelo接口: %1").arg(kb->kelo_protocol));
    line(QString("Kelo键盘ID: %1").arg(hex_field(kb->keyboard_id, 8)));
    line(QString());
    line(QString("宏功能数目: %1").arg(kb->macro_count));
    line(QString("宏功能内存: %1 字节").arg(kb->macro_memory));
    line(QString("宏功能延迟: %1").arg(about_macro_delays(*kb)));
    line(QString("宏功能扩展键值: %1").arg(about_macro_ext_keycodes(*kb)));
    line(QString());
    line(QString("按键复用数目: %1").arg(about_tap_dance(*kb)));
    line(QString("组合键数目: %1").arg(about_combo(*kb)));
    line(QString("键值覆盖数目: %1").arg(about_key_override(*kb)));
    line(QString());
    line(QString("QMK设置: %1").arg(about_qmk_settings(*kb)));
    return text;
}
