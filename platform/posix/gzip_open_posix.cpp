#include "platform/gzip_open.h"

#include "platform/posix/native_path.h"

namespace platform {

// The path goes through NativePath as every other file function's does: the walk builds "dir\file",
// which must open here as the ZIP reading opens it.

gzFile OpenGzipForReading(std::u16string_view path) {
    return gzopen(NativePath(path).c_str(), "rb");
}

gzFile OpenGzipForWriting(std::u16string_view path) {
    return gzopen(NativePath(path).c_str(), "wb");
}

}  // namespace platform
