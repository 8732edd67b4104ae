// Loads the largest keyboard the protocol allows in practice from the emulator and
// reports the number of requests and this program's CPU time per request (the time the
// emulated firmware spends answering is measured apart and left out).
#include <QByteArray>
#include <QSet>
#include <QString>

#include <time.h>

#include <cstdio>
#include <map>
#include <memory>

#include "bench/support/largest_keyboard.h"
#include "core/hid/hid_connection.h"
#include "core/hid/hid_send.h"
#include "core/protocol/keyboard.h"
#include "core/settings/qmk_settings.h"
#include "emulator/emulated_keyboard.h"
#include "emulator/emulator_backend.h"

namespace {

constexpr int RUNS = 20;

// CPU time of the calling thread only, so time spent waiting and other threads' work don't count.
double thread_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Reset before each load; TimedHandle adds to it the CPU time spent inside the inner handle, which
// main then subtracts.
double firmware_seconds = 0;

// Times what the emulated device does for each report.
class TimedHandle : public HidHandle {
public:
    explicit TimedHandle(std::unique_ptr<HidHandle> inner) : inner_(std::move(inner)) {}
    int write(const QByteArray& report) override
    {
        double t = thread_cpu_seconds();
        int n = inner_->write(report);
        firmware_seconds += thread_cpu_seconds() - t;
        return n;
    }
    int read(QByteArray& out, int max_len, int timeout_ms) override
    {
        double t = thread_cpu_seconds();
        int n = inner_->read(out, max_len, timeout_ms);
        firmware_seconds += thread_cpu_seconds() - t;
        return n;
    }

private:
    std::unique_ptr<HidHandle> inner_;
};

// Groups a request by its first byte, and 0xFE requests by their second byte, under the names used
// in the per-step table.
const char* step_of(const QByteArray& r)
{
    switch (quint8(r[0])) {
    case 0x01:
        return "protocol version";
    case 0x11:
        return "layer count";
    case 0x12:
        return "keymap buffer";
    case 0x02:
        return "layout options";
    case 0x0C:
    case 0x0D:
    case 0x0E:
        return "macros";
    case 0x08:
        return "lighting";
    case 0xFE:
        switch (quint8(r[1])) {
        case 0x00:
        case 0x01:
        case 0x02:
            return "definition";
        case 0x03:
            return "encoders";
        case 0x09:
        case 0x0A:
            return "QMK settings";
        case 0x0D:
            return "dynamic entries";
        default:
            return "other Kelo";
        }
    default:
        return "other";
    }
}

}  // namespace

int main()
{
    QmkSettings::initialize_from(settings_definition());
    EmulatorBackend backend;
    set_hid_backend(&backend);
    EmulatedKeyboard* emu = backend.add_keyboard(largest_keyboard());
    QByteArray path;
    for (const HidDeviceInfo& d : backend.enumerate())
        if (d.usage_page == 0xFF60)
            path = d.path;

    // Starts high so the first load replaces it; the least CPU time over RUNS loads is the one
    // least disturbed by other work.
    double best = 1e9;
    int requests = 0;
    for (int run = 0; run < RUNS; ++run) {
        // Emptied each run so requests() holds only this load's requests.
        emu->clear_requests();
        firmware_seconds = 0;
        // A connection of its own per load: a keyboard object ends its connection.
        Keyboard kb(
            std::make_shared<HidConnection>(std::make_unique<TimedHandle>(backend.open_path(path))),
            hid_send);
        double t0 = thread_cpu_seconds();
        kb.reload();
        // This thread's CPU time for the load minus the part charged to the emulated firmware.
        double own = thread_cpu_seconds() - t0 - firmware_seconds;
        best = std::min(best, own);
        // Overwritten every run; the printed count is the last load's.
        requests = emu->requests().size();
        // The breakdown comes from the first load only.
        if (run == 0) {
            std::map<QString, int> per_step;
            QSet<QByteArray> seen;
            int repeated = 0;
            for (const QByteArray& r : emu->requests()) {
                ++per_step[step_of(r)];
                // Counts each repeat of a byte-identical request: three identical requests add 2.
                if (seen.contains(r))
                    ++repeated;
                seen.insert(r);
            }
            std::printf(
                "keyboard: %d layers of %d x %d, %d encoders, %d macros in %d bytes, %d entries "
                "per "
                "dynamic table, KeloRGB with underglow, indicators and logo, %d QMK settings\n",
                LAYERS, ROWS, COLS, ENCODERS, MACROS, MACRO_MEMORY, ENTRIES, SETTINGS);
            std::printf("compressed definition: %d bytes\n", int(emu->definition_blob().size()));
            for (const auto& [step, n] : per_step)
                std::printf("  %-18s %5d\n", qPrintable(step), n);
            std::printf("requests sent twice: %d\n", repeated);
            std::printf("loaded: %zu keys, %zu encoder slots, %d macros, %d settings\n",
                        kb.layout.size(), kb.encoder_layout.size(), kb.macro_count,
                        int(kb.settings.size()));
        }
    }
    std::printf("requests per load: %d\n", requests);
    // Per request is best / requests: 0.05 s over 10000 requests gives 5.00 us.
    std::printf(
        "CPU time of this program per request: %.2f us (best of %d loads, %.2f ms per load)\n",
        best / requests * 1e6, RUNS, best * 1e3);
    // Cleared before backend, a local, goes out of scope.
    set_hid_backend(nullptr);
    return 0;
}
