/*
 * Builds a dialog in which the user types a keycode as a name, a number or an expression, and
 * shows live what it evaluates to. The constructor lays out the entry, the result and reason
 * labels and OK/Cancel, fills the entry from the initial code and then runs on_change once. Every
 * later edit runs on_change again, which recomputes value and enables OK only for codes from 0 to
 * 0xFFFF.
 */
#include "gui/widgets/any_keycode_dialog.h"

#include <climits>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app/errors.h"
#include "core/keycodes/any_keycode.h"
#include "core/keycodes/keycodes.h"

namespace {

// "0x7e04"; negative numbers as "-0x1".
QString lower_hex(qint64 v)
{
    // The sign is handled apart so that -1 gives "-0x1", while 0x7e04 gives "0x7e04".
    if (v < 0)
        return QStringLiteral("-0x") + QString::number(-v, 16);
    return QStringLiteral("0x") + QString::number(v, 16);
}

// "0x{:X}", which writes a negative number as "0x-1".
QString upper_hex(qint64 v)
{
    // Here the minus goes after the prefix: -1 gives "0x-1" and 255 gives "0xFF".
    if (v < 0)
        return QStringLiteral("0x-") + QString::number(-v, 16).toUpper();
    return QStringLiteral("0x") + QString::number(v, 16).toUpper();
}

}  // namespace

AnyKeycodeDialog::AnyKeycodeDialog(int initial, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("请输入任意键值"));

    txt_entry = new QLineEdit(this);
    txt_entry->setObjectName(QStringLiteral("any_keycode_entry"));
    lbl_computed = new QLabel(this);
    lbl_computed->setObjectName(QStringLiteral("any_keycode_result"));
    lbl_computed->setWordWrap(true);
    lbl_reason = new QLabel(this);
    lbl_reason->setObjectName(QStringLiteral("any_keycode_reason"));
    lbl_reason->setWordWrap(true);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txt_entry);
    layout->addWidget(lbl_computed);
    layout->addWidget(lbl_reason);
    layout->addStretch();
    layout->addWidget(buttons);

    // One width whatever is typed or reported (long error texts wrap), and room for two
    // result lines and the reason, so the dialog does not jump while the user types.
    const int line = fontMetrics().height();
    // The fixed width is the larger of 30 advances of 'M' and 24 line heights.
    setFixedWidth(qMax(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 30, 24 * line));
    lbl_computed->setMinimumHeight(2 * line);
    lbl_reason->setMinimumHeight(line);

    connect(txt_entry, &QLineEdit::textChanged, this, &AnyKeycodeDialog::on_change);

    // A code with a known name serializes to a string and is shown by that name; otherwise the
    // number is shown in lowercase hex.
    const nlohmann::json name = Keycode::serialize_json(initial);
    const QString text =
        name.is_string() ? QString::fromStdString(name.get<std::string>()) : lower_hex(initial);
    {
        // Fill without the change handler; it runs once below.
        const QSignalBlocker block(txt_entry);
        txt_entry->setText(text);
    }
    // With the text selected, the first key typed replaces it.
    txt_entry->selectAll();
    on_change();
}

QPushButton* AnyKeycodeDialog::ok_button() const
{
    return buttons->button(QDialogButtonBox::Ok);
}

void AnyKeycodeDialog::on_change()
{
    const QString text = txt_entry->text();
    // Reset first, so that any path that finds no number leaves value at -1.
    value = -1;
    QString result;
    qint64 number = -1;
    bool have_number = false;
    if (text.isEmpty()) {
        result = tr("输入键值");
    } else {
        try {
            // A bare primary name resolves first (RESET, 宏3), the rest is evaluated.
            if (!text.contains(QLatin1Char('('))) {
                if (const Keycode* k = Keycode::find_by_qmk_id(text)) {
                    number = k->code();
                    have_number = true;
                }
            }
            if (!have_number) {
                const AnyKeycodeValue v = AnyKeycode().decode(text);
                // A decode that gives no integer counts as invalid without an exception.
                if (v.is_integer) {
                    number = v.integer;
                    have_number = true;
                }
            }
            result = have_number ? tr("对应键值: %1").arg(upper_hex(number)) : tr("无效键值");
        } catch (const Error& e) {
            // Errors thrown by the lookup or the evaluator show their message in place of a
            // result.
            result = tr("无效键值: %1").arg(e.message());
        }
    }
    lbl_computed->setText(result);
    // value takes any number that fits an int, even one out of range: 0x10000 sets value to 65536
    // while OK stays disabled. Numbers outside the int range keep -1.
    if (have_number && number >= INT_MIN && number <= INT_MAX)
        value = static_cast<int>(number);
    // Only 0..65535 counts; -1 and 0x10000 both fail and get a reason text.
    const bool in_range = have_number && number >= 0 && number < 65536;
    lbl_reason->setText(have_number && !in_range ? tr("超出范围: 键值须在 0x0 到 0xFFFF 之间")
                                                 : QString());
    // OK is disabled for empty, invalid and out-of-range input.
    ok_button()->setEnabled(in_range);
}
