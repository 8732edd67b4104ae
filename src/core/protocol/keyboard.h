#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/hid/hid_send.h"
#include "core/keycodes/keycodes.h"
#include "core/kle/kle_serial.h"
#include "core/protocol/layout_file.h"
#include "core/protocol/protocol_combo.h"
#include "core/protocol/protocol_dynamic.h"
#include "core/protocol/protocol_key_override.h"
#include "core/protocol/protocol_lighting.h"
#include "core/protocol/protocol_macro.h"
#include "core/protocol/protocol_tap_dance.h"

// (layer, row, col) of a matrix key, or (layer, encoder index, direction) of an encoder.
using KeymapAddress = std::tuple<int, int, int>;

// Bytes per definition block read.
constexpr int DEFINITION_BLOCK = 32;
// Attempts of the requests that do not use DEFAULT_RETRIES.
constexpr int MATRIX_POLL_RETRIES = 3;
constexpr int QMK_SETTINGS_RESET_RETRIES = 1;
// Setting-id query pages before a list without its 0xFFFF end is given up: every page
// must raise the highest id seen, so 4097 pages cover all 65535 ids.
constexpr int MAX_SETTINGS_QUERY_PAGES = 4097;

// Largest compressed definition a keyboard may announce (32768 block reads).
constexpr quint32 MAX_DEFINITION_SIZE = 1024 * 1024;
// Largest definition text once decompressed.
constexpr size_t MAX_DEFINITION_TEXT = 16 * 1024 * 1024;

// Decompresses a keyboard definition (.xz or legacy .lzma) and parses its JSON text.
// Throws ValueError naming what failed.
nlohmann::json decode_definition(const QByteArray& compressed);

// Everything known about one opened keyboard, and every protocol operation on it. The
// protocol groups share its state through BaseProtocol.
class Keyboard : public ProtocolMacro,
                 public virtual ProtocolDynamic,
                 public ProtocolTapDance,
                 public ProtocolCombo,
                 public ProtocolKeyOverride,
                 public ProtocolLighting {
public:
    explicit Keyboard(std::shared_ptr<HidConnection> connection, UsbSend usb_send = hid_send);
    ~Keyboard() override;

    // The full load. sideload_json, when not null, is the definition to use instead of
    // the one stored on the keyboard (it must be an object). Throws ProtocolError for unsupported
    // protocol versions; every other error passes through.
    void reload(const nlohmann::json& sideload_json = nlohmann::json());

    // The load steps, in the order reload() runs them.
    void reload_layout(const nlohmann::json& sideload_json = nlohmann::json());
    void reload_via_protocol();
    void check_protocol_version();
    void reload_layers();
    void reload_keymap();
    void reload_settings();

    // The keyboard id, 8 bytes, least significant first.
    QByteArray get_uid();

    // Keymap writes; a negative code is no keycode and is ignored; unchanged values are
    // not sent. Writing RESET_KEYCODE passes the unlock gate first.
    void set_key(int layer, int row, int col, int code);
    void set_encoder(int layer, int index, int direction, int code);
    void set_layout_options(qint64 options);

    // The layout file: built from this object's memory alone, and written back.
    QByteArray save_layout() const;
    void restore_layout(const QByteArray& data);
    // The two halves of restore_layout: the file read and checked against this keyboard
    // (throws on a malformed file, sending nothing), then written.
    LayoutRestore read_layout_file(const QByteArray& data) const;
    void write_layout(const LayoutRestore& restore);

    // QMK settings. set stores the value first, then sends it and returns the status
    // byte of the reply.
    int qmk_settings_set(int qsid, qint64 value);
    void qmk_settings_reset();

    // The switch-matrix state reply; empty (nothing sent) without the VIA protocol.
    QByteArray matrix_poll();

    // A plain VIA keyboard of protocol 12 or later describes its lighting in its
    // definition's own menus (channel and value ids), not through the fixed lighting ids;
    // nothing reads or writes its lighting.
    bool lighting_through_menus() const { return newer_keycodes(); }

    // What the keycode catalogue needs from this keyboard.
    KeyboardKeycodeInfo keycode_info() const;

    // The layout-file value of keyboard_id: the id, or -1 when it was not read.
    nlohmann::json uid_json() const;

    nlohmann::json definition;  // null until loaded
    bool sideload = false;
    std::optional<quint64> keyboard_id;
    int rows = 0;
    int cols = 0;
    int layers = 0;
    QList<Key> keys;
    QList<Key> encoders;
    QList<QPair<int, int>> rowcol;
    QList<int> encoderpos;
    int encoder_count = 0;
    std::map<KeymapAddress, int> layout;
    std::map<KeymapAddress, int> encoder_layout;
    nlohmann::json layout_labels;  // null when absent
    qint64 layout_options = -1;
    nlohmann::json custom_keycodes;  // null when absent
    bool kabu = false;
    QString midi;  // null when absent
    bool dial = false;
    QString rgb_matrix_control;
    QString underglow_rgb_matrix;
    QString rgb_indicators;

    std::set<int> supported_settings;
    std::map<int, qint64> settings;

private:
    nlohmann::json download_definition();
    void apply_definition(const nlohmann::json& def);
    void read_settings_ids();

    QSet<QPair<int, int>> rowcol_seen_;
};
