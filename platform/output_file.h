#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Files written piece by piece by their UTF-16 path (the exported images), and the existence test of
// the export's naming. The native build takes "\" as a path separator as well.
namespace platform {

enum class CreateMode {
    kReplace,  // create the file, or replace the contents of an existing one
    kNew,      // create the file only when no file or folder of that name exists (atomic)
};

enum class CreateStatus {
    kCreated,
    kExists,  // kNew only: the name is taken
    kFailed,  // anything else: no folder, no access, a read-only file, an invalid name
};

// A file open for writing; others may read it meanwhile. Not shared between threads. Destroying it
// closes it without reporting the outcome.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Bytes written from buffer, possibly fewer than length; 0 or -1 when nothing could be written.
    virtual std::int64_t Write(const void* buffer, std::size_t length) = 0;
    // Closes the file; false when the system reports that written data did not reach it.
    virtual bool Close() = 0;
};

// Opens a file for writing. Null on failure, with the reason in status (which may be null). The
// native build refuses to replace a file without the owner's write permission even for root, as
// Windows refuses to replace a file with the read-only attribute.
std::unique_ptr<OutputFile> CreateOutputFile(std::u16string_view path, CreateMode mode, CreateStatus* status);

// True when the path names an existing file or folder.
bool PathExists(std::u16string_view path);

}  // namespace platform
