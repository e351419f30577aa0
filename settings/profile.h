#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The profile functions the settings store calls: Windows' own (GetPrivateProfileStringW,
// WritePrivateProfileStringW) in the Windows build, the INI reader and writer of ini_file.h in the
// native build.
namespace settings {

// True when the calls below reach the system's profile functions.
bool UsesSystemProfileFunctions();

// Reads a value, or the default, into at most capacity - 1 characters; the number given.
std::size_t ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                              std::size_t capacity, std::u16string_view path, std::u16string* text);

// Writes a value; the profile function's result.
bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path);

// Deletes a key (a write with no value) and a whole section (a write with no key).
bool ProfileDeleteKey(std::u16string_view section, std::u16string_view key, std::u16string_view path);
bool ProfileDeleteSection(std::u16string_view section, std::u16string_view path);

// Makes the system's profile functions forget what they hold of the file in memory, so that the
// next call reads it again (the "flush" write with no section, key or value). Nothing natively.
void ProfileForgetFile(std::u16string_view path);

}  // namespace settings
