#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "export/export_view.h"

namespace exporter {

// Milliseconds of a monotonic clock of elapsed real time (std::chrono::steady_clock).
std::int64_t SteadyMilliseconds();

// The two moments of an export pass: its start and the last shown update, both values of the
// clock `now`, which tests replace. Used by the export worker's thread only.
struct ExportClock {
    std::function<std::int64_t()> now = SteadyMilliseconds;
    std::int64_t start = 0;
    std::int64_t lastUpdate = 0;

    // start = lastUpdate = now().
    void Start();
};

// The counters of one export run: 64-bit byte sums, 32-bit item counts. Written only by the export
// worker.
struct ProgressCounters {
    std::uint64_t bytesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::int32_t itemsTotal = 0;
    std::int32_t itemsDone = 0;
};

enum class ProgressUpdate {
    kThrottled,  // only when more than 100 ms have passed since the last update
    kAlways,     // the final figures of a run, which must not be swallowed by the throttle
};

// Shows how far the export has got: the worker status text (remaining and elapsed time, then the
// percentage line), the status bar (the percentage line), the window title ("[45.3 %] " + program
// name) and the progress bar. True when the displays were updated.
bool ShowProgress(ExportView& view, ExportClock& clock, std::uint64_t bytesDone, std::uint64_t bytesTotal,
                  std::int32_t itemsDone, std::int32_t itemsTotal, ProgressUpdate update = ProgressUpdate::kThrottled);

// "< 1 sec.", "59 sec.", "1 min., 15 sec." (no hour unit). Negative, not-a-number and infinite
// values read as 0; values beyond 2^31 - 1 seconds as that.
std::u16string FormatDuration(double seconds);

}  // namespace exporter
