#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// A file opened for reading by its UTF-16 path. Not shared between threads.
class InputFile {
public:
    virtual ~InputFile() = default;
    // Bytes read into buffer, 0 at the end of the file, -1 on error.
    virtual std::int64_t Read(void* buffer, std::size_t length) = 0;
    virtual bool Seek(std::uint64_t offset) = 0;
    // Up to length bytes at offset: bytes read, 0 at or past the end, -1 on error. The system's
    // files do it with one positioned read, which neither uses nor moves the read pointer of Read
    // and Seek; a file without one (this default) seeks and reads.
    virtual std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
        if (!Seek(offset)) return -1;
        return Read(buffer, length);
    }
    virtual std::uint64_t Size() const = 0;
};

// Opens a file for reading; others may read it meanwhile but not write it. Null on failure.
std::unique_ptr<InputFile> OpenInputFile(std::u16string_view path);

// The access check with write permission: true when the file exists and may be written.
bool IsWritableFile(std::u16string_view path);

}  // namespace platform
