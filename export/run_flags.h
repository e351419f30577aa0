#pragma once

#include <atomic>

// "export" is a C++ keyword, so the export folder's namespace is exporter.
namespace exporter {

// The run flags the main dialog shares with its workers. Each flag is a single value with one writer
// at a time (the interface thread or the worker that owns the step), so plain atomics suffice; no
// flag is ever combined with another under a lock.
struct RunFlags {
    // True while no export runs; the export worker clears it at its start and sets it at its end.
    // Setting it while an export runs asks the worker to stop after the item being written.
    std::atomic<bool> ExportIdle{true};
    // Asks the scan worker to stop; the scan worker clears it when it starts.
    std::atomic<bool> ScanAbort{false};
    // The next export covers only the selected list rows; cleared by the export worker at its start.
    std::atomic<bool> ExportSelectedOnly{false};
    // The next export writes each picture once ("Export each picture once"); cleared by the export
    // worker at its start.
    std::atomic<bool> ExportDistinct{false};
    // Close the program when the export ends.
    std::atomic<bool> EndAfterExport{false};
    // What to do after the export: 0 nothing, 1 shut down, 2 standby, 3 standby and close the program.
    std::atomic<int> AfterExportAction{0};
};

// The process-wide flags; they live until the process ends.
RunFlags& ProcessRunFlags();

}  // namespace exporter
