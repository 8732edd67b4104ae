#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "emulator/emulated_device.h"
#include "emulator/emulated_keyboard_config.h"

class EmulatedBootloader;

// The firmware side of a keyboard with the VIA and Kelo protocols on its raw-HID
// interface: 32-byte requests, 32-byte replies. Written from the wire formats alone.
class EmulatedKeyboard : public EmulatedDevice {
public:
    explicit EmulatedKeyboard(const EmulatedKeyboardConfig& config);
    ~EmulatedKeyboard() override;

    QList<HidDeviceInfo> interfaces(const QByteArray& path_prefix) const override;
    int report_length() const override { return 32; }
    QString kind() const override { return "keyboard"; }

    const EmulatedKeyboardConfig& config() const { return config_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int encoder_count() const { return encoder_count_; }
    // The compressed definition as served.
    QByteArray definition_blob() const { return blob_; }

    // State, as the firmware holds it.
    quint16 keycode(int layer, int row, int col) const;
    quint16 encoder_keycode(int layer, int index, int direction) const;
    quint32 layout_options() const;
    QByteArray macro_buffer() const;
    EntryBytes tap_dance(int index) const;
    EntryBytes combo(int index) const;
    EntryBytes key_override(int index) const;
    std::optional<quint32> qmk_setting(quint16 id) const;
    EmulatedLighting lighting() const;
    EmulatedLighting saved_lighting() const;
    EmulatedIndicators indicators() const;
    EmulatedIndicators saved_indicators() const;
    bool unlocked() const;
    bool unlock_in_progress() const;
    int unlock_counter() const;
    // How often the firmware has started (plug, reboot).
    int boots() const;
    // True once a newly flashed image has started.
    bool flashed() const;

    // The physical switches.
    void press(int row, int col);
    void release(int row, int col);
    void release_all();
    void hold_unlock_keys();
    bool is_pressed(int row, int col) const;

    // The bootloader this keyboard reboots into (null without one).
    EmulatedBootloader* bootloader() const { return bootloader_.get(); }
    std::shared_ptr<EmulatedBootloader> bootloader_device() const { return bootloader_; }
    // Fault: after the reboot request the keyboard leaves and no bootloader comes.
    void set_bootloader_appears(bool appears);
    // Fault: the next n replies that carry a status byte report `status` and the
    // request is not carried out.
    void fail_status(int n, quint8 status = 1);
    // Fault: dynamic-entry writes answer with this byte first (the protocol defines no
    // status there); -1 for the usual reply.
    void set_entry_write_reply(int first_byte);
    // Fault: paged lists (supported effects, QMK setting ids) end without 0xFFFF.
    void omit_list_terminator(bool omit);

    // Called by the bootloader when it starts the firmware again.
    void start_from_bootloader(bool new_image, bool insecure);

protected:
    QList<QByteArray> receive(const QByteArray& report) override;
    void on_plug() override;

private:
    void reset_to_image_defaults();
    void power_up(bool insecure);
    bool kelo() const { return config_.kelo_protocol >= 0; }
    bool take_status_fault(quint8* status);

    void handle_via(QByteArray& r);
    void handle_kelo(QByteArray& r);
    void handle_macro(QByteArray& r);
    void handle_dynamic(QByteArray& r);
    void handle_qmk_settings(QByteArray& r, quint8 sub);
    void handle_lighting_get(QByteArray& r);
    void handle_lighting_set(QByteArray& r);
    void handle_unlock_poll();
    void fill_matrix_state(QByteArray& r);
    void fill_effect_page(QByteArray& r, const std::set<quint16>& ids, quint16 after) const;
    bool reset_keycode_refused(quint16 code) const;

    int keymap_index(int layer, int row, int col) const;
    quint8 keymap_byte(int offset) const;

    EmulatedKeyboardConfig config_;
    int rows_ = 0;
    int cols_ = 0;
    int encoder_count_ = 0;
    QByteArray blob_;
    std::vector<std::pair<int, int>> walk_keys_;

    // Firmware state.
    std::vector<quint16> keymap_;
    std::vector<quint16> encoders_;
    quint32 layout_options_ = 0;
    QByteArray macros_;
    std::vector<EntryBytes> tap_dance_, combos_, key_overrides_;
    std::map<quint16, quint32> settings_;
    EmulatedLighting lighting_, saved_lighting_;
    EmulatedIndicators indicators_, saved_indicators_;
    bool unlocked_ = false;
    bool unlock_in_progress_ = false;
    int counter_ = 0;
    std::set<std::pair<int, int>> pressed_;
    quint64 matrix_polls_ = 0;
    int boots_ = 0;
    bool flashed_ = false;
    QElapsedTimer uptime_;

    // Faults.
    bool bootloader_appears_ = true;
    int status_faults_ = 0;
    quint8 fault_status_ = 1;
    bool omit_terminator_ = false;
    int entry_write_reply_ = -1;

    std::shared_ptr<EmulatedBootloader> bootloader_;
};

// The Kabu bootloader: 64-byte reports starting with "VC" and an operation byte.
class EmulatedBootloader : public EmulatedDevice {
public:
    EmulatedBootloader(EmulatedKeyboard* keyboard, quint8 version, const QByteArray& uid,
                       quint16 vendor_id, quint16 product_id);

    QList<HidDeviceInfo> interfaces(const QByteArray& path_prefix) const override;
    int report_length() const override { return 64; }
    QString kind() const override { return "bootloader"; }

    QByteArray uid() const { return uid_; }
    void set_uid(const QByteArray& uid);
    // The last complete image written, without padding removed.
    QByteArray image() const;
    // Chunks announced by the flash command and received so far.
    int chunks_expected() const;
    int chunks_received() const;
    bool insecure() const;
    // Fault: the reboot command leaves the bus without starting the keyboard (an image
    // that does not come up).
    void set_keyboard_returns(bool returns);

protected:
    QList<QByteArray> receive(const QByteArray& report) override;
    void on_plug() override;

private:
    EmulatedKeyboard* keyboard_;
    bool keyboard_returns_ = true;
    quint8 version_;
    QByteArray uid_;
    quint16 vendor_id_, product_id_;
    int expected_ = 0;
    int received_ = 0;
    bool flashing_ = false;
    bool complete_ = false;
    bool insecure_ = false;
    bool damaged_ = false;
    QByteArray incoming_;
    QByteArray image_;
};
