#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "catalogue/list_view.h"
#include "catalogue/test_documents.h"
#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "intake/document_collection.h"
#include "intake/file_search.h"
#include "intake/intake_view.h"
#include "intake/shell_items.h"
#include "platform/utf.h"
#include "tests/test_files.h"

// Fakes and a fixture for the document collection's tests. One event log per test records, in
// order, what the view, the list and the fake file search were asked.
namespace intake_tests {

using testing_files::Narrow;

inline std::u16string Number(long long value) { return platform::AsciiToUtf16(std::to_string(value)); }

// True when another thread can take the intake lock at this moment.
inline bool IntakeLockIsFree() {
    return std::async(std::launch::async,
                      [] {
                          std::mutex& lock = catalogue::IntakeLock();
                          if (!lock.try_lock()) return false;
                          lock.unlock();
                          return true;
                      })
        .get();
}

// A thread-safe list of event lines.
class EventLog {
public:
    void Record(std::u16string line) {
        const std::lock_guard lock(lock_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::u16string> Lines() const {
        const std::lock_guard lock(lock_);
        return lines_;
    }
    // The lines that begin with prefix, prefix removed.
    std::vector<std::u16string> With(std::u16string_view prefix) const {
        std::vector<std::u16string> found;
        for (const std::u16string& line : Lines()) {
            if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
        }
        return found;
    }

private:
    mutable std::mutex lock_;  // guards lines_
    std::vector<std::u16string> lines_;
};

// The main dialog's side: "info:<text>", "statusbar:<text>", "timer:<ms>", "stop-timer",
// "busy:<0|1>".
class RecordingView final : public intake::IntakeView {
public:
    explicit RecordingView(EventLog& log) : log_(log) {}
    void AddInfo(std::u16string_view text) override { log_.Record(u"info:" + std::u16string(text)); }
    void SetStatusBarText(std::u16string_view text) override { log_.Record(u"statusbar:" + std::u16string(text)); }
    void StartStatusTimer(int milliseconds) override { log_.Record(u"timer:" + Number(milliseconds)); }
    void StopStatusTimer() override { log_.Record(u"stop-timer"); }
    void SetBusy(bool busy) override { log_.Record(busy ? u"busy:1" : u"busy:0"); }

private:
    EventLog& log_;
};

// The image list: "refresh:<rows>" for every RefreshList.
class RecordingListView final : public catalogue::ListView {
public:
    explicit RecordingListView(EventLog& log) : log_(log) {}
    void Attach(catalogue::ItemTables& tables) { tables_ = &tables; }
    void RowsChanged() override { rows_ = tables_ ? tables_->RowCount() : -1; }
    void SetStatusBarText(std::u16string_view) override { log_.Record(u"refresh:" + Number(rows_.load())); }

private:
    EventLog& log_;
    catalogue::ItemTables* tables_ = nullptr;
    std::atomic<int> rows_{0};
};

// Records every path offered for a scan and whether the intake lock was held meanwhile, then hands
// it on (to the real catalogue scan, or to the table stand-in).
class RecordingScan final : public intake::DocumentScan {
public:
    void SetNext(intake::DocumentScan* next) { next_ = next; }
    void ScanDocument(std::u16string_view path) override {
        const bool held = !IntakeLockIsFree();
        {
            const std::lock_guard lock(lock_);
            paths_.emplace_back(path);
            if (!held) unlockedScans_.emplace_back(path);
        }
        if (next_) next_->ScanDocument(path);
        if (onScan) onScan(path);
    }
    std::vector<std::u16string> Paths() const {
        const std::lock_guard lock(lock_);
        return paths_;
    }
    std::vector<std::u16string> UnlockedScans() const {
        const std::lock_guard lock(lock_);
        return unlockedScans_;
    }

    // Called after each scan, on the scanning thread.
    std::function<void(std::u16string_view path)> onScan;

private:
    mutable std::mutex lock_;  // guards paths_ and unlockedScans_
    std::vector<std::u16string> paths_;
    std::vector<std::u16string> unlockedScans_;
    intake::DocumentScan* next_ = nullptr;
};

// Stands in for the catalogue where the paths exist only in the fake file search: one item per
// path offered, keyed by the path.
class TableScan final : public intake::DocumentScan {
public:
    explicit TableScan(catalogue::ItemTables& tables) : tables_(tables) {}
    void ScanDocument(std::u16string_view path) override {
        const std::u16string key(path);
        tables_.UpdateItem(key, [&](catalogue::ImageItem& item) {
            item.key = key;
            item.documentPath = key;
        });
    }

private:
    catalogue::ItemTables& tables_;
};

// An in-memory file system: folders with their entries in delivery order, and files. Logs
// "search:<folder>" for every search started.
class FakeFileSearch final : public intake::FileSearch {
public:
    explicit FakeFileSearch(EventLog& log) : log_(log) {}

    // A folder (given without its trailing "\") and its entries; an entry ending in "\" is a folder.
    void AddFolder(const std::u16string& path, const std::vector<std::u16string>& entries) {
        std::vector<intake::FolderEntry>& list = folders_[path];
        for (const std::u16string& entry : entries) {
            const bool folder = entry.ends_with(u'\\');
            list.push_back({folder ? entry.substr(0, entry.size() - 1) : entry, folder});
        }
    }
    void AddFile(const std::u16string& path) { files_.insert(path); }

    // Called after every entry is fetched (first and further ones) with its full path, on the
    // walking thread.
    std::function<void(const std::u16string& path)> onFetch;

    std::unique_ptr<intake::FolderSearch> FindFirst(std::u16string_view folder, intake::FolderEntry& first) override {
        log_.Record(u"search:" + std::u16string(folder));
        std::u16string key(folder);
        if (key.ends_with(u'\\')) key.pop_back();
        const auto found = folders_.find(key);
        if (found == folders_.end() || found->second.empty()) return nullptr;
        auto search = std::make_unique<Search>(*this, std::u16string(folder), found->second);
        if (!search->FindNext(first)) return nullptr;
        return search;
    }

    intake::PathInfo LookUp(std::u16string_view path) override {
        log_.Record(u"lookup:" + std::u16string(path));
        const std::u16string key(path);
        if (folders_.contains(key)) return {true, true};
        if (files_.contains(key)) return {true, false};
        return {};
    }

private:
    class Search final : public intake::FolderSearch {
    public:
        Search(FakeFileSearch& owner, std::u16string folder, const std::vector<intake::FolderEntry>& entries)
            : owner_(owner), folder_(std::move(folder)), entries_(entries) {}
        bool FindNext(intake::FolderEntry& entry) override {
            if (next_ >= entries_.size()) return false;
            entry = entries_[next_++];
            if (owner_.onFetch) owner_.onFetch(folder_ + entry.name);
            return true;
        }

    private:
        FakeFileSearch& owner_;
        std::u16string folder_;
        const std::vector<intake::FolderEntry>& entries_;
        std::size_t next_ = 0;
    };

    EventLog& log_;
    std::map<std::u16string, std::vector<intake::FolderEntry>> folders_;
    std::set<std::u16string> files_;
};

// The shell: paths it resolves and the children it lists for each.
class FakeShellItems final : public intake::ShellItems {
public:
    std::map<std::u16string, std::vector<std::u16string>> items;
    std::vector<std::u16string> asked;

    bool AddShellFolder(std::u16string_view path, const std::function<void(std::u16string_view)>& addPath) override {
        asked.emplace_back(path);
        const auto found = items.find(std::u16string(path));
        if (found == items.end()) return false;
        for (const std::u16string& child : found->second) addPath(child);
        return true;
    }
};

// A document with one picture.
inline testing_files::Bytes Document(const std::string& picture = "word/media/image1.png") {
    return catalogue_tests::ZipBytes({{"[Content_Types].xml", "<Types/>"}, {picture, "\x89PNG picture"}});
}

// The collection over its own tables, with the language pack in English, open filters, a fresh
// folder counter and a recorded sleep ("sleep:<ms> status:<shared status text>").
class CollectionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool loaded = i18n::LoadLanguagePack();
        ASSERT_TRUE(loaded);
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    }

    void SetUp() override {
        list_.Attach(tables_);
        filters::SetFilterPatterns({}, {});
        catalogue::SetTempImageFolder(Folder() + u"\\img\\");
        scan_.SetNext(&catalogueScan_);
    }
    void TearDown() override { filters::SetFilterPatterns({}, {}); }

    // The collection over the given file search and shell (the fakes unless told), made at the
    // first call.
    intake::DocumentCollection& Collection(intake::FileSearch* files = nullptr, intake::ShellItems* shell = nullptr) {
        if (!collection_) {
            collection_ = std::make_unique<intake::DocumentCollection>(scan_, tables_, files ? *files : fakeFiles_,
                                                                       shell ? *shell : shell_, view_, scanAbort_);
            collection_->SetFolderCounter(counter_);
            collection_->SetSleep([this](std::chrono::milliseconds delay) {
                log_.Record(u"sleep:" + Number(delay.count()) + u" status:" + catalogue::CurrentStatusText());
            });
        }
        return *collection_;
    }

    // The scratch folder in the program's path form, and a path in it.
    std::u16string Folder() const { return testing_files::ToProgramPath(scratch_.Path()); }
    std::u16string InFolder(std::u16string_view relative) const { return Folder() + u"\\" + std::u16string(relative); }
    // Writes a file below the scratch folder (its folders made as needed) and gives its program path.
    std::u16string WriteFile(std::u16string_view relative, const testing_files::Bytes& bytes) const {
        std::u16string native(relative);
        for (char16_t& c : native) {
            if (c == u'\\') c = u'/';
        }
        const std::filesystem::path file = scratch_.Path() / std::filesystem::path(native);
        std::filesystem::create_directories(file.parent_path());
        testing_files::WriteBytes(file, bytes);
        return InFolder(relative);
    }
    void MakeFolder(std::u16string_view relative) const {
        std::u16string native(relative);
        for (char16_t& c : native) {
            if (c == u'\\') c = u'/';
        }
        std::filesystem::create_directories(scratch_.Path() / std::filesystem::path(native));
    }

    // The document paths of the listed rows after a refresh, in row order.
    std::vector<std::u16string> ListedDocuments() {
        tables_.RefreshList(false);
        std::vector<std::u16string> documents;
        for (int row = 0; row < tables_.RowCount(); ++row) documents.push_back(tables_.GetRow(row)->documentPath);
        return documents;
    }

    testing_files::ScratchFolder scratch_;
    EventLog log_;
    RecordingView view_{log_};
    RecordingListView list_{log_};
    catalogue::ItemTables tables_{&list_};
    catalogue::Scanner scanner_{tables_};
    intake::CatalogueScan catalogueScan_{scanner_};
    TableScan tableScan_{tables_};
    RecordingScan scan_;
    FakeFileSearch fakeFiles_{log_};
    FakeShellItems shell_;
    std::atomic<bool> scanAbort_{false};
    intake::FolderCounter counter_;
    std::unique_ptr<intake::DocumentCollection> collection_;
};

}  // namespace intake_tests
