#pragma once

#include <string_view>

#include <zlib.h>

namespace platform {

// Opens a file with zlib's gzip reader ("rb") by its UTF-16 path; the path is never narrowed to a
// code page. Null on failure.
gzFile OpenGzipForReading(std::u16string_view path);

// Creates or truncates a file and opens it with zlib's gzip writer ("wb") by its UTF-16 path; the
// path is never narrowed to a code page. Null on failure.
gzFile OpenGzipForWriting(std::u16string_view path);

}  // namespace platform
