#pragma once

#include <atomic>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/item_tables.h"
#include "catalogue/list_view.h"
#include "engine/engine.h"
#include "export/export_view.h"
#include "export/run_flags.h"
#include "intake/intake_view.h"
#include "tools/tool_main.h"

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

// The paths of the command line that name no file or folder (a drop leaves them out silently), each
// reported on standard error as "NAME: no such file or folder: PATH".
std::vector<std::u16string> ReportMissingPaths(const char* name, std::span<const std::u16string> paths);

// The image list of a tool: keeps the last status line the item tables wrote.
class StatusLineList final : public catalogue::ListView {
public:
    void RowsChanged() override {}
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

// The program's engine for a tool run, over the system's file search and shell: the catalogue
// filled as a drop fills it, and the export worker without its end waits.
class ToolCatalogue {
public:
    // exportView (null: nothing shown) must outlive the object.
    explicit ToolCatalogue(exporter::ExportView* exportView = nullptr);
    ToolCatalogue(const ToolCatalogue&) = delete;
    ToolCatalogue& operator=(const ToolCatalogue&) = delete;

    // The drop of these paths (TakeDroppedFiles, in the order given, letter case kept), then
    // RefreshList(false). The final status wait of a drop is skipped: nothing shows it here.
    void TakeIn(std::span<const std::u16string> paths);

    engine::Engine& Engine() { return engine_; }
    catalogue::ItemTables& Tables() { return engine_.Tables(); }
    // The status line RefreshList wrote last.
    const std::u16string& StatusLine() const { return list_.StatusLine(); }

private:
    StatusLineList list_;
    ConsoleIntakeView view_;
    exporter::SilentExportView silent_;
    exporter::RunFlags flags_;
    engine::Engine engine_;
};

}  // namespace tools
