/*
 * Hands the path to zlib as UTF-8; the caller closes the returned handle with gzclose.
 */
#include "platform/gzip_open.h"

#include "platform/utf.h"

namespace platform {

gzFile OpenGzipForReading(std::u16string_view path) {
    return gzopen(Utf16ToUtf8(path).c_str(), "rb");
}

gzFile OpenGzipForWriting(std::u16string_view path) {
    return gzopen(Utf16ToUtf8(path).c_str(), "wb");
}

}  // namespace platform
