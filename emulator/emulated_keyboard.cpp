/*
 * Emulates a keyboard's raw-HID firmware. receive() sends each report to handle_kelo() when it
 * carries the Kelo prefix and the keyboard speaks Kelo, and to handle_via() otherwise; the handler
 * writes its answer over the request in place. The constructor clamps the counts, sizes the matrix
 * from the definition, scans the layout for encoders and walkable keys, packs the definition blob
 * and, if configured, creates an EmulatedBootloader. reset_to_image_defaults() lays the keymap,
 * encoders, macros, dynamic entries, settings and lighting out in flat tables. Reboots and
 * flashing move the bus between this keyboard and its bootloader, and power_up() restores saved
 * lighting and resets the lock.
 */
#include "emulator/emulated_keyboard.h"

#include <QStringList>

#include <algorithm>

#include "core/commands/constants.h"
#include "emulator/emulator_backend.h"

#include "emulator/emulated_keyboard_internal.h"

using namespace emulated_keyboard_internal;

namespace {

// Accepts exactly two comma-separated integers, spaces allowed: " 3, 13" gives 3 and 13, while "3"
// and "3,13,1" both fail.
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
    // A missing or malformed part of the definition leaves no encoders and no keys.
    if (!def.is_object() || !def.contains("layouts") || !def["layouts"].is_object())
        return;
    const nlohmann::json& layouts = def["layouts"];
    if (!layouts.contains("keymap") || !layouts["keymap"].is_array())
        return;
    std::set<std::pair<int, int>> seen;
    // Alignment starts at 4. Once an object sets "a", the new value holds for every later legend,
    // across rows too.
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
            // Keys with a non-zero option are skipped, and a repeated position is kept only once.
            // So "5,0\n\n\n3,0" adds (5,0), but "5,0\n\n\n3,1" does not.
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
    // A dimension outside 0 to 255 is clamped into that range. A missing one gives 0, which leaves
    // the keymap with no positions.
    return std::clamp(m[name].get<int>(), 0, 255);
}
}  // namespace

EmulatedKeyboard::EmulatedKeyboard(const EmulatedKeyboardConfig& config) : config_(config)
{
    // Clamping keeps each count within what the replies can carry; for example,
    // CMD_VIA_GET_LAYER_COUNT answers with a single byte.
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
    // A negative encoder_count in the config means: use the number scan_layout() found.
    encoder_count_ =
        std::clamp(config_.encoder_count >= 0 ? config_.encoder_count : scanned, 0, 255);
    // Keys whose row or column lies outside the matrix are dropped from the walk.
    walk_keys_.erase(
        std::remove_if(walk_keys_.begin(), walk_keys_.end(),
                       [this](const auto& k) { return k.first >= rows_ || k.second >= cols_; }),
        walk_keys_.end());

    if (!config_.definition_blob.isEmpty()) {
        blob_ = config_.definition_blob;
    } else {
        try {
            // Without a ready-made blob, the definition's JSON text is compressed. If that throws,
            // the blob stays empty and CMD_KELO_GET_SIZE reports 0.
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
            // Without a configured uid, put_le() writes keyboard_id into the eight bytes.
            put_le(uid, 0, config_.keyboard_id, 8);
        }
        bootloader_ = std::make_shared<EmulatedBootloader>(this, config_.bootloader_version, uid,
                                                           config_.bootloader_vendor_id,
                                                           config_.bootloader_product_id);
    }
    // counter_ and unlocked_ are set here rather than in reset_to_image_defaults(), so flashing a
    // new image leaves the lock state alone.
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
    // Flat tables: keymap_ holds layers × rows × cols codes. Encoder slot (layer, index, dir) sits
    // at (layer × encoder_count_ + index) × 2 + dir; for example, layer 1, encoder 0 of 1,
    // direction 1 is slot 3. Config entries outside these bounds are ignored.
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

    // The macro buffer is exactly macro_buffer_size bytes: longer config data is cut and shorter
    // data is zero-padded.
    macros_ = config_.macro_buffer.left(config_.macro_buffer_size);
    macros_ += QByteArray(config_.macro_buffer_size - macros_.size(), '\0');

    // Each table gets count zeroed entries, and the config's rows are copied into the first of
    // them: the demo's two tap dances fill slots 0 and 1 of eight.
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
        // Widths are clamped to 1 to 4 bytes and defaults are masked to that width: width 2 keeps
        // 5000, while width 1 would turn it into 136.
        int width = std::clamp(s.width, 1, 4);
        quint64 mask = (quint64(1) << (8 * width)) - 1;
        settings_[s.id] = quint32(s.default_value & mask);
    }

    // Live and saved lighting start equal, so power_up() after a fresh image restores the
    // configured lighting.
    lighting_ = saved_lighting_ = config_.lighting;
    indicators_ = saved_indicators_ = config_.indicator_state;
}

void EmulatedKeyboard::power_up(bool insecure)
{
    // Either start_unlocked or an insecure start unlocks the keyboard; on_plug() always passes
    // false.
    unlocked_ = config_.start_unlocked || insecure;
    unlock_in_progress_ = false;
    counter_ = config_.unlock_counter;
    // What was not saved is lost with the power.
    lighting_ = saved_lighting_;
    indicators_ = saved_indicators_;
    // uptime_ restarts here, so the uptime value read through CMD_VIA_GET_KEYBOARD_VALUE counts
    // from this power-up.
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
    // Only a completed transfer resets the keymap and the other stored tables to the config's
    // image; otherwise the old contents carry over the reboot.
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

bool EmulatedKeyboard::take_status_fault(quint8* status)
{
    // Each call uses up one of the faults set by fail_status() and hands back its status.
    if (status_faults_ <= 0)
        return false;
    --status_faults_;
    *status = fault_status_;
    return true;
}

QList<QByteArray> EmulatedKeyboard::receive(const QByteArray& report)
{
    QByteArray r = report;
    // Decided before the handler runs, because handlers overwrite the report in place; on a Kelo
    // keyboard, only an unlocked one may jump.
    bool reboot = u8(r, 0) == 0x0B && (!kelo() || unlocked_);
    if (u8(r, 0) == CMD_VIA_KELO_PREFIX && kelo())
        handle_kelo(r);
    else
        handle_via(r);

    // The bootloader takes the keyboard's place only when one exists and bootloader_appears_ is
    // set; otherwise the keyboard just leaves the bus.
    if (reboot && bus()) {
        // The answer goes out first, then the jump into the bootloader.
        if (bootloader_ && bootloader_appears_)
            bus()->replace(this, bootloader_.get());
        else
            bus()->unplug(this);
    }
    // The reply is always the rewritten request, so every report gets exactly one answer before
    // any fault injection in deliver().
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
            // The elapsed time since the last power_up(), or 0 if the timer was never started.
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
        // Bytes 1 to 3 give layer, row and column; outside the keymap the code reads as 0.
        int i = keymap_index(u8(r, 1), u8(r, 2), u8(r, 3));
        put16be(r, 4, i >= 0 ? keymap_[size_t(i)] : 0);
        break;
    }
    case CMD_VIA_SET_KEYCODE: {
        int i = keymap_index(u8(r, 1), u8(r, 2), u8(r, 3));
        quint16 code = get16be(r, 4);
        // A refused code or a position outside the keymap leaves the table unchanged, while the
        // reply still echoes the request.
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
        // Without any lighting feature, the save is unhandled. The indicator sub-command saves
        // only the indicators; any other sub-command saves the main lighting.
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
    case CMD_VIA_MACRO_GET_BUFFER_SIZE:
    case CMD_VIA_MACRO_GET_BUFFER:
    case CMD_VIA_MACRO_SET_BUFFER:
        handle_macro(r);
        break;
    case CMD_VIA_GET_LAYER_COUNT:
        put(r, 1, quint8(config_.layers));
        break;
    case CMD_VIA_ENCODER_GET_KEYCODE:
    case CMD_VIA_ENCODER_SET_KEYCODE: {
        // Layer, encoder, 1 for clockwise; the keycode follows the request's own bytes.
        const int layer = u8(r, 1), index = u8(r, 2), direction = u8(r, 3) ? 0 : 1;
        const bool ok = layer < config_.layers && index < encoder_count_;
        const size_t at = size_t((layer * encoder_count_ + index) * 2 + direction);
        if (u8(r, 0) == CMD_VIA_ENCODER_GET_KEYCODE)
            put16be(r, 4, ok ? encoders_[at] : 0);
        else if (ok)
            encoders_[at] = get16be(r, 4);
        break;
    }
    case CMD_VIA_KEYMAP_GET_BUFFER: {
        int offset = get16be(r, 1);
        // Copies at most BUFFER_FETCH_CHUNK bytes, starting from the big-endian offset in bytes 1
        // and 2, into the reply from byte 4 on.
        int size = std::min<int>(u8(r, 3), BUFFER_FETCH_CHUNK);
        for (int i = 0; i < size; ++i)
            put(r, 4 + i, keymap_byte(offset + i));
        break;
    }
    default:
        put(r, 0, UNHANDLED);
    }
}

void EmulatedKeyboard::handle_kelo(QByteArray& r)
{
    quint8 sub = u8(r, 1);
    switch (sub) {
    case CMD_KELO_GET_KEYBOARD_ID:
        // The reply starts at byte 0 with the protocol version as 4 little-endian bytes, followed
        // by the 8-byte id.
        put_le(r, 0, quint32(config_.kelo_protocol), 4);
        put_le(r, 4, config_.keyboard_id, 8);
        break;
    case CMD_KELO_GET_SIZE:
        put_le(r, 0, quint32(blob_.size()), 4);
        break;
    case CMD_KELO_GET_DEFINITION: {
        // Bytes from 2 onward hold a 32-byte chunk index: chunk 3 returns blob bytes 96 to 127,
        // with zeros past the end of the blob.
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
        // Both directions come back together: slot 0 in bytes 0 and 1, slot 1 in bytes 2 and 3.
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
        // Unused unlock slots read 0xFF, 0xFF; the demo's Esc (0,0) and Space (5,6) fill the first
        // two.
        for (int slot = 0; slot < UNLOCK_SLOTS; ++slot) {
            bool used = size_t(slot) < config_.unlock_keys.size();
            put(r, 2 + 2 * slot, used ? config_.unlock_keys[size_t(slot)].first : 0xFF);
            put(r, 3 + 2 * slot, used ? config_.unlock_keys[size_t(slot)].second : 0xFF);
        }
        break;
    }
    case CMD_KELO_UNLOCK_START:
        unlock_in_progress_ = true;
        // Starting again restarts the countdown from the configured value.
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
        // Settings and dynamic entries are answered only when kelo_protocol is high enough; older
        // protocols get UNHANDLED.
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

// ---- state access for tests and the demo ----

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

void EmulatedKeyboard::set_bootloader_appears(bool appears)
{
    Lock lock(emulator_mutex());
    // When this is false, a reboot request unplugs the keyboard instead of swapping in the
    // bootloader.
    bootloader_appears_ = appears;
}

void EmulatedKeyboard::fail_status(int n, quint8 status)
{
    Lock lock(emulator_mutex());
    status_faults_ = n;
    // A status of 0 is stored as 1, so fault_status_ is never 0.
    fault_status_ = status ? status : 1;
}

void EmulatedKeyboard::omit_list_terminator(bool omit)
{
    Lock lock(emulator_mutex());
    omit_terminator_ = omit;
}
