/*
 * Implements the profile functions by passing each call straight to the INI reader and writer,
 * keeping no state of its own.
 */
#include "settings/profile.h"

#include "settings/ini_file.h"

namespace settings {

bool UsesSystemProfileFunctions() { return false; }

std::size_t ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                              std::size_t capacity, std::u16string_view path, std::u16string* text) {
    // The path comes first here but last in the profile functions. Both are string views, so a
    // wrong order would still compile.
    return IniReadString(path, section, key, defaultValue, capacity, text);
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path) {
    return IniWriteString(path, section, key, value);
}

bool ProfileDeleteKey(std::u16string_view section, std::u16string_view key, std::u16string_view path) {
    return IniDeleteKey(path, section, key);
}

bool ProfileDeleteSection(std::u16string_view section, std::u16string_view path) {
    return IniDeleteSection(path, section);
}

// Nothing is held in memory at this level, so there is nothing to forget.
void ProfileForgetFile(std::u16string_view) {}

}  // namespace settings
