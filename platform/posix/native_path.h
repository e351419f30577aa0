#pragma once

#include <string>
#include <string_view>

#include "platform/utf.h"

namespace platform {

// The program builds Windows paths with "\" separators; the native build maps them to "/" at the
// system call, so a file whose Linux name holds a backslash cannot be reached from here.
inline std::string NativePath(std::u16string_view path) {
    std::string native = Utf16ToUtf8(path);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

}  // namespace platform
