#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace catalogue {
class ItemTables;
class Scanner;
}  // namespace catalogue

// The document collection: paths from the command line, dropped files and folders, and the Import
// folder walked by the scan worker, each turned into ScanDocument calls for every file met.
namespace intake {

class FileSearch;
class IntakeView;
class ShellItems;

// The longest path the folder walk builds: its buffers hold 520 characters with the terminator. A
// folder whose search pattern (folder + "\*.*") or an entry whose full path would be longer is
// skipped.
inline constexpr std::size_t kMaxWalkPath = 519;

// A command line of this many characters or fewer names nothing.
inline constexpr std::size_t kMinCommandLine = 3;

// The paths a command line names, in the order they are taken: first every double-quoted path
// (from the first quote to the next one, again and again), then the rest of the line split at
// blanks. Each is lower-cased and trimmed of white space; empty ones are left out. An unquoted path
// with blanks falls apart into several. Nothing for a line of 3 characters or fewer.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// What every file the collection meets is offered to. The collection holds the intake lock
// (catalogue::IntakeLock) for each call, and only for it.
class DocumentScan {
public:
    virtual ~DocumentScan() = default;
    virtual void ScanDocument(std::u16string_view path) = 0;
};

// The catalogue's scan of one document.
class CatalogueScan final : public DocumentScan {
public:
    explicit CatalogueScan(catalogue::Scanner& scanner) : scanner_(scanner) {}
    void ScanDocument(std::u16string_view path) override;

private:
    catalogue::Scanner& scanner_;
};

// Counts the folders the walks open, for the item count the status bar shows every 21 folders.
// Never reset; thread-safe.
class FolderCounter {
public:
    // Counts one opened folder. True when the item count is due (the counter was above 20; it then
    // starts again from 0 before this folder is counted).
    bool CountOpenedFolder();
    int Value() const { return value_.load(); }

private:
    std::atomic<int> value_{0};
};

// The process-wide folder counter.
FolderCounter& ProcessFolderCounter();

// The document collection of the main dialog. The dialog owns it and the run flag ScanAbort.
//
// Threads: TakeCommandLine, TakeDroppedFiles, AddPath with the shell fallback and
// StartFolderScanWorker run on the interface thread; RunFolderScan runs on the scan worker, one scan
// at a time. A drop may be taken while the worker walks: both only share the intake lock, held for
// one document at a time, ScanAbort and the counter. No operation throws.
class DocumentCollection {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // Every reference must outlive the collection.
    DocumentCollection(DocumentScan& scan, catalogue::ItemTables& tables, FileSearch& files, ShellItems& shell,
                       IntakeView& view, std::atomic<bool>& scanAbort);
    // Waits for a running scan worker: set ScanAbort first, so that it ends soon.
    ~DocumentCollection();
    DocumentCollection(const DocumentCollection&) = delete;
    DocumentCollection& operator=(const DocumentCollection&) = delete;

    // Replace the process-wide folder counter and the system's sleep (tests). Before any intake.
    void SetFolderCounter(FolderCounter& counter) { counter_ = &counter; }
    void SetSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    // Takes the paths of a command line (SplitCommandLine) with AddPath(path, true) each, then
    // refreshes the image list in every case. Clears ScanAbort first.
    void TakeCommandLine(std::u16string_view commandLine);

    // Takes dropped paths in the order given, AddPath(path, true) each (a path longer than
    // kMaxWalkPath is skipped), with the status timer running at 20 ms; the status text then says
    // "... Ready" and the timer stops 100 ms later. Clears ScanAbort first. The caller refreshes the
    // list afterwards.
    void TakeDroppedFiles(std::span<const std::u16string> paths);

    // Offers a path the file system finds to ScanDocument and walks it when it is a folder (neither
    // "." nor ".."); true. A path it does not find goes to the shell when shellFallback is set, and
    // each child the shell lists to AddPath(child, false); false.
    bool AddPath(std::u16string_view path, bool shellFallback);

    // Walks a folder recursively: ScanDocument for every entry that is no folder, in the order the
    // system delivers them. Stops when ScanAbort is set, with one "Cancellation by user" line for
    // every folder level open at that moment. An empty path walks nothing.
    void WalkFolder(std::u16string_view folder);

    // The scan worker's routine over the Import folder: status timer at 20 ms, status text = source,
    // ScanAbort cleared, WalkFolder, list refreshed, "... Ready", 100 ms later timer stopped and
    // SetBusy(false).
    void RunFolderScan(std::u16string_view source);

    // SetBusy(true) and RunFolderScan(source) on a thread owned by this object. One scan at a time:
    // false, with nothing done, while the previous scan is still running or when no thread starts.
    bool StartFolderScanWorker(std::u16string source);
    // True from a successful StartFolderScanWorker until its routine has returned.
    bool FolderScanRunning() const { return workerRunning_.load(); }
    // Waits until the scan worker, if any, has ended.
    void WaitForFolderScan();

private:
    bool AddPathUnguarded(std::u16string_view path, bool shellFallback);
    void WalkLevel(std::u16string_view folder);
    void ScanOne(std::u16string_view path);
    void CancelLevel();
    std::u16string ReadyText() const;
    // The end of every intake: "... Ready" as the status, 100 ms for the display to show it, then
    // the status timer stopped.
    void ShowReadyAndStopStatusTimer();

    DocumentScan& scan_;
    catalogue::ItemTables& tables_;
    FileSearch& files_;
    ShellItems& shell_;
    IntakeView& view_;
    std::atomic<bool>& scanAbort_;
    FolderCounter* counter_;
    Sleep sleep_;

    std::mutex workerLock_;  // guards worker_ (interface thread and destructor)
    std::thread worker_;
    std::atomic<bool> workerRunning_{false};
};

}  // namespace intake
