/*
 * Deletes a file by its long path; false also when there is none.
 */
#include "platform/remove_file.h"

#include <windows.h>

#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace platform {

bool RemoveFile(std::u16string_view path) {
    return ::DeleteFileW(LongPath(path).c_str()) != 0;
}

}  // namespace platform
