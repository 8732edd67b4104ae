/*
 * Builds the QMK settings tab from the shared settings definition: recreate_gui() makes one page
 * for each definition tab that has a supported field, with a BooleanOption (one bit of an id) or
 * an IntegerOption (a whole value) for each supported field, each putting a label and a control
 * into its page's grid. reload_settings() reads the keyboard's values, then show_settings()
 * rebuilds the pages and has each option show its value. Every control change goes to on_change(),
 * which compares the merged values from prepare_settings() with the keyboard's stored values to
 * star tabs and enable Save and Undo. save_settings() writes the merged values, and Reset asks
 * first, resets the keyboard and then reads back.
 */
#include "gui/editor/qmk_settings_editor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>
#include <map>
#include <set>

#include "core/app/errors.h"
#include "core/commands/constants.h"
#include "core/device/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"
#include "gui/dialogs/dialogs.h"

namespace {
// All option labels and messages share the "QmkSettings" translation context.
QString tr_settings(const char* text)
{
    return QCoreApplication::translate("QmkSettings", text);
}
}  // namespace

// The row is taken from the grid's row count, so an option's label and its control, added later by
// place(), share a new row. Missing "qsid" or "title" keys make at() throw.
GenericOption::GenericOption(const nlohmann::json& opt, QGridLayout* grid, QObject* parent)
    : QObject(parent), option(opt), qsid(opt.at("qsid").get<int>()), container(grid)
{
    row = container->rowCount();
    lbl = new QLabel(QString::fromStdString(option.at("title").get<std::string>()));
    container->addWidget(lbl, row, 0);
}

GenericOption::~GenericOption() = default;

void GenericOption::place(QWidget* control)
{
    control_ = control;
    container->addWidget(control, row, 1);
}

void GenericOption::reload(const Keyboard& keyboard)
{
    // Blocks the control's change signals while the read value is shown; show_settings() calls
    // on_change() once after all options are loaded.
    QSignalBlocker blocker(control_);
    auto it = keyboard.settings.find(qsid);
    has_value_ = it != keyboard.settings.end();
    // Enabled here before show_value(), which IntegerOption uses to disable the control again and
    // clear has_value_ for values it cannot hold.
    control_->setEnabled(has_value_);
    control_->setToolTip(QString());
    if (has_value_) {
        show_value(it->second);
    } else {
        // The keyboard did not give this value: nothing honest can be shown or written.
        show_no_value();
        control_->setToolTip(tr_settings("无法从键盘读取此设置,保存时不会写入"));
    }
}

// The widgets are hidden at once and deleted later; the pointers are then nulled, so a second call
// skips both.
void GenericOption::delete_widgets()
{
    for (QWidget* w : {static_cast<QWidget*>(lbl), control_}) {
        if (!w)
            continue;
        w->hide();
        w->deleteLater();
    }
    lbl = nullptr;
    control_ = nullptr;
}

BooleanOption::BooleanOption(const nlohmann::json& opt, QGridLayout* grid, QObject* parent)
    : GenericOption(opt, grid, parent), qsid_bit(opt.at("bit").get<int>())
{
    checkbox = new QCheckBox();
    place(checkbox);
    connect(checkbox, &QCheckBox::stateChanged, this, &GenericOption::changed);
}

qint64 BooleanOption::value() const
{
    // Example: with qsid_bit 3, a checked box gives 8. prepare_settings() ORs together the bits of
    // every option with the same id.
    return checkbox->isChecked() ? (qint64(1) << qsid_bit) : 0;
}

void BooleanOption::show_value(qint64 value)
{
    // Turns tristate off again in case an earlier reload had no value.
    checkbox->setTristate(false);
    checkbox->setChecked(((quint64(value) >> qsid_bit) & 1) != 0);
}

void BooleanOption::show_no_value()
{
    // Neither on nor off: the bit is unknown.
    checkbox->setTristate(true);
    // isChecked() is false here, but has_value() is false too, so prepare_settings() never uses
    // this option's 0.
    checkbox->setCheckState(Qt::PartiallyChecked);
}

IntegerOption::IntegerOption(const nlohmann::json& opt, QGridLayout* grid, QObject* parent)
    : GenericOption(opt, grid, parent),
      min_(opt.at("min").get<int>()),
      max_(opt.at("max").get<int>())
{
    spinbox = new QSpinBox();
    spinbox->setMinimum(min_);
    spinbox->setMaximum(max_);
    place(spinbox);
    connect(spinbox, qOverload<int>(&QSpinBox::valueChanged), this, &GenericOption::changed);
}

qint64 IntegerOption::value() const
{
    return spinbox->value();
}

void IntegerOption::show_value(qint64 value)
{
    // Clears any "unknown" or out-of-range text left by an earlier reload.
    spinbox->setSpecialValueText(QString());
    if (value < INT_MIN || value > INT_MAX) {
        // A spin box cannot hold it: show the number as read, and leave it alone.
        has_value_ = false;
        // With the range collapsed to min_, the spin box sits at its minimum and shows the special
        // text in place of a number; has_value_ being false keeps the option out of saving.
        spinbox->setRange(min_, min_);
        spinbox->setSpecialValueText(QString::number(value));
        spinbox->setEnabled(false);
        spinbox->setToolTip(tr_settings("键盘报告的值超出可编辑范围,保存时不会写入"));
        return;
    }
    // A value outside the field's range is shown as the keyboard reports it, not
    // clamped: clamping would count as an edit and write a value nobody chose.
    spinbox->setRange(std::min<qint64>(min_, value), std::max<qint64>(max_, value));
    spinbox->setValue(int(value));
}

void IntegerOption::show_no_value()
{
    // The value equals the minimum, so the spin box shows the "unknown" text.
    spinbox->setRange(min_, min_);
    spinbox->setSpecialValueText(tr_settings("未知"));
    spinbox->setValue(min_);
}

QmkSettingsEditor::QmkSettingsEditor(QWidget* parent) : BasicEditor(parent)
{
    tabs_widget = new QTabWidget();
    tabs_widget->setObjectName("qmk_settings_tabs");
    addWidget(tabs_widget);

    btn_save = new QPushButton(tr_settings("保存"));
    btn_save->setObjectName("btn_save");
    connect(btn_save, &QPushButton::clicked, this, &QmkSettingsEditor::save_settings);
    btn_undo = new QPushButton(tr_settings("撤销"));
    btn_undo->setObjectName("btn_undo");
    connect(btn_undo, &QPushButton::clicked, this, &QmkSettingsEditor::reload_settings);
    btn_reset = new QPushButton(tr_settings("重置"));
    btn_reset->setObjectName("btn_reset");
    connect(btn_reset, &QPushButton::clicked, this, &QmkSettingsEditor::reset_settings);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_undo);
    buttons->addWidget(btn_reset);
    addLayout(buttons);
    // Save and Undo stay disabled until on_change() finds a difference; Undo reads every value
    // from the keyboard again.
    btn_save->setEnabled(false);
    btn_undo->setEnabled(false);
}

QmkSettingsEditor::~QmkSettingsEditor() = default;

bool QmkSettingsEditor::valid()
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    return kb && kb->keyboard && kb->keyboard->kelo_protocol >= KELO_PROTOCOL_QMK_SETTINGS &&
           !kb->keyboard->supported_settings.empty();
}

void QmkSettingsEditor::rebuild(std::shared_ptr<KeloDevice> dev)
{
    BasicEditor::rebuild(std::move(dev));
    // When the device is not usable, the pages are left alone; live_keyboard() rejects the cached
    // pointer unless the device still holds that same keyboard object.
    if (!valid())
        return;
    keyboard = static_cast<KeloKeyboard*>(device.get())->keyboard.get();
    reload_settings();
}

Keyboard* QmkSettingsEditor::live_keyboard() const
{
    auto* kb = dynamic_cast<KeloKeyboard*>(device.get());
    // Null when the device is not a KeloKeyboard or now holds a different keyboard object.
    return kb && keyboard && kb->keyboard.get() == keyboard ? keyboard : nullptr;
}

void QmkSettingsEditor::reload_settings()
{
    Keyboard* kb = live_keyboard();
    if (!kb)
        return;
    try {
        kb->reload_settings();
    } catch (...) {
        // The keyboard object now holds only part of the values: pages built from the
        // earlier read would compare and save against them, so none are left.
        clear_gui();
        on_change();
        // The error is passed on to the caller after the pages are cleared and the buttons
        // updated.
        throw;
    }
    // The pages are made with the editor's page (see build_page()), or now when it is
    // on screen or was shown before.
    if (!ensure_page()) {
        clear_gui();
        on_change();
        return;
    }
    show_settings();
}

void QmkSettingsEditor::show_settings()
{
    // Pages are rebuilt from the definition before the values are loaded, and on_change() runs
    // once at the end.
    recreate_gui();
    for (const QList<GenericOption*>& page : tabs)
        for (GenericOption* opt : page)
            opt->reload(*keyboard);
    on_change();
}

void QmkSettingsEditor::fill_page()
{
    // Shows values only when the keyboard object read earlier is still the device's.
    if (live_keyboard())
        show_settings();
}

void QmkSettingsEditor::clear_gui()
{
    for (const QList<GenericOption*>& page : tabs) {
        for (GenericOption* opt : page) {
            opt->delete_widgets();
            opt->deleteLater();
        }
    }
    tabs.clear();
    for (QWidget* w : misc_widgets) {
        w->hide();
        w->deleteLater();
    }
    misc_widgets.clear();
    // removeTab() does not delete the page widget; the pages are deleted through misc_widgets
    // above.
    while (tabs_widget->count() > 0)
        tabs_widget->removeTab(0);
}

void QmkSettingsEditor::recreate_gui()
{
    clear_gui();
    const std::set<int>& supported = keyboard->supported_settings;
    // Without a definition (its file failed to load) there is nothing to show.
    const nlohmann::json tabs_def =
        QmkSettings::settings_defs().value("tabs", nlohmann::json::array());
    // A tab whose fields are all unsupported gets no page.
    for (const nlohmann::json& tab : tabs_def) {
        const nlohmann::json& fields = tab.at("fields");
        bool any = false;
        for (const nlohmann::json& field : fields)
            any = any || supported.count(field.at("qsid").get<int>()) > 0;
        if (!any)
            continue;

        auto* grid_widget = new QWidget();
        // The Maximum size policy and the centred placement keep the grid compact in the middle of
        // its page.
        grid_widget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        auto* grid = new QGridLayout(grid_widget);
        auto* page = new QWidget();
        auto* page_layout = new QVBoxLayout(page);
        page_layout->addWidget(grid_widget, 0, Qt::AlignHCenter);
        misc_widgets << grid_widget << page;
        tabs_widget->addTab(page, QString::fromStdString(tab.at("name").get<std::string>()));

        QList<GenericOption*> options;
        for (const nlohmann::json& field : fields) {
            if (!supported.count(field.at("qsid").get<int>()))
                continue;
            std::string type = field.value("type", "");
            GenericOption* opt = nullptr;
            // Any type other than boolean or integer throws and stops the rebuild.
            if (type == "boolean")
                opt = new BooleanOption(field, grid, this);
            else if (type == "integer")
                opt = new IntegerOption(field, grid, this);
            else
                throw RuntimeError(QString("unsupported field type: %1")
                                       .arg(QString::fromStdString(field.dump())));
            connect(opt, &GenericOption::changed, this, &QmkSettingsEditor::on_change);
            options.append(opt);
        }
        tabs.append(options);
    }
}

// Example: id 5 has check boxes for bits 0 and 2 (shown mask 0b101), and the keyboard holds
// 0b1110, so kept is 0b1010; with bit 0 checked and bit 2 unchecked, the result is 0b1011. Ids
// shown by spin boxes start from 0 and take the spin box value.
std::vector<std::pair<int, qint64>> QmkSettingsEditor::prepare_settings() const
{
    // Bits of an id that no check box shows keep the keyboard's value: saving must not
    // clear settings the user never saw.
    std::map<int, qint64> shown_bits;
    std::set<int> whole_values;
    for (const QList<GenericOption*>& page : tabs) {
        for (GenericOption* opt : page) {
            if (auto* bit = dynamic_cast<BooleanOption*>(opt))
                shown_bits[opt->qsid] |= qint64(1) << bit->qsid_bit;
            else
                whole_values.insert(opt->qsid);
        }
    }
    const Keyboard* kb = live_keyboard();
    std::vector<std::pair<int, qint64>> out;
    std::map<int, size_t> index;
    for (const QList<GenericOption*>& page : tabs) {
        for (GenericOption* opt : page) {
            // Options without a value add nothing, so an id whose options all lack a value is not
            // written at all.
            if (!opt->has_value())
                continue;
            auto it = index.find(opt->qsid);
            if (it == index.end()) {
                // The output keeps the order in which ids first appear across the pages; later
                // options of the same id OR into the same entry.
                it = index.emplace(opt->qsid, out.size()).first;
                qint64 kept = 0;
                // Without a live keyboard, nothing is kept and only the shown bits remain.
                if (kb && !whole_values.count(opt->qsid)) {
                    auto stored = kb->settings.find(opt->qsid);
                    if (stored != kb->settings.end())
                        kept = stored->second & ~shown_bits[opt->qsid];
                }
                out.emplace_back(opt->qsid, kept);
            }
            out[it->second].second |= opt->value();
        }
    }
    return out;
}

void QmkSettingsEditor::on_change()
{
    Keyboard* kb = live_keyboard();
    std::map<int, qint64> prepared;
    for (const auto& [qsid, value] : prepare_settings())
        prepared[qsid] = value;

    bool any_changed = false;
    for (int x = 0; x < tabs.size(); ++x) {
        bool changed = false;
        for (GenericOption* opt : tabs[x]) {
            // Options without a value never mark a tab, and neither does any option when the
            // keyboard is gone.
            if (!kb || !opt->has_value())
                continue;
            auto current = kb->settings.find(opt->qsid);
            // at() finds the id because this option has a value, so prepare_settings() produced an
            // entry for it. The whole merged value is compared, so an edit to one bit stars every
            // tab that shows a bit of that id.
            changed = changed || current == kb->settings.end() ||
                      current->second != prepared.at(opt->qsid);
        }
        QString title = tabs_widget->tabText(x);
        // Strips an earlier star so that repeated calls do not stack them.
        while (title.endsWith('*'))
            title.chop(1);
        tabs_widget->setTabText(x, changed ? title + "*" : title);
        any_changed = any_changed || changed;
    }
    btn_save->setEnabled(any_changed);
    btn_undo->setEnabled(any_changed);
}

void QmkSettingsEditor::save_settings()
{
    Keyboard* kb = live_keyboard();
    if (!kb)
        return;
    // Every prepared id is written, changed or not; on_change() then compares the pages with the
    // keyboard's stored values again.
    for (const auto& [qsid, value] : prepare_settings())
        kb->qmk_settings_set(qsid, value);
    on_change();
}

void QmkSettingsEditor::reset_settings()
{
    if (!live_keyboard())
        return;
    QMessageBox::StandardButton answer =
        Dialogs::question(nullptr, QString(), tr_settings("是否重置全部设置并恢复到默认设置?"),
                          QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The device may have gone while the question was open.
    Keyboard* kb = live_keyboard();
    if (!kb)
        return;
    kb->qmk_settings_reset();
    // Reads back so the pages show the values the keyboard holds after the reset.
    reload_settings();
}
