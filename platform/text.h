#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text services that Windows provides itself. The native build has a small stand-in: lower-casing
// covers ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic; the "ANSI code page" is Windows-1252.
namespace platform {

// The system's lower-casing of wide characters.
std::u16string LowerCase(std::u16string_view text);

// Narrow text in the system's ANSI code page, converted to UTF-16.
std::u16string AnsiToWide(std::string_view text);

// The user's default interface language id (primary language in the low 10 bits).
std::uint16_t UserDefaultUiLanguage();

}  // namespace platform
