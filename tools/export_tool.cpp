// kelvasto-export: the program's export of catalogued images into a folder, from the command line.
#include <atomic>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/image_item.h"
#include "engine/engine.h"
#include "export/export_view.h"
#include "filters/patterns.h"
#include "platform/console.h"
#include "platform/utf.h"
#include "tools/tool_catalogue.h"

namespace {

// Describes the defaults and exit statuses that Run applies, so the two have to be changed
// together.
constexpr char kUsage[] =
    "usage: kelvasto-export --to FOLDER [--documents PATTERNS] [--images PATTERNS] [--select PATTERNS]\n"
    "                       [--distinct] PATH...\n"
    "Catalogues the files and folders as kelvasto-catalog does (document and image filters PATTERNS,\n"
    "default '*') and exports the rows with the program's export worker into FOLDER (created when\n"
    "missing): every row, or with --select only the rows whose entry base name (the part after the\n"
    "last '/' and '\\', lower-cased) matches PATTERNS, a wildcard list separated by ';' or ',' that is\n"
    "matched exactly as the image filter matches ('*', '?', '[...]', '\\' escapes; a single pattern\n"
    "without '*' matches anywhere in the name; '*' selects every row). Existing files are never\n"
    "replaced: a taken name gets \" (1)\", \" (2)\", ...; the names are the lower-cased entry base names\n"
    "made safe for Windows. With --distinct each picture is written once: a row whose bytes equal an\n"
    "earlier exported row's is left out, and a message row says how many copies were not written again.\n"
    "Nothing is written to the temp image folder. Prints the export's message\n"
    "rows in the order they come, warnings as \"Warning: \" + text. Exit status 0 when every row was\n"
    "written; 1 when an image could not be written (a warning names it) or a PATH does not exist,\n"
    "with a line on standard error naming each such path and giving the counts; 2 on a usage error.\n";

// Returns the usage exit status, so that Run can print the reason and leave in one statement.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "kelvasto-export: %s\n%s", reason.c_str(), kUsage);
    return tools::kExitUsage;
}

// A text as one output line: its trailing line ends (the warnings carry one) are dropped.
void PrintMessage(std::u16string_view prefix, std::u16string_view text) {
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.remove_suffix(1);
    tools::PrintLine(std::u16string(prefix) + std::u16string(text));
}

// The main dialog of an export from the command line: message rows go to standard output, no folder
// is opened and no after-export step runs.
class ConsoleExportView final : public exporter::SilentExportView {
public:
    // The second argument is not used: message rows are all printed alike, without a prefix.
    void AddMessageRow(std::u16string_view text, int) override { PrintMessage(u"", text); }
    // Every warning of an export stands for one image that was not written.
    void AddWarning(std::u16string_view text) override {
        // Run derives the number of images not written from this count, so a warning that stood
        // for anything else would make its summary and exit status wrong.
        ++warnings_;
        PrintMessage(u"Warning: ", text);
    }
    int Warnings() const { return warnings_; }

private:
    // Atomic, so that warnings may be counted on a thread other than the one that reads the total
    // in Run.
    std::atomic<int> warnings_{0};
};

// The rows whose entry name matches the --select patterns.
std::vector<int> SelectRows(catalogue::ItemTables& tables, std::u16string patterns) {
    // The patterns are parsed once and then tried on every row. The result is in ascending row
    // order without duplicates, and is empty when nothing matches.
    filters::PatternSet set;
    filters::ParsePatternList(set, patterns);
    std::vector<int> selected;
    const int rows = tables.RowCount();
    for (int row = 0; row < rows; ++row) {
        const std::optional<catalogue::ImageItem> item = tables.GetRow(row);
        // A row that yields no item is skipped, so it can never be selected.
        if (item && filters::MatchesFilter(item->entryName, set)) selected.push_back(row);
    }
    return selected;
}

int Run(std::span<const std::u16string> arguments) {
    constexpr std::u16string_view kKnown[] = {u"--to", u"--documents", u"--images", u"--select"};
    // --distinct is the one option without a value; the others go through ParseArguments.
    std::vector<std::u16string> rest;
    bool distinct = false;
    // Set once "--" is met; from then on "--distinct" is an ordinary argument. In "--distinct --
    // --distinct" the first sets the flag, and the last is passed on after the "--".
    bool optionsEnded = false;
    for (const std::u16string& argument : arguments) {
        if (!optionsEnded && argument == u"--distinct") {
            if (distinct) return Usage("option --distinct given twice");
            distinct = true;
            continue;
        }
        // The "--" itself is kept in rest, so that ParseArguments sees where the options end too.
        if (argument == u"--") optionsEnded = true;
        rest.push_back(argument);
    }
    tools::Arguments parsed;
    std::string error;
    if (!tools::ParseArguments(rest, kKnown, &parsed, &error)) return Usage(error);
    // Keeps an option that was not given apart from one given empty. --select depends on this:
    // without it every row is exported, while an empty value still goes through SelectRows.
    const auto option = [&parsed](const char16_t* name) -> std::optional<std::u16string> {
        const auto found = parsed.options.find(name);
        if (found == parsed.options.end()) return std::nullopt;
        return found->second;
    };
    const std::optional<std::u16string> target = option(u"--to");
    // An empty folder name is turned down like a missing one, before any texts are loaded or paths
    // are scanned.
    if (!target || target->empty()) return Usage("--to FOLDER is required");

    if (!tools::LoadEnglishTexts()) {
        std::fputs("kelvasto-export: cannot load the language pack\n", stderr);
        return tools::kExitFailure;
    }
    if (!tools::PutFiltersIntoEffect(option(u"--documents").value_or(u"*"), option(u"--images").value_or(u"*"))) {
        std::fputs("kelvasto-export: cannot set the filters\n", stderr);
        return tools::kExitFailure;
    }
    // Declared before the catalogue, which is given its address, so that the view is destroyed
    // after it.
    ConsoleExportView view;
    tools::ToolCatalogue catalogue(&view);
    // Missing paths are only noted here; the rest is still catalogued and exported, and the exit
    // status reflects them at the end.
    const std::vector<std::u16string> missing = tools::ReportMissingPaths("kelvasto-export", parsed.paths);
    catalogue.TakeIn(parsed.paths);

    engine::ExportRequest request;
    // Has to follow TakeIn, because the selected row numbers come from the tables it fills.
    // Selecting nothing still sets selectedOnly, so an empty list is not mistaken for a request
    // for every row.
    if (const std::optional<std::u16string> select = option(u"--select")) {
        request.selectedOnly = true;
        request.selectedRows = SelectRows(catalogue.Tables(), *select);
    }
    request.targetFolder = *target;
    request.distinct = distinct;
    // The request is moved from and must not be used after this call. Any answer but kStarted ends
    // the run, as there is then no export to wait for.
    if (catalogue.Engine().StartExport(std::move(request)) != engine::ExportStart::kStarted) {
        std::fputs("kelvasto-export: cannot start the export\n", stderr);
        return tools::kExitFailure;
    }
    // The message rows, the warning count and the counters read below are complete only once the
    // export has ended.
    catalogue.Engine().WaitForExport();

    // Messages are printed while the export runs, so a failed write shows up here in the stream's
    // error flag. It ends the run with the failure status, without the summary of counts.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("kelvasto-export: cannot write to standard output\n", stderr);
        return tools::kExitFailure;
    }
    // With 10 rows and 2 warnings the summary says 8 of 10 images written, 2 not written. This
    // holds because each warning stands for one row.
    const long long rows = catalogue.Engine().Export().Counters().itemsTotal;
    const long long failed = view.Warnings();
    // Both conditions are needed: a missing path makes the run a failure even if every catalogued
    // row was written.
    if (failed == 0 && missing.empty()) return tools::kExitCompleted;
    std::fprintf(stderr, "kelvasto-export: %lld of %lld images written, %lld not written; %zu of %zu paths not found\n",
                 rows - failed, rows, failed, missing.size(), parsed.paths.size());
    return tools::kExitFailure;
}

}  // namespace

// The exit status comes from RunTool, which is given Run as the tool's body.
int main(int argc, char** argv) {
    return tools::RunTool("kelvasto-export", argc, argv, Run);
}
