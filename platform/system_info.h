#pragma once

#include <cstdint>
#include <string>

// Facts about the running program and the machine. The native build returns its paths with "\"
// separators, the form the program's path logic expects.
namespace platform {

// The full path of the running program file.
std::u16string ModuleFileName();

// The user's temporary folder as the system reports it (on Windows with a trailing "\").
std::u16string TempFolder();

// The user's application-data folder; the folder is not created. Empty when unknown.
std::u16string AppDataFolder();

// Calendar time in seconds since 1970.
std::int64_t CurrentTimeSeconds();

// The system's time-zone information: result 0 when the zone has no daylight-saving data, 1 in
// standard time, 2 in daylight-saving time, -1 on failure; bias in minutes, UTC = local time + bias.
struct TimeZoneBias {
    int result = -1;
    int biasMinutes = 0;
};
TimeZoneBias ReadTimeZoneBias();

}  // namespace platform
