#include "emulator/emulated_keyboard.h"

#include <QStringList>

#include <algorithm>

#include "core/protocol/constants.h"
#include "emulator/emulator_backend.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// The keycode that sends a keyboard into its bootloader; a locked keyboard does not
// accept it anywhere in its keymap or dynamic entries.
constexpr quint16 BOOTLOADER_KEYCODE = 0x5C00;
constexpr quint8 UNHANDLED = 0xFF;
constexpr quint8 STATUS_FAILED = 0xFF;
constexpr int UNLOCK_SLOTS = 15;
// Matrix polls per key of the demo walk (the tester polls every 20 ms).
constexpr int WALK_POLLS_PER_KEY = 25;

quint8 u8(const QByteArray& r, int i)
{
    return static_cast<quint8>(r[i]);
}
quint16 get16be(const QByteArray& r, int i)
{
    return quint16(u8(r, i) << 8 | u8(r, i + 1));
}
quint16 get16le(const QByteArray& r, int i)
{
    return quint16(u8(r, i) | u8(r, i + 1) << 8);
}
quint32 get32be(const QByteArray& r, int i)
{
    return quint32(u8(r, i)) << 24 | quint32(u8(r, i + 1)) << 16 | quint32(u8(r, i + 2)) << 8 |
           u8(r, i + 3);
}
quint32 get32le(const QByteArray& r, int i)
{
    return quint32(u8(r, i)) | quint32(u8(r, i + 1)) << 8 | quint32(u8(r, i + 2)) << 16 |
           quint32(u8(r, i + 3)) << 24;
}
void put(QByteArray& r, int i, quint8 v)
{
    r[i] = static_cast<char>(v);
}
void put16be(QByteArray& r, int i, quint16 v)
{
    put(r, i, quint8(v >> 8));
    put(r, i + 1, quint8(v));
}
void put16le(QByteArray& r, int i, quint16 v)
{
    put(r, i, quint8(v));
    put(r, i + 1, quint8(v >> 8));
}
void put32be(QByteArray& r, int i, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        put(r, i + k, quint8(v >> (24 - 8 * k)));
}
void put_le(QByteArray& r, int i, quint64 v, int width)
{
    for (int k = 0; k < width; ++k)
        put(r, i + k, quint8(v >> (8 * k)));
}

bool parse_pair(const QString& text, int* a, int* b)
{
    QStringList parts = text.split(',');
    if (parts.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    *a = parts[0].trimmed().toInt(&ok1);
    *b = parts[1].trimmed().toInt(&ok2);
    return ok1 && ok2;
}

// Where each legend line lands, by alignment: the layout editor's placement rule.
const int LABEL_MAP[8][12] = {
    {0, 6, 2, 8, 9, 11, 3, 5, 1, 4, 7, 10},        {1, 7, -1, -1, 9, 11, 4, -1, -1, -1, -1, 10},
    {3, -1, 5, -1, 9, 11, -1, -1, 4, -1, -1, 10},  {4, -1, -1, -1, 9, 11, -1, -1, -1, -1, -1, 10},
    {0, 6, 2, 8, 10, -1, 3, 5, 1, 4, 7, -1},       {1, 7, -1, -1, 10, -1, 4, -1, -1, -1, -1, -1},
    {3, -1, 5, -1, 10, -1, -1, -1, 4, -1, -1, -1}, {4, -1, -1, -1, 10, -1, -1, -1, -1, -1, -1, -1},
};

// What a firmware build knows from its own sources: the encoders and the switch
// positions its layout names (label 0 the matrix position or encoder index, label 4
// "e" for an encoder, label 8 the layout option).
void scan_layout(const nlohmann::json& def, int* encoders, std::vector<std::pair<int, int>>* keys)
{
    *encoders = 0;
    if (!def.is_object() || !def.contains("layouts") || !def["layouts"].is_object())
        return;
    const nlohmann::json& layouts = def["layouts"];
    if (!layouts.contains("keymap") || !layouts["keymap"].is_array())
        return;
    std::set<std::pair<int, int>> seen;
    int align = 4;
    for (const auto& row : layouts["keymap"]) {
        if (!row.is_array())
            continue;
        for (const auto& item : row) {
            if (item.is_object() && item.contains("a") && item["a"].is_number_integer()) {
                int a = item["a"].get<int>();
                if (a >= 0 && a < 8)
                    align = a;
            }
            if (!item.is_string())
                continue;
            QStringList lines = QString::fromStdString(item.get<std::string>()).split('\n');
            QString label[12];
            for (int i = 0; i < lines.size() && i < 12; ++i)
                if (LABEL_MAP[align][i] >= 0 && !lines[i].isEmpty())
                    label[LABEL_MAP[align][i]] = lines[i];
            int a = 0, b = 0;
            if (!parse_pair(label[0], &a, &b) || a < 0 || b < 0)
                continue;
            if (label[4] == "e") {
                *encoders = std::max(*encoders, a + 1);
                continue;
            }
            // The walk shows every switch once, in the layout's first variant.
            int group = 0, option = 0;
            bool variant = parse_pair(label[8], &group, &option) && option != 0;
            if (!variant && seen.insert({a, b}).second)
                keys->push_back({a, b});
        }
    }
}

int matrix_dimension(const nlohmann::json& def, const char* name)
{
    if (!def.is_object() || !def.contains("matrix") || !def["matrix"].is_object())
        return 0;
    const nlohmann::json& m = def["matrix"];
    if (!m.contains(name) || !m[name].is_number_integer())
        return 0;
    return std::clamp(m[name].get<int>(), 0, 255);
}
}  // namespace

bool EmulatedLighting::operator==(const EmulatedLighting& o) const
{
    return std::tie(rgblight_brightness, rgblight_effect, rgblight_speed, rgblight_hue,
                    rgblight_saturation, backlight_brightness, backlight_effect, rgb_mode,
                    rgb_speed, rgb_hsv, underglow_enable, key_enable, logo_enable,
                    indicator_override, ug_mode, ug_speed, ug_hsv) ==
           std::tie(o.rgblight_brightness, o.rgblight_effect, o.rgblight_speed, o.rgblight_hue,
                    o.rgblight_saturation, o.backlight_brightness, o.backlight_effect, o.rgb_mode,
                    o.rgb_speed, o.rgb_hsv, o.underglow_enable, o.key_enable, o.logo_enable,
                    o.indicator_override, o.ug_mode, o.ug_speed, o.ug_hsv);
}

bool EmulatedIndicators::operator==(const EmulatedIndicators& o) const
{
    return std::tie(mode, hsv, all_led, led, key_led, underglow_led, logo_led) ==
           std::tie(o.mode, o.hsv, o.all_led, o.led, o.key_led, o.underglow_led, o.logo_led);
}

EmulatedKeyboard::EmulatedKeyboard(const EmulatedKeyboardConfig& config) : config_(config)
{
    config_.layers = std::clamp(config_.layers, 0, 255);
    config_.macro_count = std::clamp(config_.macro_count, 0, 255);
    config_.macro_buffer_size = std::clamp(config_.macro_buffer_size, 0, 65535);
    config_.tap_dance_count = std::clamp(config_.tap_dance_count, 0, 255);
    config_.combo_count = std::clamp(config_.combo_count, 0, 255);
    config_.key_override_count = std::clamp(config_.key_override_count, 0, 255);

    rows_ = matrix_dimension(config_.definition, "rows");
    cols_ = matrix_dimension(config_.definition, "cols");
    int scanned = 0;
    scan_layout(config_.definition, &scanned, &walk_keys_);
    encoder_count_ =
        std::clamp(config_.encoder_count >= 0 ? config_.encoder_count : scanned, 0, 255);
    walk_keys_.erase(
        std::remove_if(walk_keys_.begin(), walk_keys_.end(),
                       [this](const auto& k) { return k.first >= rows_ || k.second >= cols_; }),
        walk_keys_.end());

    if (!config_.definition_blob.isEmpty()) {
        blob_ = config_.definition_blob;
    } else {
        try {
            blob_ =
                lzma_pack(QByteArray::fromStdString(config_.definition.dump()), config_.container);
        } catch (const std::exception&) {
            blob_.clear();
        }
    }

    if (config_.has_bootloader) {
        QByteArray uid = config_.bootloader_uid;
        if (uid.isEmpty()) {
            uid = QByteArray(8, '\0');
            put_le(uid, 0, config_.keyboard_id, 8);
        }
        bootloader_ = std::make_shared<EmulatedBootloader>(this, config_.bootloader_version, uid,
                                                           config_.bootloader_vendor_id,
                                                           config_.bootloader_product_id);
    }
    reset_to_image_defaults();
    counter_ = config_.unlock_counter;
    unlocked_ = config_.start_unlocked;
}

EmulatedKeyboard::~EmulatedKeyboard() = default;

QList<HidDeviceInfo> EmulatedKeyboard::interfaces(const QByteArray& path_prefix) const
{
    HidDeviceInfo raw;
    raw.vendor_id = config_.vendor_id;
    raw.product_id = config_.product_id;
    raw.serial_number = config_.serial_number;
    raw.manufacturer_string = config_.manufacturer;
    raw.product_string = config_.product;

    // The typing interface comes first, as on a real board, so discovery has to
    // pick the raw-HID one by its usage.
    HidDeviceInfo typing = raw;
    typing.path = path_prefix + "/keyboard";
    typing.usage_page = 0x01;
    typing.usage = 0x06;

    raw.path = path_prefix + "/rawhid";
    raw.usage_page = 0xFF60;
    raw.usage = 0x61;
    return {typing, raw};
}

void EmulatedKeyboard::reset_to_image_defaults()
{
    keymap_.assign(size_t(config_.layers) * rows_ * cols_, 0);
    for (const auto& [pos, code] : config_.keymap) {
        auto [layer, row, col] = pos;
        int i = keymap_index(layer, row, col);
        if (i >= 0)
            keymap_[size_t(i)] = code;
    }
    encoders_.assign(size_t(config_.layers) * encoder_count_ * 2, 0);
    for (const auto& [pos, code] : config_.encoders) {
        auto [layer, index, dir] = pos;
        if (layer >= 0 && layer < config_.layers && index >= 0 && index < encoder_count_ &&
            (dir == 0 || dir == 1))
            encoders_[size_t((layer * encoder_count_ + index) * 2 + dir)] = code;
    }
    layout_options_ = config_.layout_options;

    macros_ = config_.macro_buffer.left(config_.macro_buffer_size);
    macros_ += QByteArray(config_.macro_buffer_size - macros_.size(), '\0');

    auto fill = [](std::vector<EntryBytes>& table, const std::vector<EntryBytes>& init, int count) {
        table.assign(size_t(count), EntryBytes{});
        for (size_t i = 0; i < init.size() && i < table.size(); ++i)
            table[i] = init[i];
    };
    fill(tap_dance_, config_.tap_dance, config_.tap_dance_count);
    fill(combos_, config_.combos, config_.combo_count);
    fill(key_overrides_, config_.key_overrides, config_.key_override_count);

    settings_.clear();
    for (const EmulatedQmkSetting& s : config_.qmk_settings) {
        int width = std::clamp(s.width, 1, 4);
        quint64 mask = (quint64(1) << (8 * width)) - 1;
        settings_[s.id] = quint32(s.default_value & mask);
    }

    lighting_ = saved_lighting_ = config_.lighting;
    indicators_ = saved_indicators_ = config_.indicator_state;
}

void EmulatedKeyboard::power_up(bool insecure)
{
    unlocked_ = config_.start_unlocked || insecure;
    unlock_in_progress_ = false;
    counter_ = config_.unlock_counter;
    // What was not saved is lost with the power.
    lighting_ = saved_lighting_;
    indicators_ = saved_indicators_;
    matrix_polls_ = 0;
    ++boots_;
    uptime_.start();
}

void EmulatedKeyboard::on_plug()
{
    power_up(false);
}

void EmulatedKeyboard::start_from_bootloader(bool new_image, bool insecure)
{
    Lock lock(emulator_mutex());
    if (new_image) {
        reset_to_image_defaults();
        flashed_ = true;
    }
    if (!bus())
        return;
    bus()->replace(bootloader_.get(), this);
    // The bootloader asked the new firmware to start without the physical check,
    // so that a saved layout can be written back at once.
    if (insecure)
        unlocked_ = true;
}

int EmulatedKeyboard::keymap_index(int layer, int row, int col) const
{
    if (layer < 0 || layer >= config_.layers || row < 0 || row >= rows_ || col < 0 || col >= cols_)
        return -1;
    return (layer * rows_ + row) * cols_ + col;
}

quint8 EmulatedKeyboard::keymap_byte(int offset) const
{
    size_t i = size_t(offset / 2);
    if (i >= keymap_.size())
        return 0;
    return offset % 2 == 0 ? quint8(keymap_[i] >> 8) : quint8(keymap_[i]);
}

bool EmulatedKeyboard::reset_keycode_refused(quint16 code) const
{
    return kelo() && !unlocked_ && code == BOOTLOADER_KEYCODE;
}

bool EmulatedKeyboard::take_status_fault(quint8* status)
{
    if (status_faults_ <= 0)
        return false;
    --status_faults_;
    *status = fault_status_;
    return true;
}

QList<QByteArray> EmulatedKeyboard::receive(const QByteArray& report)
{
    QByteArray r = report;
    bool reboot = u8(r, 0) == 0x0B && (!kelo() || unlocked_);
    if (u8(r, 0) == CMD_VIA_KELO_PREFIX && kelo())
        handle_kelo(r);
    else
        handle_via(r);

    if (reboot && bus()) {
        // The answer goes out first, then the jump into the bootloader.
        if (bootloader_ && bootloader_appears_)
            bus()->replace(this, bootloader_.get());
        else
            bus()->unplug(this);
    }
    return {r};
}

void EmulatedKeyboard::handle_via(QByteArray& r)
{
    switch (u8(r, 0)) {
    case CMD_VIA_GET_PROTOCOL_VERSION:
        put16be(r, 1, quint16(config_.via_protocol));
        break;
    case CMD_VIA_GET_KEYBOARD_VALUE:
        switch (u8(r, 1)) {
        case 0x01:  // uptime
            put32be(r, 2, quint32(uptime_.isValid() ? uptime_.elapsed() : 0));
            break;
        case VIA_LAYOUT_OPTIONS:
            put32be(r, 2, layout_options_);
            break;
        case VIA_SWITCH_MATRIX_STATE:
            // No switch state for a locked keyboard: it would be a key logger.
            if (!kelo() || unlocked_)
                fill_matrix_state(r);
            break;
        default:
            put(r, 0, UNHANDLED);
        }
        break;
    case CMD_VIA_SET_KEYBOARD_VALUE:
        if (u8(r, 1) == VIA_LAYOUT_OPTIONS)
            layout_options_ = get32be(r, 2);
        else
            put(r, 0, UNHANDLED);
        break;
    case 0x04: {  // read one keymap entry
        int i = keymap_index(u8(r, 1), u8(r, 2), u8(r, 3));
        put16be(r, 4, i >= 0 ? keymap_[size_t(i)] : 0);
        break;
    }
    case CMD_VIA_SET_KEYCODE: {
        int i = keymap_index(u8(r, 1), u8(r, 2), u8(r, 3));
        quint16 code = get16be(r, 4);
        if (i >= 0 && !reset_keycode_refused(code))
            keymap_[size_t(i)] = code;
        break;
    }
    case CMD_VIA_LIGHTING_SET_VALUE:
        handle_lighting_set(r);
        break;
    case CMD_VIA_LIGHTING_GET_VALUE:
        handle_lighting_get(r);
        break;
    case CMD_VIA_LIGHTING_SAVE:
        if (!config_.qmk_rgblight && !config_.qmk_backlight && !config_.kelorgb &&
            !config_.underglow_engine && !config_.indicators)
            put(r, 0, UNHANDLED);
        else if (u8(r, 1) == DYNAMIC_RGB_INDICATORS_SAVE)
            saved_indicators_ = indicators_;
        else
            saved_lighting_ = lighting_;
        break;
    case CMD_VIA_REBOOT_TO_BOOTLOADER:
        break;  // answered as is; receive() does the jump
    case CMD_VIA_MACRO_GET_COUNT:
        put(r, 1, quint8(config_.macro_count));
        break;
    case CMD_VIA_MACRO_GET_BUFFER_SIZE:
        put16be(r, 1, quint16(config_.macro_buffer_size));
        break;
    case CMD_VIA_MACRO_GET_BUFFER: {
        int offset = get16be(r, 1);
        int size = std::min<int>(u8(r, 3), BUFFER_FETCH_CHUNK);
        for (int i = 0; i < size; ++i)
            r[4 + i] = offset + i < macros_.size() ? macros_[offset + i] : '\0';
        break;
    }
    case CMD_VIA_MACRO_SET_BUFFER: {
        // Macros can type anything: a locked keyboard keeps its buffer.
        if (kelo() && !unlocked_)
            break;
        int offset = get16be(r, 1);
        int size = std::min<int>(u8(r, 3), BUFFER_FETCH_CHUNK);
        for (int i = 0; i < size && offset + i < macros_.size(); ++i)
            macros_[offset + i] = r[4 + i];
        break;
    }
    case CMD_VIA_GET_LAYER_COUNT:
        put(r, 1, quint8(config_.layers));
        break;
    case CMD_VIA_KEYMAP_GET_BUFFER: {
        int offset = get16be(r, 1);
        int size = std::min<int>(u8(r, 3), BUFFER_FETCH_CHUNK);
        for (int i = 0; i < size; ++i)
            put(r, 4 + i, keymap_byte(offset + i));
        break;
    }
    default:
        put(r, 0, UNHANDLED);
    }
}

void EmulatedKeyboard::fill_matrix_state(QByteArray& r)
{
    std::set<std::pair<int, int>> closed = pressed_;
    if (config_.demo && !walk_keys_.empty()) {
        quint64 step = matrix_polls_++ / WALK_POLLS_PER_KEY;
        closed.insert(walk_keys_[size_t(step % walk_keys_.size())]);
    }
    int group = (cols_ + 7) / 8;
    int pos = 2;
    for (int row = 0; row < rows_ && group > 0 && pos + group <= r.size(); ++row, pos += group) {
        for (int i = 0; i < group; ++i)
            put(r, pos + i, 0);
        for (int col = 0; col < cols_; ++col) {
            if (closed.count({row, col})) {
                int at = pos + group - 1 - col / 8;
                put(r, at, quint8(u8(r, at) | (1 << (col % 8))));
            }
        }
    }
}

void EmulatedKeyboard::handle_kelo(QByteArray& r)
{
    quint8 sub = u8(r, 1);
    switch (sub) {
    case CMD_KELO_GET_KEYBOARD_ID:
        put_le(r, 0, quint32(config_.kelo_protocol), 4);
        put_le(r, 4, config_.keyboard_id, 8);
        break;
    case CMD_KELO_GET_SIZE:
        put_le(r, 0, quint32(blob_.size()), 4);
        break;
    case CMD_KELO_GET_DEFINITION: {
        quint64 start = quint64(get32le(r, 2)) * 32;
        for (int i = 0; i < 32; ++i) {
            quint64 at = start + quint64(i);
            r[i] = at < quint64(blob_.size()) ? blob_[int(at)] : '\0';
        }
        break;
    }
    case CMD_KELO_GET_ENCODER: {
        int layer = u8(r, 2), index = u8(r, 3);
        bool ok = layer < config_.layers && index < encoder_count_;
        size_t base = size_t((layer * encoder_count_ + index) * 2);
        put16be(r, 0, ok ? encoders_[base] : 0);
        put16be(r, 2, ok ? encoders_[base + 1] : 0);
        break;
    }
    case CMD_KELO_SET_ENCODER: {
        int layer = u8(r, 2), index = u8(r, 3), dir = u8(r, 4);
        quint16 code = get16be(r, 5);
        if (layer < config_.layers && index < encoder_count_ && dir < 2 &&
            !reset_keycode_refused(code))
            encoders_[size_t((layer * encoder_count_ + index) * 2 + dir)] = code;
        break;
    }
    case CMD_KELO_GET_UNLOCK_STATUS: {
        put(r, 0, unlocked_ ? 1 : 0);
        put(r, 1, unlock_in_progress_ ? 1 : 0);
        for (int slot = 0; slot < UNLOCK_SLOTS; ++slot) {
            bool used = size_t(slot) < config_.unlock_keys.size();
            put(r, 2 + 2 * slot, used ? config_.unlock_keys[size_t(slot)].first : 0xFF);
            put(r, 3 + 2 * slot, used ? config_.unlock_keys[size_t(slot)].second : 0xFF);
        }
        break;
    }
    case CMD_KELO_UNLOCK_START:
        unlock_in_progress_ = true;
        counter_ = config_.unlock_counter;
        break;
    case CMD_KELO_UNLOCK_POLL:
        handle_unlock_poll();
        put(r, 0, unlocked_ ? 1 : 0);
        put(r, 1, unlock_in_progress_ ? 1 : 0);
        put(r, 2, quint8(counter_));
        break;
    case CMD_KELO_LOCK:
        unlocked_ = false;
        unlock_in_progress_ = false;
        break;
    case CMD_KELO_QMK_SETTINGS_QUERY:
    case CMD_KELO_QMK_SETTINGS_GET:
    case CMD_KELO_QMK_SETTINGS_SET:
    case CMD_KELO_QMK_SETTINGS_RESET:
        if (config_.kelo_protocol >= KELO_PROTOCOL_QMK_SETTINGS)
            handle_qmk_settings(r, sub);
        else
            put(r, 0, UNHANDLED);
        break;
    case CMD_KELO_DYNAMIC_ENTRY_OP:
        if (config_.kelo_protocol >= KELO_PROTOCOL_DYNAMIC)
            handle_dynamic(r);
        else
            put(r, 0, UNHANDLED);
        break;
    default:
        put(r, 0, UNHANDLED);
    }
}

void EmulatedKeyboard::handle_unlock_poll()
{
    if (!unlock_in_progress_)
        return;
    bool held = config_.demo;
    if (!held) {
        held = true;
        for (const auto& [row, col] : config_.unlock_keys)
            held = held && pressed_.count({row, col});
    }
    if (!held) {
        // Letting go starts the count again.
        counter_ = config_.unlock_counter;
        return;
    }
    if (counter_ > 0)
        --counter_;
    if (counter_ == 0) {
        unlocked_ = true;
        unlock_in_progress_ = false;
    }
}

void EmulatedKeyboard::handle_qmk_settings(QByteArray& r, quint8 sub)
{
    auto width_of = [this](quint16 id) {
        for (const EmulatedQmkSetting& s : config_.qmk_settings)
            if (s.id == id)
                return std::clamp(s.width, 1, 4);
        return 0;
    };
    quint16 id = get16le(r, 2);
    quint8 status = 0;
    switch (sub) {
    case CMD_KELO_QMK_SETTINGS_QUERY: {
        // Ids above the one given, in order, padded with the terminator.
        int slot = 0;
        for (auto it = settings_.upper_bound(id); it != settings_.end() && slot < 16; ++it, ++slot)
            put16le(r, 2 * slot, it->first);
        for (; slot < 16; ++slot)
            put16le(r, 2 * slot, omit_terminator_ ? 0 : 0xFFFF);
        break;
    }
    case CMD_KELO_QMK_SETTINGS_GET: {
        auto it = settings_.find(id);
        if (it == settings_.end()) {
            put(r, 0, STATUS_FAILED);
        } else if (take_status_fault(&status)) {
            put(r, 0, status);
        } else {
            put(r, 0, 0);
            put_le(r, 1, it->second, width_of(id));
        }
        break;
    }
    case CMD_KELO_QMK_SETTINGS_SET: {
        auto it = settings_.find(id);
        if (it == settings_.end()) {
            put(r, 0, STATUS_FAILED);
        } else if (take_status_fault(&status)) {
            put(r, 0, status);
        } else {
            quint32 value = 0;
            for (int k = 0; k < width_of(id); ++k)
                value |= quint32(u8(r, 4 + k)) << (8 * k);
            it->second = value;
            put(r, 0, 0);
        }
        break;
    }
    case CMD_KELO_QMK_SETTINGS_RESET:
        for (const EmulatedQmkSetting& s : config_.qmk_settings) {
            quint64 mask = (quint64(1) << (8 * std::clamp(s.width, 1, 4))) - 1;
            settings_[s.id] = quint32(s.default_value & mask);
        }
        break;
    }
}

void EmulatedKeyboard::handle_dynamic(QByteArray& r)
{
    quint8 op = u8(r, 2);
    if (op == DYNAMIC_KELO_GET_NUMBER_OF_ENTRIES) {
        put(r, 0, quint8(tap_dance_.size()));
        put(r, 1, quint8(combos_.size()));
        put(r, 2, quint8(key_overrides_.size()));
        return;
    }
    std::vector<EntryBytes>* table = nullptr;
    switch (op) {
    case DYNAMIC_KELO_TAP_DANCE_GET:
    case DYNAMIC_KELO_TAP_DANCE_SET:
        table = &tap_dance_;
        break;
    case DYNAMIC_KELO_COMBO_GET:
    case DYNAMIC_KELO_COMBO_SET:
        table = &combos_;
        break;
    case DYNAMIC_KELO_KEY_OVERRIDE_GET:
    case DYNAMIC_KELO_KEY_OVERRIDE_SET:
        table = &key_overrides_;
        break;
    default:
        put(r, 0, UNHANDLED);
        return;
    }
    size_t index = u8(r, 3);
    quint8 status = 0;
    if (index >= table->size()) {
        put(r, 0, STATUS_FAILED);
        return;
    }
    if (take_status_fault(&status)) {
        put(r, 0, status);
        return;
    }
    bool is_get = op % 2 == 1;
    if (is_get) {
        put(r, 0, 0);
        for (int i = 0; i < 10; ++i)
            put(r, 1 + i, (*table)[index][size_t(i)]);
        return;
    }
    EntryBytes entry;
    for (int i = 0; i < 10; ++i)
        entry[size_t(i)] = u8(r, 4 + i);
    auto code_at = [&entry](int offset) {
        return quint16(entry[size_t(offset)] | entry[size_t(offset) + 1] << 8);
    };
    bool refused = false;
    if (op == DYNAMIC_KELO_TAP_DANCE_SET)
        for (int f = 0; f < 4; ++f)
            refused = refused || reset_keycode_refused(code_at(2 * f));
    else if (op == DYNAMIC_KELO_COMBO_SET)
        refused = reset_keycode_refused(code_at(8));
    else
        refused = reset_keycode_refused(code_at(2));
    if (refused) {
        put(r, 0, STATUS_FAILED);
        return;
    }
    (*table)[index] = entry;
    put(r, 0, 0);
}

void EmulatedKeyboard::fill_effect_page(QByteArray& r, const std::set<quint16>& ids,
                                        quint16 after) const
{
    int slot = 0;
    for (auto it = ids.upper_bound(after); it != ids.end() && slot < 15; ++it, ++slot)
        put16le(r, 2 + 2 * slot, *it);
    for (; slot < 15; ++slot)
        put16le(r, 2 + 2 * slot, omit_terminator_ ? 0 : 0xFFFF);
}

void EmulatedKeyboard::handle_lighting_get(QByteArray& r)
{
    quint8 id = u8(r, 1);
    const EmulatedLighting& l = lighting_;
    const EmulatedIndicators& ind = indicators_;
    auto effects = [](const std::vector<quint16>& v) {
        std::set<quint16> s(v.begin(), v.end());
        s.erase(0xFFFF);
        return s;
    };
    if (config_.qmk_rgblight && id >= QMK_RGBLIGHT_BRIGHTNESS && id <= QMK_RGBLIGHT_COLOR) {
        if (id == QMK_RGBLIGHT_BRIGHTNESS)
            put(r, 2, l.rgblight_brightness);
        else if (id == QMK_RGBLIGHT_EFFECT)
            put(r, 2, l.rgblight_effect);
        else if (id == QMK_RGBLIGHT_EFFECT_SPEED)
            put(r, 2, l.rgblight_speed);
        else {
            put(r, 2, l.rgblight_hue);
            put(r, 3, l.rgblight_saturation);
        }
        return;
    }
    if (config_.qmk_backlight && (id == QMK_BACKLIGHT_BRIGHTNESS || id == QMK_BACKLIGHT_EFFECT)) {
        put(r, 2, id == QMK_BACKLIGHT_BRIGHTNESS ? l.backlight_brightness : l.backlight_effect);
        return;
    }
    if (config_.kelorgb) {
        switch (id) {
        case KELORGB_GET_INFO:
            put16le(r, 2, quint16(config_.kelorgb_version));
            put(r, 4, config_.rgb_maximum_brightness);
            put(r, 5, config_.logo_light ? 0x11 : 0);
            return;
        case KELORGB_GET_MODE:
            put16le(r, 2, l.rgb_mode);
            put(r, 4, l.rgb_speed);
            for (int i = 0; i < 3; ++i)
                put(r, 5 + i, l.rgb_hsv[size_t(i)]);
            put(r, 8, l.underglow_enable);
            put(r, 9, l.key_enable);
            put(r, 10, l.logo_enable);
            put(r, 11, l.indicator_override);
            return;
        case KELORGB_GET_SUPPORTED:
            fill_effect_page(r, effects(config_.kelorgb_effects), get16le(r, 2));
            return;
        }
    }
    if (config_.underglow_engine) {
        switch (id) {
        case KELORGB_GET_UNDERGLOW_INFO:
            put16le(r, 2, quint16(config_.kelorgb_version));
            put(r, 4, config_.ug_maximum_brightness);
            return;
        case KELORGB_GET_UNDERGLOW_MODE:
            put16le(r, 2, l.ug_mode);
            put(r, 4, l.ug_speed);
            for (int i = 0; i < 3; ++i)
                put(r, 5 + i, l.ug_hsv[size_t(i)]);
            return;
        case KELORGB_GET_UNDERGLOW_SUPPORTED:
            fill_effect_page(r, effects(config_.underglow_effects), get16le(r, 2));
            return;
        }
    }
    if (config_.indicators) {
        switch (id) {
        case KELORGB_GET_IND_INFO:
            for (int k = 0; k < 3; ++k) {
                put(r, 2 + k, ind.all_led[size_t(k)]);
                put(r, 5 + k, ind.led[size_t(k)]);
                put(r, 9 + k, ind.key_led[size_t(k)]);
                put(r, 12 + k, ind.underglow_led[size_t(k)]);
                put(r, 15 + k, ind.logo_led[size_t(k)]);
            }
            put(r, 8, config_.indicator_led_count);
            return;
        case KELORGB_GET_IND_MODE:
            for (int k = 0; k < 3; ++k) {
                put16le(r, 2 + 2 * k, ind.mode[size_t(k)]);
                for (int c = 0; c < 3; ++c)
                    put(r, 8 + 3 * k + c, ind.hsv[size_t(k)][size_t(c)]);
            }
            return;
        case KELORGB_GET_IND_SUPPORTED:
            fill_effect_page(r, effects(config_.indicator_effects), get16le(r, 2));
            return;
        }
    }
    put(r, 0, UNHANDLED);
}

void EmulatedKeyboard::handle_lighting_set(QByteArray& r)
{
    quint8 id = u8(r, 1);
    EmulatedLighting& l = lighting_;
    EmulatedIndicators& ind = indicators_;
    auto supported = [](const std::vector<quint16>& v, quint16 mode) {
        return mode == 0 || std::find(v.begin(), v.end(), mode) != v.end();
    };
    if (config_.qmk_rgblight && id >= QMK_RGBLIGHT_BRIGHTNESS && id <= QMK_RGBLIGHT_COLOR) {
        if (id == QMK_RGBLIGHT_BRIGHTNESS)
            l.rgblight_brightness = u8(r, 2);
        else if (id == QMK_RGBLIGHT_EFFECT)
            l.rgblight_effect = u8(r, 2);
        else if (id == QMK_RGBLIGHT_EFFECT_SPEED)
            l.rgblight_speed = u8(r, 2);
        else {
            l.rgblight_hue = u8(r, 2);
            l.rgblight_saturation = u8(r, 3);
        }
        return;
    }
    if (config_.qmk_backlight && (id == QMK_BACKLIGHT_BRIGHTNESS || id == QMK_BACKLIGHT_EFFECT)) {
        (id == QMK_BACKLIGHT_BRIGHTNESS ? l.backlight_brightness : l.backlight_effect) = u8(r, 2);
        return;
    }
    // Per-key and underglow modes share one layout: mode (16 bits), speed, hue,
    // saturation, value. An effect the firmware lacks is ignored; brightness is held to
    // the maximum.
    auto set_mode = [&](const std::vector<quint16>& effects, quint8 max_value, quint16& mode,
                        quint8& speed, std::array<quint8, 3>& hsv) {
        if (supported(effects, get16le(r, 2)))
            mode = get16le(r, 2);
        speed = u8(r, 4);
        hsv = {u8(r, 5), u8(r, 6), std::min(u8(r, 7), max_value)};
    };
    if (config_.kelorgb && id == KELORGB_SET_MODE) {
        set_mode(config_.kelorgb_effects, config_.rgb_maximum_brightness, l.rgb_mode, l.rgb_speed,
                 l.rgb_hsv);
        return;
    }
    if (config_.kelorgb && id == KELORGB_SET_CONTROLLER_MODE) {
        l.underglow_enable = u8(r, 2);
        l.key_enable = u8(r, 3);
        l.logo_enable = config_.logo_light ? u8(r, 4) : 0;
        l.indicator_override = u8(r, 5);
        return;
    }
    if (config_.underglow_engine && id == KELORGB_SET_UNDERGLOW_MODE) {
        set_mode(config_.underglow_effects, config_.ug_maximum_brightness, l.ug_mode, l.ug_speed,
                 l.ug_hsv);
        return;
    }
    if (config_.indicators && id == KELORGB_SET_IND_MODE) {
        for (int k = 0; k < 3; ++k) {
            if (supported(config_.indicator_effects, get16le(r, 2 + 2 * k)))
                ind.mode[size_t(k)] = get16le(r, 2 + 2 * k);
            for (int c = 0; c < 3; ++c)
                ind.hsv[size_t(k)][size_t(c)] = u8(r, 8 + 3 * k + c);
        }
        return;
    }
    if (config_.indicators && id == KELORGB_SET_IND_LED) {
        for (int k = 0; k < 3; ++k) {
            ind.all_led[size_t(k)] = u8(r, 2 + k);
            ind.led[size_t(k)] = u8(r, 5 + k);
            ind.key_led[size_t(k)] = u8(r, 8 + k);
            ind.underglow_led[size_t(k)] = u8(r, 11 + k);
            ind.logo_led[size_t(k)] = config_.logo_light ? u8(r, 14 + k) : 0;
        }
        return;
    }
    put(r, 0, UNHANDLED);
}

// ---- state access for tests and the demo ----

quint16 EmulatedKeyboard::keycode(int layer, int row, int col) const
{
    Lock lock(emulator_mutex());
    int i = keymap_index(layer, row, col);
    return i >= 0 ? keymap_[size_t(i)] : 0;
}

quint16 EmulatedKeyboard::encoder_keycode(int layer, int index, int direction) const
{
    Lock lock(emulator_mutex());
    if (layer < 0 || layer >= config_.layers || index < 0 || index >= encoder_count_ ||
        direction < 0 || direction > 1)
        return 0;
    return encoders_[size_t((layer * encoder_count_ + index) * 2 + direction)];
}

quint32 EmulatedKeyboard::layout_options() const
{
    Lock lock(emulator_mutex());
    return layout_options_;
}

QByteArray EmulatedKeyboard::macro_buffer() const
{
    Lock lock(emulator_mutex());
    return macros_;
}

EntryBytes EmulatedKeyboard::tap_dance(int index) const
{
    Lock lock(emulator_mutex());
    return index >= 0 && size_t(index) < tap_dance_.size() ? tap_dance_[size_t(index)]
                                                           : EntryBytes{};
}

EntryBytes EmulatedKeyboard::combo(int index) const
{
    Lock lock(emulator_mutex());
    return index >= 0 && size_t(index) < combos_.size() ? combos_[size_t(index)] : EntryBytes{};
}

EntryBytes EmulatedKeyboard::key_override(int index) const
{
    Lock lock(emulator_mutex());
    return index >= 0 && size_t(index) < key_overrides_.size() ? key_overrides_[size_t(index)]
                                                               : EntryBytes{};
}

std::optional<quint32> EmulatedKeyboard::qmk_setting(quint16 id) const
{
    Lock lock(emulator_mutex());
    auto it = settings_.find(id);
    if (it == settings_.end())
        return std::nullopt;
    return it->second;
}

EmulatedLighting EmulatedKeyboard::lighting() const
{
    Lock lock(emulator_mutex());
    return lighting_;
}

EmulatedLighting EmulatedKeyboard::saved_lighting() const
{
    Lock lock(emulator_mutex());
    return saved_lighting_;
}

EmulatedIndicators EmulatedKeyboard::indicators() const
{
    Lock lock(emulator_mutex());
    return indicators_;
}

EmulatedIndicators EmulatedKeyboard::saved_indicators() const
{
    Lock lock(emulator_mutex());
    return saved_indicators_;
}

bool EmulatedKeyboard::unlocked() const
{
    Lock lock(emulator_mutex());
    return unlocked_;
}

bool EmulatedKeyboard::unlock_in_progress() const
{
    Lock lock(emulator_mutex());
    return unlock_in_progress_;
}

int EmulatedKeyboard::unlock_counter() const
{
    Lock lock(emulator_mutex());
    return counter_;
}

int EmulatedKeyboard::boots() const
{
    Lock lock(emulator_mutex());
    return boots_;
}

bool EmulatedKeyboard::flashed() const
{
    Lock lock(emulator_mutex());
    return flashed_;
}

void EmulatedKeyboard::press(int row, int col)
{
    Lock lock(emulator_mutex());
    pressed_.insert({row, col});
}

void EmulatedKeyboard::release(int row, int col)
{
    Lock lock(emulator_mutex());
    pressed_.erase({row, col});
}

void EmulatedKeyboard::release_all()
{
    Lock lock(emulator_mutex());
    pressed_.clear();
}

void EmulatedKeyboard::hold_unlock_keys()
{
    Lock lock(emulator_mutex());
    for (const auto& [row, col] : config_.unlock_keys)
        pressed_.insert({row, col});
}

bool EmulatedKeyboard::is_pressed(int row, int col) const
{
    Lock lock(emulator_mutex());
    return pressed_.count({row, col}) > 0;
}

void EmulatedKeyboard::set_bootloader_appears(bool appears)
{
    Lock lock(emulator_mutex());
    bootloader_appears_ = appears;
}

void EmulatedKeyboard::fail_status(int n, quint8 status)
{
    Lock lock(emulator_mutex());
    status_faults_ = n;
    fault_status_ = status ? status : 1;
}

void EmulatedKeyboard::omit_list_terminator(bool omit)
{
    Lock lock(emulator_mutex());
    omit_terminator_ = omit;
}
