/*
 * Gives the command-line tools a common frame and a common field format. RunTool converts the
 * arguments, sets standard output to binary before the tool's own code runs, and turns an
 * exception into a failure exit code. AppendField does the escaping that keeps a field within its
 * column and line, and Field wraps it for callers that want a new string.
 */
#include "tools/tool_main.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "platform/utf.h"

namespace tools {

void AppendField(std::string* out, std::u16string_view text) {
    // Plain ASCII without a tab, CR or LF, the usual field, goes over unit by unit.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char16_t c) { return c < 0x80 && c != u'\t' && c != u'\r' && c != u'\n'; });
    if (plain) {
        const std::size_t at = out->size();
        out->resize(at + text.size());
        std::transform(text.begin(), text.end(), out->begin() + static_cast<std::ptrdiff_t>(at),
                       [](char16_t c) { return static_cast<char>(c); });
        return;
    }
    // Checking single bytes after the conversion works because UTF-8 uses values below 0x80 for
    // ASCII characters alone, so a tab or line byte is never part of a longer character.
    for (const char c : platform::Utf16ToUtf8(text)) {
        switch (c) {
            case '\t':
                *out += "\\t";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\n':
                *out += "\\n";
                break;
            default:
                *out += c;
        }
    }
}

std::string Field(std::u16string_view text) {
    std::string out;
    AppendField(&out, text);
    return out;
}

int RunTool(const char* name, int argc, char** argv, int (*run)(std::span<const std::u16string> arguments)) {
    try {
        const std::vector<std::u16string> arguments = platform::CommandLineArguments(argc, argv);
        // In text mode the Windows runtime would write each line feed as CR LF.
        if (!platform::SetBinaryStandardOutput()) {
            std::fprintf(stderr, "%s: cannot set standard output to binary\n", name);
            return kExitFailure;
        }
        return run(arguments);
    } catch (...) {
        std::fprintf(stderr, "%s: out of memory\n", name);
        return kExitFailure;
    }
}

}  // namespace tools
