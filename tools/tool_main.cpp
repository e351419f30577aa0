/*
 * Turns UTF-16 text into single-line UTF-8 fields and wraps a tool's entry function so that setup
 * errors and exceptions end as an exit status.
 */
#include "tools/tool_main.h"

#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "platform/utf.h"

namespace tools {

std::string Field(std::u16string_view text) {
    std::string out;
    // Working bytewise is sound: UTF-8 multibyte sequences contain only bytes from 0x80 up, so
    // none can match these cases.
    for (const char c : platform::Utf16ToUtf8(text)) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

int RunTool(const char* name, int argc, char** argv, int (*run)(std::span<const std::u16string> arguments)) {
    try {
        const std::vector<std::u16string> arguments = platform::CommandLineArguments(argc, argv);
        // Must precede run, since text mode on Windows would expand each line feed to CR LF.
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
