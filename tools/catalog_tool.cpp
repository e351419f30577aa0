// kelvasto-catalog: the program's image catalogue of documents and folders, as a drop builds it.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/image_item.h"
#include "platform/console.h"
#include "platform/utf.h"
#include "tools/tool_catalogue.h"
#include "archive/archive_reader.h"
#include "usage/document_usage.h"
#include "usage/usage_worker.h"

namespace {

// The column order given here is the order in which Run appends the fields, and the exit statuses
// are the ones it returns; a change to either belongs in both places.
constexpr char kUsage[] =
    "usage: kelvasto-catalog [--documents PATTERNS] [--images PATTERNS] PATH...\n"
    "Takes the files and folders as a drop on the main dialog does (folders walked recursively, paths\n"
    "kept as given) with the document and image filters set to PATTERNS (wildcard lists separated by\n"
    "';' or ','; default '*', everything), and prints one tab-separated UTF-8 line per catalogue row:\n"
    "  row  document path  entry name  size  entry index  key  temp name  used by  same as\n"
    "then the status line of the image list. 'used by' lists the parts that reference the entry through\n"
    "the document's relationship parts ('/' for the package's own), each once, sorted, separated by\n"
    "';' (empty for an entry no part references and for a document without relationship parts);\n"
    "'same as' is the first row whose entry has the same bytes, for every row of such a group, else\n"
    "empty. A tab, CR or LF inside a field is written as \\t, \\r, \\n.\n"
    "Nothing is extracted. Exit status 0 when the catalogue was printed for every PATH; 1 when a PATH\n"
    "does not exist (the rest is still catalogued; a line on standard error names each such path and\n"
    "gives the count) or on a failure; 2 on a usage error.\n";

// Prints the reason and the whole help to standard error and hands back the exit status, so that
// Run can return the call directly.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "kelvasto-catalog: %s\n%s", reason.c_str(), kUsage);
    return tools::kExitUsage;
}

std::string Number(long long value) {
    // A 64-bit number needs at most 20 characters with its sign, plus the NUL.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

int Run(std::span<const std::u16string> arguments) {
    constexpr std::u16string_view kKnown[] = {u"--documents", u"--images"};
    tools::Arguments parsed;
    std::string error;
    if (!tools::ParseArguments(arguments, kKnown, &parsed, &error)) return Usage(error);
    // An option that was not given counts as '*'; one given with an empty value keeps that empty
    // value.
    const auto option = [&parsed](const char16_t* name) {
        const auto found = parsed.options.find(name);
        return found == parsed.options.end() ? std::u16string(u"*") : found->second;
    };

    if (!tools::LoadEnglishTexts()) {
        std::fputs("kelvasto-catalog: cannot load the language pack\n", stderr);
        return tools::kExitFailure;
    }
    if (!tools::PutFiltersIntoEffect(option(u"--documents"), option(u"--images"))) {
        std::fputs("kelvasto-catalog: cannot set the filters\n", stderr);
        return tools::kExitFailure;
    }
    tools::ToolCatalogue catalogue;
    // The callback below holds this reference, so the catalogue must outlive every scan that can
    // call it.
    catalogue::ItemTables& tables = catalogue.Tables();
    // Each document's usage is read while the scan has it open, instead of opening it again after
    // the scan; the documents left (none that is a ZIP archive) are read after it.
    catalogue.Engine().Scanner().SetAfterDocument([&tables](std::u16string_view path, archive::ArchiveReader& reader) {
        if (reader.Type() == archive::ArchiveType::Zip) tables.StoreDocumentUsage(path, usage::ReadDocumentUsage(reader));
    });
    // A missing path does not stop the run: the full list still goes to TakeIn, and the result
    // only decides the exit status at the end.
    const std::vector<std::u16string> missing = tools::ReportMissingPaths("kelvasto-catalog", parsed.paths);
    catalogue.TakeIn(parsed.paths);
    usage::ReadEveryUsage(tables);
    const int rows = tables.RowCount();
    std::vector<int> all(static_cast<std::size_t>(rows));
    // Lists every row in ascending order, so that an index into firsts is also a row number.
    for (int row = 0; row < rows; ++row) all[static_cast<std::size_t>(row)] = row;
    const std::vector<int> firsts = tables.ConfirmedFirstRows(all);
    // Counts the rows that share a first row. If firsts is {0, 1, 0}, the sizes are {2, 1, 0}:
    // rows 0 and 2 both print 0 under 'same as', and row 1, alone in its group, prints nothing.
    std::vector<int> groupSizes(static_cast<std::size_t>(rows), 0);
    for (const int first : firsts) ++groupSizes[static_cast<std::size_t>(first)];
    // The rows go out through one buffer, written whenever it holds some 64 KiB.
    std::string out;
    // Twice the size at which the buffer is written, leaving room for the row that crosses that
    // mark.
    out.reserve(1u << 17);
    for (int row = 0; row < rows; ++row) {
        const std::optional<catalogue::ItemTables::RowSource> item = tables.GetRowSource(row);
        // A row without a source is left out and the others keep their numbers, so the printed
        // numbers can have gaps.
        if (!item) continue;
        std::u16string usedBy;
        for (const std::u16string& source : tables.UsageOfRow(row).sources) {
            // The separator goes in front of every source but the first, so one source prints
            // without ';' and none leaves the field empty.
            if (!usedBy.empty()) usedBy += u';';
            usedBy += source;
        }
        const int first = firsts[static_cast<std::size_t>(row)];
        out += Number(row);
        out += '\t';
        // Text goes through AppendField because a raw tab or line end in a name would break the
        // columns; numbers can hold neither and are appended directly.
        tools::AppendField(&out, *item->documentPath);
        out += '\t';
        tools::AppendField(&out, item->entryName);
        out += '\t';
        out += Number(static_cast<long long>(item->size));
        out += '\t';
        out += Number(item->entryIndex);
        out += '\t';
        tools::AppendField(&out, item->key);
        out += '\t';
        tools::AppendField(&out, item->tempName);
        out += '\t';
        tools::AppendField(&out, usedBy);
        out += '\t';
        // The group size is looked up under the first row, because that is where the whole group
        // was counted; the first row of a group thus names itself.
        if (groupSizes[static_cast<std::size_t>(first)] > 1) out += Number(first);
        out += '\n';
        if (out.size() >= (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes the rows still below the 64 KiB mark, which have to come before the status line.
    std::fwrite(out.data(), 1, out.size(), stdout);
    tools::PrintLine(catalogue.StatusLine());
    // The results of the fwrite calls are not looked at one by one: a failed write leaves the
    // stream's error flag set, and this check after the flush catches it. It comes before the
    // missing paths are weighed, so lost output is a failure even when every path was found.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("kelvasto-catalog: cannot write to standard output\n", stderr);
        return tools::kExitFailure;
    }
    if (missing.empty()) return tools::kExitCompleted;
    // The count is that of all catalogue rows, including rows the loop passed over.
    std::fprintf(stderr, "kelvasto-catalog: %d rows; %zu of %zu paths not found\n", rows, missing.size(),
                 parsed.paths.size());
    return tools::kExitFailure;
}

}  // namespace

// Run takes UTF-16 arguments, so argc and argv are left to RunTool, which is given Run to call.
int main(int argc, char** argv) {
    return tools::RunTool("kelvasto-catalog", argc, argv, Run);
}
