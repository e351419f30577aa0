#pragma once

#include <string>
#include <string_view>

namespace platform {

// A path as the W file functions take it beyond MAX_PATH: made absolute the way the file functions
// would read it (GetFullPathNameW: the current folder for a relative path, "/" as "\", "." and ".."
// resolved, trailing dots and blanks of the last name dropped), then "C:\..." as "\\?\C:\..." and
// "\\server\share\..." as "\\?\UNC\server\share\...". A path already in the "\\?\" or "\\.\" form,
// a device name (which GetFullPathNameW gives as "\\.\NAME") and an empty path stay as they are.
std::wstring LongPath(std::u16string_view path);

}  // namespace platform
