/*
 * Wires the catalogue, the intake and the export together and runs exports one at a time on a
 * worker thread. A request made during a run is kept in waiting_, and the same worker picks it up
 * when the current export ends. exportLock_ makes that hand-over a single step.
 */
#include "engine/engine.h"

#include <utility>

#include "intake/file_search.h"
#include "intake/shell_items.h"

namespace engine {

Engine::Engine(exporter::RunFlags& flags, Views views)
    : Engine(flags, views, intake::SystemFileSearch(), intake::SystemShellItems()) {}

Engine::Engine(exporter::RunFlags& flags, Views views, intake::FileSearch& files, intake::ShellItems& shell)
    : flags_(flags),
      views_(views),
      tables_(&views.list),
      scanner_(tables_),
      scan_(scanner_),
      collection_(scan_, tables_, files, shell, views.intake, flags.ScanAbort),
      exportContext_(views.exporter, tables_, flags),
      usage_(tables_, [this] { views_.list.RowTextsChanged(); }) {}

// The workers use the members and the views, so they are waited for here, before any member is
// destroyed.
Engine::~Engine() {
    usage_.Stop();
    // A running export stops after the item it writes, a scan after the entry it visits.
    StopExport();
    flags_.ScanAbort.store(true);
    WaitForExport();
    collection_.WaitForFolderScan();
}

// Both callers hold exportLock_ and no ExportWorker call is running, so settings never change in
// mid-export. A request without a folder clears the previous override.
void Engine::PutIntoEffect(const ExportRequest& request) {
    flags_.EndAfterExport.store(request.endAfterExport);
    flags_.AfterExportAction.store(request.afterExportAction);
    flags_.ExportSelectedOnly.store(request.selectedOnly);
    flags_.ExportDistinct.store(request.distinct);
    exportContext_.SetSelectedRows(request.selectedRows);
    exportContext_.SetExportFolderOverride(request.targetFolder.value_or(u""));
}

ExportStart Engine::StartExport(ExportRequest request) {
    std::unique_lock lock(exportLock_);
    // The worker clears this flag under the same lock that guards waiting_, so a request is either
    // seen by the worker or starts a new one.
    if (exportRunning_.load()) {
        waiting_ = std::move(request);
        return ExportStart::kWaiting;
    }
    // The previous worker has handed over its last request and ended; it only has to be joined.
    if (exportThread_.joinable()) exportThread_.join();
    PutIntoEffect(request);
    exportRunning_.store(true);
    views_.exporter.SetBusy(true);
    try {
        exportThread_ = std::thread([this] { ExportThread(); });
    } catch (...) {
        exportRunning_.store(false);
        flags_.ExportSelectedOnly.store(false);
        flags_.ExportDistinct.store(false);
        flags_.EndAfterExport.store(false);
        flags_.AfterExportAction.store(0);
        views_.exporter.SetBusy(false);
        return ExportStart::kFailed;
    }
    return ExportStart::kStarted;
}

void Engine::ExportThread() {
    const auto body = [this] {
        for (;;) {
            exporter::ExportWorker(exportContext_);
            const std::lock_guard lock(exportLock_);
            if (!waiting_) {
                exportRunning_.store(false);
                return;
            }
            PutIntoEffect(*waiting_);
            waiting_.reset();
            views_.exporter.SetBusy(true);
        }
    };
    try {
        // The wrapper encloses the whole loop, so kept requests run inside the same call.
        if (threadStart_) {
            threadStart_(body);
        } else {
            body();
        }
    } catch (...) {
        const std::lock_guard lock(exportLock_);
        waiting_.reset();
        exportRunning_.store(false);
    }
}

void Engine::StopExport() {
    {
        const std::lock_guard lock(exportLock_);
        // Dropped before the stop is signalled, or the ending worker could still start it.
        waiting_.reset();
    }
    flags_.ExportIdle.store(true);
}

void Engine::WaitForExport() {
    // Joined outside the lock, because the worker needs exportLock_ to finish.
    std::thread worker;
    {
        const std::lock_guard lock(exportLock_);
        worker = std::move(exportThread_);
    }
    if (worker.joinable()) worker.join();
}

}  // namespace engine
