/*
 * Drives the program's own engine from the command line, without a window. Arguments are split
 * into options and paths, filters are parsed and installed under the intake lock, and the paths
 * then go through the same intake as a drop, after which the tables are refreshed and the status
 * line can be read back. Results are written to standard output, while notices, warnings and
 * missing paths go to standard error, which keeps piped output free of them.
 */
#include "tools/tool_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "intake/file_search.h"
#include "platform/utf.h"

namespace tools {

// Fills *parsed as it goes, so after a false return it can still hold the arguments read before
// the bad one. With --x in known, "--x 5 a.docx" gives the option --x with the value 5 and the
// path a.docx.
bool ParseArguments(std::span<const std::u16string> arguments, std::span<const std::u16string_view> known,
                    Arguments* parsed, std::string* error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        // A lone "-" also begins with "-", so it is looked up as an option and not taken as a
        // path.
        if (optionsEnded || !argument.starts_with(u"-")) {
            parsed->paths.push_back(argument);
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        if (std::find(known.begin(), known.end(), std::u16string_view(argument)) == known.end()) {
            *error = "unknown option " + platform::Utf16ToUtf8(argument);
            return false;
        }
        if (i + 1 >= arguments.size()) {
            *error = "option " + platform::Utf16ToUtf8(argument) + " needs a value";
            return false;
        }
        // The next argument becomes the value whatever it looks like, even "--" or another
        // option's name. For a repeated option emplace changes nothing and reports false, so the
        // first value stays.
        if (!parsed->options.emplace(argument, arguments[i + 1]).second) {
            *error = "option " + platform::Utf16ToUtf8(argument) + " given twice";
            return false;
        }
        // Steps over the value, which the next round would otherwise read as an argument of its
        // own.
        ++i;
    }
    if (parsed->paths.empty()) {
        *error = "no document or folder given";
        return false;
    }
    return true;
}

void PrintLine(std::u16string_view text) {
    const std::string line = platform::Utf16ToUtf8(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

bool LoadEnglishTexts() {
    if (!i18n::LoadLanguagePack()) return false;
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    return true;
}

bool PutFiltersIntoEffect(std::u16string documents, std::u16string images) {
    filters::PatternSet documentSet;
    filters::PatternSet imageSet;
    filters::ParsePatternList(documentSet, documents);
    filters::ParsePatternList(imageSet, images);
    // Both lists are parsed before the lock is taken, so it is held only while the finished sets
    // are installed.
    const std::lock_guard lock(catalogue::IntakeLock());
    return filters::SetFilterPatterns(std::move(documentSet), std::move(imageSet));
}

std::vector<std::u16string> ReportMissingPaths(const char* name, std::span<const std::u16string> paths) {
    std::vector<std::u16string> missing;
    for (const std::u16string& path : paths) {
        if (intake::SystemFileSearch().LookUp(path).found) continue;
        missing.push_back(path);
        std::fprintf(stderr, "%s: no such file or folder: %s\n", name, platform::Utf16ToUtf8(path).c_str());
    }
    return missing;
}

void ConsoleIntakeView::AddInfo(std::u16string_view text) {
    std::fprintf(stderr, "Info: %s\n", platform::Utf16ToUtf8(text).c_str());
}

// engine_ is the last member declared, so the flags and views handed to it here are built before
// it and destroyed after it. Keep that order when adding members.
ToolCatalogue::ToolCatalogue(exporter::ExportView* exportView)
    : engine_(flags_, {list_, view_, exportView ? *exportView : silent_}) {
    engine_.Collection().SetSleep([](std::chrono::milliseconds) {});
    engine_.Export().SetSleep([](int) {});
    engine_.Scanner().SetWarningSink([](std::u16string_view text) {
        while (!text.empty() && text.back() == u'\n') text.remove_suffix(1);
        std::fprintf(stderr, "Warning: %s\n", platform::Utf16ToUtf8(text).c_str());
    });
}

void ToolCatalogue::TakeIn(std::span<const std::u16string> paths) {
    engine_.Collection().TakeDroppedFiles(paths);
    engine_.Tables().RefreshList(false);
}

}  // namespace tools
