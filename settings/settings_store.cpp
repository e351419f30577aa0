/*
 * Picks the INI file at start-up and passes the program's reads and writes on to the profile
 * functions. ResolveSettingsLocation tries the file beside the program, falls back to the per-user
 * one, and leaves its choice in one process-wide Location that IniPath, PortableInUse and the
 * calls without a path then use. So it must run before the first setting is touched. The integer
 * calls turn numbers into decimal text and back around the string calls. A failed write test goes
 * to the WriteErrorReport; the rewrite as UTF-16 comes last.
 */
#include "settings/settings_store.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/utf.h"
#include "settings/profile.h"

namespace settings {
namespace {

struct Location {
    std::u16string iniPath;
    bool portableInUse = false;
};

// Written once by ResolveSettingsLocation before any other thread exists, then only read.
Location& ProcessLocation() {
    static Location location;
    return location;
}

// For an empty path the view points into the process-wide string, so it holds only until the
// location is resolved again.
std::u16string_view PathOrIni(std::u16string_view path) { return path.empty() ? IniPath() : path; }

std::u16string Decimal(std::int64_t value) { return platform::AsciiToUtf16(std::to_string(value)); }

std::u16string_view UpToZero(std::span<const char16_t> buffer) {
    const std::u16string_view text(buffer.data(), buffer.size());
    const std::size_t end = text.find(u'\0');
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}

// A backslash appended and every doubled backslash collapsed, as the location step compares folders.
std::u16string FolderForComparison(std::u16string_view folder) {
    std::u16string text(folder);
    text.push_back(u'\\');
    std::u16string collapsed;
    collapsed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        collapsed.push_back(text[i]);
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') ++i;
    }
    return platform::LowerCase(collapsed);
}

// Writes the stamp and reads it back from the file: true when the same text came back.
bool PassesWriteTest(std::u16string_view path, std::u16string_view stamp) {
    // The write's result is not looked at; what decides is the text read back. A missing file or
    // key gives the empty default, which never equals a stamp.
    WriteIniString(kProgramSection, kTestIniKey, stamp, path);
    std::u16string text;
    ProfileReadString(kProgramSection, kTestIniKey, u"", kReadCapacity, path, &text);
    return text == stamp;
}

std::u16string PerUserFolder(std::u16string_view appDataFolder) {
    return std::u16string(appDataFolder) + u"\\" + std::u16string(kProductName);
}

}  // namespace

const std::u16string& IniPath() { return ProcessLocation().iniPath; }

bool PortableInUse() { return ProcessLocation().portableInUse; }

bool WriteIniString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                    std::u16string_view path) {
    return ProfileWriteString(section, key, value, PathOrIni(path));
}

bool WriteIniInt(std::u16string_view section, std::u16string_view key, int value, std::u16string_view path) {
    return WriteIniString(section, key, Decimal(value), path);
}

int ReadIniString(std::u16string_view section, std::u16string_view key, std::span<char16_t> buffer,
                  std::u16string_view path) {
    // Without room for a terminator nothing can be stored, and capacity - 1 below would wrap
    // around.
    if (buffer.empty()) return 0;
    // A buffer smaller than the usual 1024 characters limits the read rather than overflowing.
    const std::size_t capacity = std::min(kReadCapacity, buffer.size());
    std::u16string text;
    const std::u16string fallback(UpToZero(buffer));
    ProfileReadString(section, key, fallback, capacity, PathOrIni(path), &text);
    // Leaves one place for the zero: a buffer of 4 takes 3 characters, one of 1 takes only the
    // terminator.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, buffer.begin());
    buffer[n] = u'\0';
    return static_cast<int>(n);
}

int ReadIniString(std::u16string_view section, std::u16string_view key, std::u16string* text) {
    std::u16string value;
    const std::size_t n = ProfileReadString(section, key, u"", kReadCapacity, IniPath(), &value);
    *text = std::move(value);
    return static_cast<int>(n);
}

int ReadIniInt(std::u16string_view section, std::u16string_view key, int defaultValue, int minValue, int maxValue) {
    std::u16string text;
    // The default goes in as text, so a missing key comes back as the default's own digits and
    // passes through the same conversion and clamp: default 40 with 1..16 gives 16. A count of 0
    // means the key is there with an empty value.
    const std::size_t n = ProfileReadString(section, key, Decimal(defaultValue), kReadCapacity, IniPath(), &text);
    int value = n > 0 ? WtoiValue(text) : defaultValue;
    // A single -1 switches off both bounds. The minimum is applied last and so wins if the two
    // cross.
    if (minValue != -1 && maxValue != -1) {
        if (value > maxValue) value = maxValue;
        if (value < minValue) value = minValue;
    }
    return value;
}

bool WriteProgramString(std::u16string_view key, std::u16string_view value) {
    return WriteIniString(kProgramSection, key, value);
}

bool WriteProgramInt(std::u16string_view key, int value) { return WriteIniInt(kProgramSection, key, value); }

int ReadProgramString(std::u16string_view key, std::span<char16_t> buffer) {
    return ReadIniString(kProgramSection, key, buffer);
}

int ReadProgramString(std::u16string_view key, std::u16string* text) {
    // The old text is the default during the read, so the result is collected apart from it.
    std::u16string value;
    const std::size_t n = ProfileReadString(kProgramSection, key, *text, kReadCapacity, IniPath(), &value);
    *text = std::move(value);
    return static_cast<int>(n);
}

int ReadProgramInt(std::u16string_view key, int defaultValue) {
    return ReadIniInt(kProgramSection, key, defaultValue, -1, -1);
}

bool ProgramNameAsksForPortable(std::u16string_view lowerCaseName) {
    for (const std::u16string_view marker : {u"_p", u"_portable", u"_port"}) {
        // Only the first place of each marker counts. In "_pp_portable.exe" the first "_p" is at 0
        // and is refused, but "_portable" at 3 is accepted. What follows a marker is not examined.
        const std::size_t at = lowerCaseName.find(marker);
        if (at != std::u16string_view::npos && at > 0) return true;
    }
    return false;
}

int WtoiValue(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    // Takes one sign at most; in "--5" the second one is no digit, which gives 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Held at INT_MAX + 1 after each digit, so a text of any length cannot overflow 64 bits,
        // while -2147483648 still keeps its full magnitude. The clamp at the end brings a positive
        // value back to INT_MAX.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) value = static_cast<std::int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

bool ConvertIniToUnicode(std::u16string_view path, platform::FileReplaceSteps& steps) {
    std::vector<std::uint8_t> bytes;
    const platform::FileReadStatus status = platform::ReadWholeFile(path, platform::kMaxTextFileBytes, &bytes);
    // Overwriting a file that could not be read would lose every setting in it.
    if (status == platform::FileReadStatus::kFailed) return false;
    // Already UTF-16LE: success without touching a byte.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return true;

    std::u16string text;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        // Read as ANSI, the mark would end up in front of the first section header and hide it.
        text =
            platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3));
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        // Pairs bytes high byte first, 4E 2D giving U+4E2D; an odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
        }
    } else if (status == platform::FileReadStatus::kOk && !platform::ReadTextFile(path, &text)) {
        return false;
    }

    return platform::WriteUtf16LeFile(path, text, steps);
}

void WriteErrorReport::Report(std::u16string_view path) {
    // The flag is swapped before the box opens, so a second caller, on another thread or from
    // within the handler, returns at once and does not wait for the box.
    if (reported_.exchange(true)) return;
    desktop_.ShowMessageBox(path, u"Write Error");
    if (afterBox_) afterBox_(desktop_);
}

namespace {

// The one report of the run, on the system desktop.
WriteErrorReport& ProcessReport() {
    static WriteErrorReport report(platform::SystemDesktop());
    return report;
}

}  // namespace

void ReportSettingsWriteError(std::u16string_view path) { ProcessReport().Report(path); }

// The handler is stored without a lock, so it must not be set while another thread may report; set
// after the report, it would never run.
void SetWriteErrorHandler(WriteErrorHandler handler) { ProcessReport().SetAfterBox(std::move(handler)); }

SettingsEnvironment SystemSettingsEnvironment() {
    // The clock is passed as a function, not as a reading, because the location step asks it
    // twice.
    return SettingsEnvironment{platform::ModuleFileName(), platform::TempFolder(), platform::AppDataFolder(),
                               platform::CurrentTimeSeconds};
}

void ResolveSettingsLocation() { ResolveSettingsLocation(SystemSettingsEnvironment(), ProcessReport()); }

void ResolveSettingsLocation(const SettingsEnvironment& environment, WriteErrorReport& report) {
    Location& location = ProcessLocation();
    location.portableInUse = false;
    const auto now = [&]() -> std::int64_t { return environment.currentTime ? environment.currentTime() : 0; };

    const std::u16string_view modulePath = environment.modulePath;
    const std::size_t lastBackslash = modulePath.rfind(u'\\');
    const std::u16string_view fileName =
        lastBackslash == std::u16string_view::npos ? modulePath : modulePath.substr(lastBackslash + 1);
    const bool portableByName = ProgramNameAsksForPortable(platform::LowerCase(fileName));

    const std::u16string tempFolder = FolderForComparison(environment.tempFolder);
    const std::u16string programFolder(
        lastBackslash == std::u16string_view::npos ? std::u16string_view() : modulePath.substr(0, lastBackslash));
    const std::u16string programFolderCompared = FolderForComparison(programFolder);

    const std::u16string candidate = programFolder + u"\\" + std::u16string(kIniFileName);
    location.iniPath = candidate;

    const std::u16string stamp = Decimal(now());
    // Creates the file next to the program, so that the test below finds it.
    if (portableByName) WriteIniString(kProgramSection, kTestIniKey, u"M", candidate);

    bool portable = false;
    // A program started from the temporary folder (say, out of an archive) never runs portable.
    if (!programFolderCompared.starts_with(tempFolder) && platform::IsExistingFile(candidate)) {
        if (PassesWriteTest(candidate, stamp)) {
            portable = true;
            location.portableInUse = true;
            const std::u16string perUserPath =
                PerUserFolder(environment.appDataFolder) + u"\\" + std::u16string(kIniFileName);
            // A program started from the per-user folder finds that very file here. The path
            // stays, but it does not count as portable. Both sides are lower-cased because Windows
            // paths ignore case.
            if (platform::LowerCase(perUserPath) == platform::LowerCase(candidate)) location.portableInUse = false;
        } else {
            report.Report(candidate);
        }
    }
    if (!portable) {
        const std::u16string folder = PerUserFolder(environment.appDataFolder);
        platform::CreateFolder(folder);  // an existing folder is fine; the write test catches the rest
        location.iniPath = folder + u"\\" + std::u16string(kIniFileName);
    }

    // Runs for the portable file too. With the clock unchanged, taking 22 off makes the text
    // differ from the stamp the first test left there, 1699999978 after 1700000000, so the old
    // value cannot pass for a new write.
    if (!PassesWriteTest(location.iniPath, Decimal(now() - 22))) report.Report(location.iniPath);
    // Comes after the test, which may have just created the file. The result is not used: if the
    // rewrite fails, the file keeps its old form and the next start tries again.
    ConvertIniToUnicode(location.iniPath);
}

}  // namespace settings
