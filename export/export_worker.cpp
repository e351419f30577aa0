#include "export/export_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "catalogue/format_size.h"
#include "catalogue/image_item.h"
#include "catalogue/image_scan.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/remove_file.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "usage/place_text.h"

namespace exporter {
namespace {

constexpr int kEndWaitMilliseconds = 100;
constexpr std::size_t kMaxFolderPathLength = 511;
constexpr int kLastNumberedFolder = 999;
// Numbered names go on past " (999)" so that no item is dropped or overwrites a file; the bound only
// keeps a file system that calls every name taken from holding the worker for ever.
constexpr int kMaxNameNumber = 1'000'000;
constexpr std::size_t kMaxFileNameLength = 255;

constexpr std::u16string_view kOpenError = u"<<Open File Error<<\n";
constexpr std::u16string_view kReadError = u"<<Read Entry Error<<";

void RealSleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::u16string Ascii(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return platform::AsciiToUtf16(text);
}

// An archive reader that stays open while consecutive items come from the same document.
class DocumentReader {
public:
    DocumentReader() = default;
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    // The reader with the document open, or null when it cannot be opened.
    archive::ArchiveReader* Open(std::u16string_view path) {
        if (open_ && path == path_) return &reader_;
        Close();
        if (path.empty() || !reader_.Open(path)) return nullptr;
        path_ = path;
        open_ = true;
        return &reader_;
    }
    void Close() {
        if (open_) reader_.Close();
        open_ = false;
        path_.clear();
    }

private:
    archive::ArchiveReader reader_;
    std::u16string path_;
    bool open_ = false;
};

// The reader with the document open (an empty path: the item has gone), or null after a warning
// that the document cannot be opened.
archive::ArchiveReader* OpenDocument(ExportView& view, const std::u16string& documentPath,
                                     DocumentReader& documents) {
    archive::ArchiveReader* reader = documents.Open(documentPath);
    if (!reader) view.AddWarning(documentPath + std::u16string(kOpenError));
    return reader;
}

// The warning of an entry that cannot be read, with the reader's cause.
void AddReadWarning(ExportView& view, std::u16string_view documentPath, std::u16string_view entryName,
                    const archive::ArchiveReader& reader) {
    view.AddWarning(ReadErrorText(documentPath, entryName, reader.LastError()));
}

enum class WriteResult { kWritten, kExists, kFailed };

// Writes every byte into a file created with the given mode; an incomplete file is removed.
WriteResult WriteFile(std::u16string_view path, const std::uint8_t* bytes, std::size_t length,
                      platform::CreateMode mode) {
    platform::CreateStatus status = platform::CreateStatus::kFailed;
    std::unique_ptr<platform::OutputFile> file = platform::CreateOutputFile(path, mode, &status);
    if (!file) {
        if (status == platform::CreateStatus::kExists) return WriteResult::kExists;
        // Some systems answer "access denied" rather than "exists" for a folder of that name.
        if (mode == platform::CreateMode::kNew && platform::PathExists(path)) return WriteResult::kExists;
        return WriteResult::kFailed;
    }
    std::size_t written = 0;
    while (written < length) {
        const std::int64_t n = file->Write(bytes + written, length - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool closed = file->Close();
    if (written == length && closed) return WriteResult::kWritten;
    file.reset();
    platform::RemoveFile(path);
    return WriteResult::kFailed;
}

// The stem (up to the last ".") and the extension (from the last "." on; empty when there is none).
// A name without "." keeps no trailing ".", which Windows would drop from the file name anyway.
std::pair<std::u16string, std::u16string> SplitName(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return {name, std::u16string()};
    return {name.substr(0, dot), name.substr(dot)};
}

bool IsReservedDeviceName(std::u16string_view name) {
    // Windows maps these names to devices whatever follows the first "." and ignoring trailing blanks.
    std::u16string_view device = name.substr(0, name.find(u'.'));
    while (!device.empty() && device.back() == u' ') device.remove_suffix(1);
    if (device.size() < 3 || device.size() > 7) return false;
    std::u16string upper;
    for (const char16_t c : device) upper += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL" || upper == u"CONIN$" ||
        upper == u"CONOUT$") {
        return true;
    }
    if (upper.size() != 4 || !(upper.starts_with(u"COM") || upper.starts_with(u"LPT"))) return false;
    // Windows takes the superscript digits one to three (U+00B9, U+00B2, U+00B3) for 1 to 3.
    const char16_t digit = upper[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The first `length` units of the text, one less when the cut would split a surrogate pair.
std::u16string_view CutTo(std::u16string_view text, std::size_t length) {
    if (text.size() <= length) return text;
    if (length > 0 && IsHighSurrogate(text[length - 1])) --length;
    return text.substr(0, length);
}

}  // namespace

// The numbers an export run has given out: per lower-cased file name in the target folder, the last
// number found taken (0 for the name without a number), so that the next item of that name starts
// probing after it instead of at the bare name again.
struct ExportContext::RunState {
    DocumentReader documents;
    // Keyed by the lower-cased file name; the folder they belong to is numbersFolder (one run
    // writes into one folder).
    std::map<std::u16string, int> lastNumbers;
    std::u16string numbersFolder;
};

ExportContext::ExportContext(ExportView& view, catalogue::ItemTables& tables, RunFlags& flags)
    : view_(view), tables_(tables), flags_(flags), sleep_(RealSleep), run_(std::make_unique<RunState>()) {}

ExportContext::~ExportContext() = default;

void ExportContext::SetSleep(std::function<void(int)> sleep) { sleep_ = sleep ? std::move(sleep) : RealSleep; }

void ExportContext::Sleep(int milliseconds) const { sleep_(milliseconds); }

void ExportContext::SetExportFolderOverride(std::u16string folder) {
    const std::lock_guard lock(folderLock_);
    exportFolderOverride_ = std::move(folder);
}

std::u16string ExportContext::TakeExportFolderOverride() {
    const std::lock_guard lock(folderLock_);
    return std::exchange(exportFolderOverride_, std::u16string());
}

void ExportContext::SetSelectedRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    const std::lock_guard lock(folderLock_);
    selectedRows_ = std::move(rows);
}

bool ExportContext::IsRowSelected(int row) const {
    const std::lock_guard lock(folderLock_);
    return std::binary_search(selectedRows_.begin(), selectedRows_.end(), row);
}

std::u16string ExportContext::TargetFolder() const {
    const std::lock_guard lock(folderLock_);
    return targetFolder_;
}

void ExportContext::SetTargetFolder(std::u16string folder) {
    const std::lock_guard lock(folderLock_);
    targetFolder_ = std::move(folder);
}

void ExportContext::StartRun() {
    run_->documents.Close();
    run_->lastNumbers.clear();
    run_->numbersFolder.clear();
}

void ExportContext::EndRun() { StartRun(); }

std::u16string ReadErrorText(std::u16string_view documentPath, std::u16string_view entryName,
                             std::u16string_view cause) {
    std::u16string text(documentPath);
    text.append(u" (").append(entryName).append(u")").append(kReadError);
    if (!cause.empty()) text.append(u" ").append(cause);
    text += u'\n';
    return text;
}

void AddMessageRow(ExportView& view, std::u16string_view text, int icon) { view.AddMessageRow(text, icon); }

std::u16string BaseNameOfKey(std::u16string_view key) {
    std::size_t cut = key.rfind(u'\\');
    if (cut == std::u16string_view::npos) cut = key.rfind(u'/');
    std::u16string_view base = cut == std::u16string_view::npos ? key : key.substr(cut + 1);
    const std::size_t slash = base.rfind(u'/');
    if (slash != std::u16string_view::npos) base = base.substr(slash + 1);
    return std::u16string(base);
}

std::u16string SafeFileName(std::u16string_view baseName) {
    std::u16string name(baseName);
    for (char16_t& c : name) {
        if (c < 0x20 || c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'/' || c == u'\\' || c == u'|' ||
            c == u'?' || c == u'*') {
            c = u'_';
        }
    }
    // Windows drops trailing dots and blanks itself, so "a." would be written as "a" and ".." would
    // name the parent folder.
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (name.empty()) return u"image";
    if (IsReservedDeviceName(name)) name.insert(name.begin(), u'_');
    return name;
}

std::u16string NumberedFileName(std::u16string_view name, int number) {
    const auto [stem, fullExt] = SplitName(std::u16string(name));
    const std::u16string numberText = number == 0 ? std::u16string() : Ascii(" (%d)", number);
    if (stem.size() + numberText.size() + fullExt.size() <= kMaxFileNameLength) return stem + numberText + fullExt;
    // An extension too long to leave one unit of the stem is cut, too.
    const std::u16string ext(CutTo(fullExt, kMaxFileNameLength - numberText.size() - 1));
    std::u16string shortened(CutTo(stem, kMaxFileNameLength - numberText.size() - ext.size()));
    // Where the cut stem ends the name, Windows would drop its trailing dots and blanks.
    if (numberText.empty() && ext.empty()) {
        while (!shortened.empty() && (shortened.back() == u'.' || shortened.back() == u' ')) shortened.pop_back();
    }
    if (shortened.empty()) shortened = u"image";
    return shortened + numberText + ext;
}

int CreateFolderPath(std::u16string_view path) {
    try {
        std::u16string text(path.substr(0, kMaxFolderPathLength));
        for (char16_t& c : text) {
            if (c == u'/') c = u'\\';
        }
        int created = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\\' && platform::CreateFolder(std::u16string_view(text).substr(0, i))) ++created;
        }
        if (platform::CreateFolder(text)) ++created;
        return created;
    } catch (...) {
        return 0;
    }
}

bool WriteWholeFile(std::u16string_view path, const std::uint8_t* bytes, std::size_t length) {
    try {
        if (!bytes && length > 0) return false;
        return WriteFile(path, bytes, length, platform::CreateMode::kReplace) == WriteResult::kWritten;
    } catch (...) {
        return false;
    }
}

bool ExtractTo(catalogue::ItemTables& tables, ExportView& view, std::u16string_view key, std::u16string_view target) {
    try {
        DocumentReader documents;
        const std::optional<catalogue::ImageItem> record = tables.FindItem(key);
        archive::ArchiveReader* reader = OpenDocument(view, record ? record->documentPath : std::u16string(), documents);
        if (!reader) return true;
        switch (reader->ExtractTo(record->entryIndex, target, platform::CreateMode::kReplace)) {
            case archive::ExtractStatus::kWritten:
                break;
            case archive::ExtractStatus::kReadFailed:
                AddReadWarning(view, record->documentPath, record->entryName, *reader);
                break;
            case archive::ExtractStatus::kExists:
            case archive::ExtractStatus::kCreateFailed:
            case archive::ExtractStatus::kWriteFailed:
                view.AddWarning(std::u16string(target) + std::u16string(kWriteError));
                break;
        }
    } catch (...) {
        // Out of memory for a text: the item is left out like an unreadable one.
    }
    return true;
}

namespace {

// Writes the item record (named by the row's key) under a free name in the target folder.
void ExportRowItem(ExportContext& context, const catalogue::ItemTables::RowSource& item) {
    ExportContext::RunState& run = context.Run();
    ExportView& view = context.View();
    archive::ArchiveReader* reader = OpenDocument(view, *item.documentPath, run.documents);
    if (!reader) return;

    const std::u16string folder = context.TargetFolder();
    const std::u16string name = SafeFileName(BaseNameOfKey(item.key));
    if (run.numbersFolder != folder) {
        run.lastNumbers.clear();
        run.numbersFolder = folder;
    }
    const std::u16string memoryKey = platform::LowerCase(name);
    const auto remembered = run.lastNumbers.find(memoryKey);
    int number = remembered == run.lastNumbers.end() ? 0 : remembered->second + 1;

    std::u16string target;
    for (; number <= kMaxNameNumber; ++number) {
        target = folder + NumberedFileName(name, number);
        // Created only when absent: the creation itself is the test for a taken name, so no file
        // is ever replaced and no name is looked up twice. The entry is checked before its file is
        // created and streamed into it; a file whose bytes fail the size or CRC check is removed.
        const archive::ExtractStatus result = reader->ExtractTo(item.entryIndex, target, platform::CreateMode::kNew);
        if (result == archive::ExtractStatus::kExists) continue;
        if (result == archive::ExtractStatus::kWritten) {
            run.lastNumbers[memoryKey] = number;
            return;
        }
        if (result == archive::ExtractStatus::kReadFailed) {
            AddReadWarning(view, *item.documentPath, item.entryName, *reader);
            return;
        }
        break;
    }
    view.AddWarning(target + std::u16string(kWriteError));
}

}  // namespace

bool ExportItem(ExportContext& context, int row) {
    try {
        const std::optional<catalogue::ItemTables::RowSource> item = context.Tables().GetRowSource(row);
        if (!item) return false;
        ExportRowItem(context, *item);
        return true;
    } catch (...) {
        return true;  // out of memory for a name: the item is left out, the export goes on
    }
}

void ChooseTargetFolder(ExportContext& context) {
    std::u16string chosen = context.TakeExportFolderOverride();
    std::u16string target;
    if (chosen.empty()) {
        const std::u16string base = catalogue::TempImageFolder();
        target = base + u"001\\";
        // Folder 999 is taken when 001 to 998 all exist, whether it exists or not. The test leaves
        // the trailing "\" out: with it, a file of that name would not count and the export would
        // try to write into a folder it cannot create.
        for (int i = 2; i <= kLastNumberedFolder; ++i) {
            if (!platform::PathExists(std::u16string_view(target).substr(0, target.size() - 1))) break;
            target = base + Ascii("%03d\\", i);
        }
    } else {
        target = std::move(chosen);
        if (target.back() != u'\\' && target.back() != u'/') target += u'\\';
    }
    context.SetTargetFolder(target);
    CreateFolderPath(target);
}

namespace {

void RunExport(ExportContext& context) {
    ExportView& view = context.View();
    RunFlags& flags = context.Flags();
    catalogue::ItemTables& tables = context.Tables();
    ProgressCounters& counters = context.Counters();

    const bool selectedOnly = flags.ExportSelectedOnly.exchange(false);
    const bool distinct = flags.ExportDistinct.exchange(false);
    // The rows as the tables hold them now: the list view may not have caught up with them yet.
    const int n = tables.RowCount();
    counters = ProgressCounters();
    AddMessageRow(view, i18n::GetText(i18n::kTextExportStarting), kInfoIcon);
    flags.ExportIdle = false;
    ChooseTargetFolder(context);
    if (flags.ExportIdle) {
        view.SetBusy(false);
        AddMessageRow(view, i18n::GetText(i18n::kTextAbort), kWarningIcon);
        return;
    }

    // Each picture once: a row whose bytes equal those of an earlier row of the export is a copy and
    // is not written; its group is written under the name of its first row.
    std::vector<char> isCopy(static_cast<std::size_t>(n > 0 ? n : 0), 0);
    int copies = 0;
    if (distinct) {
        std::vector<int> rows;
        for (int i = 0; i < n; ++i)
            if (!selectedOnly || context.IsRowSelected(i)) rows.push_back(i);
        const std::vector<int> firsts = tables.ConfirmedFirstRows(rows, [&flags] { return flags.ExportIdle.load(); });
        if (firsts.size() != rows.size()) {  // stopped while comparing
            view.SetBusy(false);
            AddMessageRow(view, i18n::GetText(i18n::kTextAbort), kWarningIcon);
            return;
        }
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (firsts[k] == rows[k]) continue;
            isCopy[static_cast<std::size_t>(rows[k])] = 1;
            ++copies;
        }
    }

    for (int i = 0; i < n; ++i) {
        if (selectedOnly && !context.IsRowSelected(i)) continue;
        if (isCopy[static_cast<std::size_t>(i)]) continue;
        const std::optional<std::uint64_t> size = tables.GetRowSize(i);
        if (!size) continue;  // the rows were rebuilt meanwhile
        counters.itemsTotal += 1;
        counters.bytesTotal += *size;
    }
    // "%s %s"
    AddMessageRow(view,
                  std::u16string(i18n::GetText(i18n::kTextTotal)) + u" " + catalogue::FormatSize(counters.bytesTotal),
                  kInfoIcon);
    const std::u16string target = context.TargetFolder();
    if (platform::IsInTempFolder(target)) AddMessageRow(view, u"TMP:" + target, kInfoIcon);

    view.SelectTab(view.CurrentTab());
    context.Clock().Start();
    context.StartRun();

    // Last row first: of two items with the same name, the later row in list order gets the bare name.
    for (int i = n - 1; i >= 0; --i) {
        if (selectedOnly && !context.IsRowSelected(i)) continue;
        if (isCopy[static_cast<std::size_t>(i)]) continue;
        // The row's record as the item table holds it now: one copy of what the export needs.
        const std::optional<catalogue::ItemTables::RowSource> record = tables.GetRowSource(i);
        {
            if (record) {
                try {
                    ExportRowItem(context, *record);
                } catch (...) {
                    // Out of memory for a name: this item is left out, the export goes on.
                }
                counters.bytesDone += record->size;
                counters.itemsDone += 1;
                ShowProgress(view, context.Clock(), counters.bytesDone, counters.bytesTotal, counters.itemsDone,
                             counters.itemsTotal);
            }
        }
        if (flags.ExportIdle) {
            view.SetBusy(false);
            AddMessageRow(view, i18n::GetText(i18n::kTextAbort), kWarningIcon);
            break;
        }
    }
    context.EndRun();
    if (distinct) AddMessageRow(view, usage::FormatNumberText(i18n::kTextCopiesNotWritten, copies), kInfoIcon);

    tables.RefreshList(false);
    view.SetWindowTitle(i18n::GetText(i18n::kTextExportSelectedToFolder));
    context.Sleep(kEndWaitMilliseconds);
    ShowProgress(view, context.Clock(), counters.bytesDone, counters.bytesTotal, counters.itemsDone,
                 counters.itemsTotal, ProgressUpdate::kAlways);
    flags.ExportIdle = true;
    view.SetBusy(false);
    view.OpenFolder(target);
    if (flags.EndAfterExport.exchange(false)) view.SendCommand(kCloseCommand);
    const int action = flags.AfterExportAction;
    if (action != 0) view.RunAfterExportAction(action);
}

}  // namespace

void ExportWorker(ExportContext& context) {
    try {
        RunExport(context);
    } catch (...) {
        // Out of memory mid-run: leave the dialog idle rather than busy for ever.
        context.EndRun();
        context.Flags().ExportIdle = true;
        try {
            context.View().SetBusy(false);
        } catch (...) {
        }
    }
}

}  // namespace exporter
