/*
 * Asks Windows for the program's path, the user's folders, the time and the time zone; the path
 * functions return empty text on failure.
 */
#include "platform/system_info.h"

#include <windows.h>

#include <shlobj.h>

#include <ctime>
#include <vector>

#include "platform/win32/wide.h"

namespace platform {

std::u16string ModuleFileName() {
    // Long paths: grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A name that was cut off is reported as n equal to the buffer size. The buffer grows from
        // 260 by doubling, and the last try has 33280 characters.
        if (n < buffer.size()) return FromWide(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string TempFolder() {
    wchar_t buffer[1024];
    const DWORD n = ::GetTempPathW(1024, buffer);
    // A value of 1024 or more is the size needed, not a length written.
    if (n == 0 || n >= 1024) return {};
    return FromWide(std::wstring_view(buffer, n));
}

std::u16string AppDataFolder() {
    wchar_t buffer[MAX_PATH];
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE)) return {};
    return FromWide(buffer);
}

std::int64_t CurrentTimeSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

TimeZoneBias ReadTimeZoneBias() {
    TIME_ZONE_INFORMATION information{};
    const DWORD result = ::GetTimeZoneInformation(&information);
    TimeZoneBias zone;
    zone.result = result == TIME_ZONE_ID_INVALID ? -1 : static_cast<int>(result);
    // Minutes to add to local time to get UTC, without the daylight part: UTC+1 gives -60.
    zone.biasMinutes = static_cast<int>(information.Bias);
    return zone;
}

}  // namespace platform
