/*
 * Deletes a file with unlink, which on Linux refuses directories.
 */
#include "platform/remove_file.h"

#include <unistd.h>

#include "platform/posix/native_path.h"

namespace platform {

bool RemoveFile(std::u16string_view path) {
    return ::unlink(NativePath(path).c_str()) == 0;
}

}  // namespace platform
