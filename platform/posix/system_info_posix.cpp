/*
 * Answers questions about the process and machine from /proc, environment variables and the C time
 * functions. Paths are put together with "/" and pass through ProgramForm last.
 */
#include "platform/system_info.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/utf.h"

namespace platform {
namespace {

// The program's path logic works on "\" separators; NativePath turns them back at each system call.
std::u16string ProgramForm(std::string native) {
    // Replacing single bytes is sound in UTF-8, where the bytes of a multi-byte character are all
    // 0x80 or above.
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    return Utf8ToUtf16(native);
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::u16string ModuleFileName() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts a long path silently, so a result that fills all 4096
    // bytes is refused as possibly incomplete.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return ProgramForm(std::string(buffer, static_cast<std::size_t>(n)));
}

std::u16string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    return ProgramForm(WithoutTrailingSlash(folder) + "/");
}

std::u16string AppDataFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') return ProgramForm(WithoutTrailingSlash(config));
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    return ProgramForm(WithoutTrailingSlash(home) + "/.config");
}

std::int64_t CurrentTimeSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// tzset fills the globals timezone and daylight used below. One hour east of UTC, timezone is
// -3600 and the bias -60, in summer too; only the result then changes from 1 to 2.
TimeZoneBias ReadTimeZoneBias() {
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    TimeZoneBias zone;
    // Windows' bias is the standard-time offset, west of UTC positive; daylight saving does not
    // change it.
    zone.biasMinutes = static_cast<int>(::timezone / 60);
    zone.result = ::daylight == 0 ? 0 : (local.tm_isdst > 0 ? 2 : 1);
    return zone;
}

}  // namespace platform
