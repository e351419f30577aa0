#include "platform/gzip_open.h"

#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace platform {

// gzopen_w takes the UTF-16 path as it is; gzopen would narrow it to the ANSI code page, whose
// best-fit mapping can turn characters such as a fullwidth quotation mark into path syntax.

gzFile OpenGzipForReading(std::u16string_view path) {
    return gzopen_w(LongPath(path).c_str(), "rb");
}

gzFile OpenGzipForWriting(std::u16string_view path) {
    return gzopen_w(LongPath(path).c_str(), "wb");
}

}  // namespace platform
