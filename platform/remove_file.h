#pragma once

#include <string_view>

namespace platform {

// Deletes one file by its UTF-16 path (a folder is left alone). False when it does not exist or
// cannot be deleted.
bool RemoveFile(std::u16string_view path);

}  // namespace platform
