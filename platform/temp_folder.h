#pragma once

#include <string_view>

namespace platform {

// True when the path, lower-cased and ending in "\\", begins with the temporary folder treated the
// same way. The first form asks the system for the temporary folder.
bool IsInTempFolder(std::u16string_view path);
bool IsInTempFolder(std::u16string_view path, std::u16string_view tempFolder);

}  // namespace platform
