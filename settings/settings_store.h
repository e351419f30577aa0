#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/desktop.h"
#include "platform/file_system.h"

// The settings store: where the INI file lives (next to the program, or per user) and the
// primitives every part of the program reads and writes it with. Each call goes to the file at
// once; nothing is cached here. Paths use "\" as the separator.
namespace settings {

inline constexpr std::u16string_view kProductName = u"Kelvasto";
inline constexpr std::u16string_view kIniFileName = u"Kelvasto.ini";
inline constexpr std::u16string_view kProgramSection = u"Program";
inline constexpr std::u16string_view kTestIniKey = u"TestIni";
// Every read gives at most 1023 characters: a 1024-character buffer with its terminator.
inline constexpr std::size_t kReadCapacity = 1024;

// The INI file's full path; empty until ResolveSettingsLocation has run. Set once at start-up.
const std::u16string& IniPath();
// True when the file next to the program is in use (and is not the per-user file).
bool PortableInUse();

// The primitives return the profile functions' results: true when written, the number of
// characters read. An empty path means IniPath().
bool WriteIniString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                    std::u16string_view path = {});
bool WriteIniInt(std::u16string_view section, std::u16string_view key, int value, std::u16string_view path = {});
// The buffer's text (up to its first zero) is the default; the result replaces it, terminated.
// Reads at most min(1024, buffer size) - 1 characters.
int ReadIniString(std::u16string_view section, std::u16string_view key, std::span<char16_t> buffer,
                  std::u16string_view path = {});
// Reads the text with an empty default and replaces the string with it.
int ReadIniString(std::u16string_view section, std::u16string_view key, std::u16string* text);
// The stored number (converted like _wtoi) or the default when the value is missing or empty.
// When neither minValue nor maxValue is -1 the result is lowered to maxValue, then raised to minValue.
int ReadIniInt(std::u16string_view section, std::u16string_view key, int defaultValue, int minValue, int maxValue);

// The same in section "Program" of IniPath().
bool WriteProgramString(std::u16string_view key, std::u16string_view value);
bool WriteProgramInt(std::u16string_view key, int value);
int ReadProgramString(std::u16string_view key, std::span<char16_t> buffer);
// The string's text is the default and is replaced by what was read.
int ReadProgramString(std::u16string_view key, std::u16string* text);
// No clamping.
int ReadProgramInt(std::u16string_view key, int defaultValue);

// The C runtime's _wtoi: leading white space, an optional sign, the digits up to the first other
// character; 0 without digits; out-of-range numbers saturate.
int WtoiValue(std::u16string_view text);

// True when a lower-cased program file name carries a portable marker ("_p", "_portable" or
// "_port") where it first shows it, and not at its very start.
bool ProgramNameAsksForPortable(std::u16string_view lowerCaseName);


// Rewrites a file that does not begin with FF FE as FF FE and UTF-16LE text: ANSI text is converted
// from the ANSI code page; UTF-8 and UTF-16BE with their marks are taken as what they are. A missing
// file becomes an empty UTF-16 file. A file that exists but cannot be read is left alone. False when
// nothing could be written; the old file then stays as it was (see platform::WriteWholeFile).
bool ConvertIniToUnicode(std::u16string_view path,
                         platform::FileReplaceSteps& steps = platform::SystemFileReplaceSteps());

// What follows the "Write Error" box; the program opens the maker's page about portable use there.
using WriteErrorHandler = std::function<void(platform::Desktop& desktop)>;

// Shows the "Write Error" box (the path as text, only OK) and then runs the handler; only the first
// call does anything.
class WriteErrorReport {
public:
    explicit WriteErrorReport(platform::Desktop& desktop, WriteErrorHandler afterBox = {})
        : desktop_(desktop), afterBox_(std::move(afterBox)) {}
    void Report(std::u16string_view path);
    bool Reported() const { return reported_.load(); }
    // Before the first report.
    void SetAfterBox(WriteErrorHandler afterBox) { afterBox_ = std::move(afterBox); }

private:
    platform::Desktop& desktop_;
    WriteErrorHandler afterBox_;
    std::atomic<bool> reported_{false};
};

// The process-wide report on the system desktop: at most once per run.
void ReportSettingsWriteError(std::u16string_view path);
// The handler of the process-wide report. At start-up, before the settings are used.
void SetWriteErrorHandler(WriteErrorHandler handler);

// What ResolveSettingsLocation asks of the system.
struct SettingsEnvironment {
    std::u16string modulePath;                  // the running program's full path
    std::u16string tempFolder;                  // the user's temporary folder
    std::u16string appDataFolder;               // the user's application-data folder
    std::function<std::int64_t()> currentTime;  // calendar time in seconds
};
SettingsEnvironment SystemSettingsEnvironment();

// The start-up step: picks the file next to the program when it exists (or the program's name asks
// for it) and passes a write test, else the per-user file; write-tests the result and converts it
// to UTF-16. Sets IniPath() and PortableInUse().
void ResolveSettingsLocation();
void ResolveSettingsLocation(const SettingsEnvironment& environment, WriteErrorReport& report);

}  // namespace settings
