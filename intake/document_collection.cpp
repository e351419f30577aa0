#include "intake/document_collection.h"

#include <string>
#include <utility>

#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "intake/file_search.h"
#include "intake/intake_view.h"
#include "intake/shell_items.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace intake {
namespace {

// The status timer runs this fast while documents are taken in, and stops this long after the end,
// so that it shows the final status text once more.
constexpr int kStatusTimerMilliseconds = 20;
constexpr std::chrono::milliseconds kFinalStatusDelay{100};

// More folders than this since the last item-count display bring the next one.
constexpr int kFoldersPerCountDisplay = 20;

bool IsWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Lower-cases and trims one token and keeps it when something is left.
void TakeToken(std::u16string_view token, std::vector<std::u16string>& tokens) {
    const std::u16string lowered = platform::LowerCase(token);
    std::size_t begin = 0;
    std::size_t end = lowered.size();
    while (begin < end && IsWhiteSpace(lowered[begin])) ++begin;
    while (end > begin && IsWhiteSpace(lowered[end - 1])) --end;
    if (end > begin) tokens.push_back(lowered.substr(begin, end - begin));
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
    std::vector<std::u16string> tokens;
    if (commandLine.size() <= kMinCommandLine) return tokens;

    // Quoted paths first. Taking the text between the first quote and the next one out of the line,
    // again and again, pairs the quotes from left to right; what lies outside the pairs (an unpaired
    // last quote included) is the rest of the line, its pieces joined.
    std::u16string rest;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = commandLine.find(u'"', pos);
        if (open == std::u16string_view::npos) break;
        const std::size_t close = commandLine.find(u'"', open + 1);
        if (close == std::u16string_view::npos) break;
        rest.append(commandLine.substr(pos, open - pos));
        TakeToken(commandLine.substr(open + 1, close - open - 1), tokens);
        pos = close + 1;
    }
    rest.append(commandLine.substr(pos));

    // Runs of blanks count as one, so splitting at every blank and leaving out the empty fields
    // gives the same fields in one pass.
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t blank = rest.find(u' ', start);
        if (blank == std::u16string::npos) blank = rest.size();
        if (blank > start) TakeToken(std::u16string_view(rest).substr(start, blank - start), tokens);
        start = blank + 1;
    }
    return tokens;
}

void CatalogueScan::ScanDocument(std::u16string_view path) { scanner_.ScanDocument(path); }

bool FolderCounter::CountOpenedFolder() {
    int value = value_.load();
    for (;;) {
        const bool due = value > kFoldersPerCountDisplay;
        const int next = due ? 1 : value + 1;
        if (value_.compare_exchange_weak(value, next)) return due;
    }
}

FolderCounter& ProcessFolderCounter() {
    static FolderCounter counter;
    return counter;
}

DocumentCollection::DocumentCollection(DocumentScan& scan, catalogue::ItemTables& tables, FileSearch& files,
                                       ShellItems& shell, IntakeView& view, std::atomic<bool>& scanAbort)
    : scan_(scan),
      tables_(tables),
      files_(files),
      shell_(shell),
      view_(view),
      scanAbort_(scanAbort),
      counter_(&ProcessFolderCounter()),
      sleep_([](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }) {}

DocumentCollection::~DocumentCollection() { WaitForFolderScan(); }

void DocumentCollection::TakeCommandLine(std::u16string_view commandLine) {
    try {
        scanAbort_.store(false);
        for (const std::u16string& path : SplitCommandLine(commandLine)) AddPathUnguarded(path, true);
    } catch (...) {
        // Out of memory: the list shows what was taken so far.
    }
    try {
        tables_.RefreshList(false);
    } catch (...) {
    }
}

void DocumentCollection::TakeDroppedFiles(std::span<const std::u16string> paths) {
    try {
        view_.StartStatusTimer(kStatusTimerMilliseconds);
        scanAbort_.store(false);
        for (const std::u16string& path : paths) {
            // A path the walk's buffers cannot hold is skipped rather than cut to a different one.
            if (path.size() > kMaxWalkPath) continue;
            AddPathUnguarded(path, true);
        }
    } catch (...) {
    }
    ShowReadyAndStopStatusTimer();
}

bool DocumentCollection::AddPath(std::u16string_view path, bool shellFallback) {
    try {
        return AddPathUnguarded(path, shellFallback);
    } catch (...) {
        return false;
    }
}

void DocumentCollection::WalkFolder(std::u16string_view folder) {
    try {
        WalkLevel(folder);
    } catch (...) {
    }
}

void DocumentCollection::RunFolderScan(std::u16string_view source) {
    try {
        view_.StartStatusTimer(kStatusTimerMilliseconds);
        catalogue::SetStatusText(std::u16string(source));
        scanAbort_.store(false);
        WalkLevel(source);
    } catch (...) {
    }
    try {
        tables_.RefreshList(false);
    } catch (...) {
    }
    ShowReadyAndStopStatusTimer();
    try {
        view_.SetBusy(false);
    } catch (...) {
    }
}

bool DocumentCollection::StartFolderScanWorker(std::u16string source) {
    try {
        const std::lock_guard lock(workerLock_);
        if (workerRunning_.load()) return false;
        // The previous worker has left its routine; it only has to be collected.
        if (worker_.joinable()) worker_.join();
        workerRunning_.store(true);
        view_.SetBusy(true);
        try {
            worker_ = std::thread([this, source = std::move(source)] {
                RunFolderScan(source);
                workerRunning_.store(false);
            });
        } catch (...) {
            workerRunning_.store(false);
            view_.SetBusy(false);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void DocumentCollection::WaitForFolderScan() {
    try {
        const std::lock_guard lock(workerLock_);
        if (worker_.joinable()) worker_.join();
    } catch (...) {
    }
}

bool DocumentCollection::AddPathUnguarded(std::u16string_view path, bool shellFallback) {
    const PathInfo info = files_.LookUp(path);
    if (info.found) {
        // A folder is offered too; the scan cannot open it as a file and passes it over.
        ScanOne(path);
        if (info.isFolder && path != u"." && path != u"..") WalkLevel(path);
        return true;
    }
    if (shellFallback) {
        shell_.AddShellFolder(path, [this](std::u16string_view child) { AddPath(child, false); });
    }
    return false;
}

void DocumentCollection::WalkLevel(std::u16string_view folder) {
    // An empty folder would become "\", the root of the current drive.
    if (folder.empty()) return;
    std::u16string dir(folder);
    if (dir.back() != u'\\') dir += u'\\';
    // The search pattern dir + "*.*" must fit the walk's buffers.
    if (dir.size() + 3 > kMaxWalkPath) return;

    FolderEntry entry;
    const std::unique_ptr<FolderSearch> search = files_.FindFirst(dir, entry);
    if (!search) return;

    if (counter_->CountOpenedFolder()) {
        view_.SetStatusBarText(std::u16string(i18n::GetText(i18n::kTextItems)) + u":" +
                               platform::AsciiToUtf16(std::to_string(tables_.ItemCount())));
    }
    if (scanAbort_.load()) {
        CancelLevel();
        return;
    }
    for (;;) {
        const bool dotEntry = entry.name == u"." || entry.name == u"..";
        // An empty name would be the folder itself again.
        const bool skipped =
            entry.name.empty() || (entry.isFolder && dotEntry) || dir.size() + entry.name.size() > kMaxWalkPath;
        if (!skipped) {
            const std::u16string path = dir + entry.name;
            if (entry.isFolder) {
                WalkLevel(path);
            } else {
                ScanOne(path);
            }
        }
        if (!search->FindNext(entry)) break;
        if (scanAbort_.load()) {
            CancelLevel();
            return;
        }
    }
    // Stop pressed while the last entry was being handled (most often a folder being walked): no
    // further entry is fetched to notice it, but this level was open too and gets its line.
    if (scanAbort_.load()) CancelLevel();
}

void DocumentCollection::ScanOne(std::u16string_view path) {
    // Held for this one document only, so that a drop on the interface thread can be taken
    // between two documents of a running Import walk.
    const std::lock_guard lock(catalogue::IntakeLock());
    scan_.ScanDocument(path);
}

void DocumentCollection::CancelLevel() { view_.AddInfo(i18n::GetText(i18n::kTextCancelled)); }

void DocumentCollection::ShowReadyAndStopStatusTimer() {
    try {
        catalogue::SetStatusText(ReadyText());
        sleep_(kFinalStatusDelay);
        view_.StopStatusTimer();
    } catch (...) {
    }
}

std::u16string DocumentCollection::ReadyText() const {
    return u"... " + std::u16string(i18n::GetText(i18n::kTextReady));
}

}  // namespace intake
