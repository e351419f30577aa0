/*
 * Compares paths as text alone, without opening them; the one-argument form asks the system for
 * the folder on each call.
 */
#include "platform/temp_folder.h"

#include <string>

#include "platform/system_info.h"
#include "platform/text.h"

namespace platform {
namespace {

std::u16string WithTrailingBackslash(std::u16string_view path) {
    std::u16string text(path);
    // The closing separator keeps "...\Temp2\x" from matching the folder "...\Temp".
    if (text.empty() || text.back() != u'\\') text.push_back(u'\\');
    return text;
}

}  // namespace

bool IsInTempFolder(std::u16string_view path) { return IsInTempFolder(path, TempFolder()); }

bool IsInTempFolder(std::u16string_view path, std::u16string_view tempFolder) {
    return LowerCase(WithTrailingBackslash(path)).starts_with(LowerCase(WithTrailingBackslash(tempFolder)));
}

}  // namespace platform
