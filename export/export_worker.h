#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/item_tables.h"
#include "export/export_view.h"
#include "export/progress.h"
#include "export/run_flags.h"

// The export: writes image items as ordinary files into a folder, all rows of the image list or only
// the selected ones, without ever replacing a file, with progress, stop, and at the end the folder
// opened and the after-export step run.
namespace exporter {

// What the export worker works with: the main dialog (its view, its item tables, the run flags) and
// the state the dialog keeps for its exports. Owned by the main dialog, which must keep it (and the
// view and tables) alive while a worker runs; one export run at a time.
class ExportContext {
public:
    ExportContext(ExportView& view, catalogue::ItemTables& tables, RunFlags& flags = ProcessRunFlags());
    ~ExportContext();
    ExportContext(const ExportContext&) = delete;
    ExportContext& operator=(const ExportContext&) = delete;

    ExportView& View() const { return view_; }
    catalogue::ItemTables& Tables() const { return tables_; }
    RunFlags& Flags() const { return flags_; }

    // Export worker only.
    ExportClock& Clock() { return clock_; }
    ProgressCounters& Counters() { return counters_; }

    // The wait of the end steps; a real sleep unless replaced (tests advance a fake clock instead).
    void SetSleep(std::function<void(int milliseconds)> sleep);
    void Sleep(int milliseconds) const;

    // The folder picked by "Export selected to a folder", taken (and cleared) by ChooseTargetFolder.
    // Any thread.
    void SetExportFolderOverride(std::u16string folder);
    std::u16string TakeExportFolderOverride();

    // The rows an export of the selection covers, as the image list numbered them when the user
    // asked. Any thread; the worker reads them during its run.
    void SetSelectedRows(std::vector<int> rows);
    bool IsRowSelected(int row) const;

    // The folder of the current or last run, ending with "\". Any thread.
    std::u16string TargetFolder() const;
    void SetTargetFolder(std::u16string folder);

    // What one export run remembers between its items (an open document, the numbers given out).
    // Export worker only; ExportWorker starts and ends it.
    struct RunState;
    RunState& Run() { return *run_; }
    void StartRun();
    void EndRun();

private:
    ExportView& view_;
    catalogue::ItemTables& tables_;
    RunFlags& flags_;
    ExportClock clock_;
    ProgressCounters counters_;
    std::function<void(int)> sleep_;
    std::unique_ptr<RunState> run_;

    // Guards exportFolderOverride_, targetFolder_ and selectedRows_.
    mutable std::mutex folderLock_;
    std::vector<int> selectedRows_;  // sorted
    std::u16string exportFolderOverride_;
    std::u16string targetFolder_;
};

// The whole export, as the body of the export worker's thread (the Windows side initialises COM and
// OLE for the thread before calling it). Never throws.
void ExportWorker(ExportContext& context);

// Sets the target folder (the override, else the first free numbered folder "001\" .. "998\" of the
// temp image folder, else "999\") and creates it.
void ChooseTargetFolder(ExportContext& context);

// Creates the folder and every missing parent; "/" counts as "\". Only the first 511 characters of
// the path are used. The number of folders created; failures (existing folders, drives) are ignored.
int CreateFolderPath(std::u16string_view path);

// The file name an export tries as its `number`th candidate for a safe base name: the name itself
// for 0, else stem + " (number)" + extension (from the last "." on). A name longer than a file name
// may be (255 UTF-16 units) is cut at the end of its stem, keeping the number and the extension; an
// extension too long to leave one unit of the stem is cut, too. No cut splits a surrogate pair or
// leaves a trailing dot or blank.
std::u16string NumberedFileName(std::u16string_view name, int number);

// Writes the item of RowTable row `row` into the target folder under a name no file has: the entry's
// file name made safe (SafeFileName), numbered " (1)", " (2)", ... when taken. A document, entry or
// file that fails is reported with AddWarning. False only when the row does not exist.
bool ExportItem(ExportContext& context, int row);

// Writes the bytes of the ItemTable item `key` into the file target, replacing it. Failures are
// reported with AddWarning: document path + "<<Open File Error<<\n", ReadErrorText, target +
// "<<Write File Error<<\n". Always true.
bool ExtractTo(catalogue::ItemTables& tables, ExportView& view, std::u16string_view key, std::u16string_view target);

// What follows the target's path in the warning of a file that could not be written.
inline constexpr std::u16string_view kWriteError = u"<<Write File Error<<\n";

// Creates or replaces the file (others may read it while it is open) and writes all bytes. False when
// it cannot be created or not every byte was written; a file left incomplete is removed.
bool WriteWholeFile(std::u16string_view path, const std::uint8_t* bytes, std::size_t length);

// The warning for an entry that cannot be read: document path + " (" + entry name + ")" +
// "<<Read Entry Error<<", then a blank and the reader's cause when it gave one, then a line feed.
std::u16string ReadErrorText(std::u16string_view documentPath, std::u16string_view entryName,
                             std::u16string_view cause);

// Inserts the text unchanged at the top of the message list (kInfoIcon or kWarningIcon).
void AddMessageRow(ExportView& view, std::u16string_view text, int icon);

// The file name of an item key: the part after the last "\" and then after the last "/".
std::u16string BaseNameOfKey(std::u16string_view key);

// A base name Windows stores as a plain file in the folder it is written to: ':' (a stream name), the
// characters < > " / \ | ? * and U+0000..U+001F become '_'; a device name (CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1..COM9, LPT1..LPT9 and COM, LPT with the superscript digits 1 to 3, with or
// without an extension, any case) gets a '_' in front; trailing dots and blanks are dropped; an empty
// result becomes "image".
std::u16string SafeFileName(std::u16string_view baseName);

}  // namespace exporter
