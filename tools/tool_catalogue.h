#pragma once

#include <atomic>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "catalogue/list_view.h"
#include "intake/document_collection.h"
#include "tools/tool_main.h"
#include "intake/intake_view.h"

// What the developer command-line tools share: their argument parsing, their text output, and the
// program's catalogue filled from paths the way a drop on the main dialog fills it.
namespace tools {

// Exit statuses of the tools.

// Options of the form "--name VALUE" and paths. "--" ends the options; everything after it is a
// path, even when it begins with "-".
struct Arguments {
    std::map<std::u16string, std::u16string> options;
    std::vector<std::u16string> paths;
};

// Splits the command line. False (with a reason in *error) for an option not in `known`, an option
// without its value, an option given twice, or no path at all.
bool ParseArguments(std::span<const std::u16string> arguments, std::span<const std::u16string_view> known,
                    Arguments* parsed, std::string* error);


// Writes a UTF-16 text and a line feed to standard output as UTF-8 (no escaping).
void PrintLine(std::u16string_view text);

// Loads the English interface texts (the language pack, current language English).
bool LoadEnglishTexts();

// Puts the document and image filters into effect as the filter panel does: each list through
// ParsePatternList, both sets through SetFilterPatterns under the intake lock. "*" is everything.
bool PutFiltersIntoEffect(std::u16string documents, std::u16string images);

// The image list of a tool: keeps the last status line the item tables wrote.
class StatusLineList final : public catalogue::ListView {
public:
    void SetRowCount(int) override {}
    void SetStatusBarText(std::u16string_view text) override { statusLine_ = text; }
    const std::u16string& StatusLine() const { return statusLine_; }

private:
    std::u16string statusLine_;
};

// The main dialog's intake side for a tool: a cancellation or other info line goes to standard
// error, the status timer and the busy state do nothing.
class ConsoleIntakeView final : public intake::IntakeView {
public:
    void AddInfo(std::u16string_view text) override;
    void SetStatusBarText(std::u16string_view) override {}
    void StartStatusTimer(int) override {}
    void StopStatusTimer() override {}
    void SetBusy(bool) override {}
};

// The catalogue of a tool run: item tables, scanner and document collection wired as the main
// dialog wires them, over the system's file search and shell. One thread.
class ToolCatalogue {
public:
    ToolCatalogue();
    ToolCatalogue(const ToolCatalogue&) = delete;
    ToolCatalogue& operator=(const ToolCatalogue&) = delete;

    // The drop of these paths (TakeDroppedFiles, in the order given, letter case kept), then
    // RefreshList(false). The final status wait of a drop is skipped: nothing shows it here.
    void TakeIn(std::span<const std::u16string> paths);

    catalogue::ItemTables& Tables() { return tables_; }
    // The status line RefreshList wrote last.
    const std::u16string& StatusLine() const { return list_.StatusLine(); }

private:
    StatusLineList list_;
    catalogue::ItemTables tables_;
    catalogue::Scanner scanner_;
    intake::CatalogueScan scan_;
    ConsoleIntakeView view_;
    std::atomic<bool> scanAbort_{false};
    intake::DocumentCollection collection_;
};

}  // namespace tools
