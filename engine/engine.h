#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "catalogue/list_view.h"
#include "export/export_view.h"
#include "export/export_worker.h"
#include "export/run_flags.h"
#include "intake/document_collection.h"
#include "intake/intake_view.h"
#include "usage/usage_worker.h"

namespace intake {
class FileSearch;
class ShellItems;
}  // namespace intake

// The program's engine: the catalogue (item tables and scanner), the document collection with its
// scan worker, and the export with its worker thread, wired once for the main dialog, the
// command-line tools and the benchmarks.
namespace engine {

// What the engine serves: the image list (row count and status line), the intake side of the
// window and the export side. One object may be all three, as the main dialog is.
struct Views {
    catalogue::ListView& list;
    intake::IntakeView& intake;
    exporter::ExportView& exporter;
};

// One export as the user asked for it. Nothing of it reaches the run flags before the export
// actually starts, so a request that has to wait leaves no flag behind.
struct ExportRequest {
    // Only these rows (as the image list numbered them when the user asked); else every row.
    bool selectedOnly = false;
    std::vector<int> selectedRows;
    // "Export each picture once": rows whose bytes equal an earlier row's are not written again.
    bool distinct = false;
    // "end the program" after the export.
    bool endAfterExport = false;
    // The after-export step: 0 nothing, 1 shut down, 2 standby, 3 standby and close.
    int afterExportAction = 0;
    // The folder chosen for this export; else the next numbered folder of the temp image folder.
    std::optional<std::u16string> targetFolder;
};

enum class ExportStart {
    kStarted,  // the worker runs it now
    kWaiting,  // an export is still running or ending: this one starts once it has ended
    kFailed,   // no thread could be started; nothing is left behind
};

class Engine {
public:
    // Runs the body of a worker thread; the Windows side initialises COM and OLE around it.
    using ThreadStart = std::function<void(const std::function<void()>& body)>;

    // Every reference must outlive the engine. The file search and shell default to the system's.
    Engine(exporter::RunFlags& flags, Views views);
    Engine(exporter::RunFlags& flags, Views views, intake::FileSearch& files, intake::ShellItems& shell);
    // Asks both workers to stop and waits for them.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    catalogue::ItemTables& Tables() { return tables_; }
    catalogue::Scanner& Scanner() { return scanner_; }
    intake::DocumentCollection& Collection() { return collection_; }
    exporter::ExportContext& Export() { return exportContext_; }
    exporter::RunFlags& Flags() { return flags_; }
    // Reads where each row's picture is used; idle until started (the tools read it themselves).
    usage::UsageWorker& Usage() { return usage_; }

    // Before the first export.
    void SetThreadStart(ThreadStart start) { threadStart_ = std::move(start); }

    // Starts the export on the export worker, or keeps it until the running one has ended (a later
    // request replaces a kept one). Any thread.
    ExportStart StartExport(ExportRequest request);
    // Asks a running export to stop after the item it writes, and drops a kept request.
    void StopExport();
    // True from a start until the worker has ended, kept requests included.
    bool ExportRunning() const { return exportRunning_.load(); }
    // Waits until the export worker has ended. Not from the worker itself.
    void WaitForExport();

private:
    void ExportThread();
    void PutIntoEffect(const ExportRequest& request);

    exporter::RunFlags& flags_;
    Views views_;
    catalogue::ItemTables tables_;
    catalogue::Scanner scanner_;
    intake::CatalogueScan scan_;
    intake::DocumentCollection collection_;
    exporter::ExportContext exportContext_;
    // Last: it goes first, before the tables it reads.
    usage::UsageWorker usage_;

    ThreadStart threadStart_;
    // Guards exportThread_ and waiting_ (and the hand-over at the worker's end).
    std::mutex exportLock_;
    std::thread exportThread_;
    std::optional<ExportRequest> waiting_;
    std::atomic<bool> exportRunning_{false};
};

}  // namespace engine
