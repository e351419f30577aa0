#pragma once

#include <span>
#include <string>
#include <string_view>

// What every developer tool shares: the exit codes, how a field of tab-separated output is
// written, and the main function's frame.
namespace tools {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Text as one tab-separated UTF-8 field: a tab, CR or LF inside it is written as \t, \r, \n.
std::string Field(std::u16string_view text);
// The same field appended to *out.
void AppendField(std::string* out, std::u16string_view text);

// Runs a tool: takes the command line as UTF-16 arguments, sets standard output to binary, calls
// run and answers its exit code; a failure of its own (or an exception, such as running out of
// memory) is reported on standard error under the tool's name and answers kExitFailure.
int RunTool(const char* name, int argc, char** argv, int (*run)(std::span<const std::u16string> arguments));

}  // namespace tools
