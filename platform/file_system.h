#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Whole-file access and folders by UTF-16 path, for small files the program rewrites as a whole
// (the settings file). The native build takes "\" as a path separator as well.
namespace platform {

enum class FileReadStatus {
    kOk,
    kMissing,  // no such file, but its folder exists
    kFailed,   // anything else: no folder, a directory, no access, locked, larger than the limit
};

// Reads a whole file of at most maxBytes bytes; others may read and write it meanwhile.
FileReadStatus ReadWholeFile(std::u16string_view path, std::size_t maxBytes, std::vector<std::uint8_t>* bytes);

// The same, but the file is opened for reading and writing, so a file that cannot be written
// (read-only, or locked against writing) gives kFailed. The native build treats a file without the
// owner's write permission as read-only even for root, as Windows does with its read-only attribute.
FileReadStatus ReadWholeFileForUpdate(std::u16string_view path, std::size_t maxBytes, std::vector<std::uint8_t>* bytes);

// Creates the file or replaces its contents. False when it cannot be written (as above) or the
// write does not complete.
bool WriteWholeFile(std::u16string_view path, std::span<const std::uint8_t> bytes);

// Creates one folder; false when it exists already or cannot be created.
bool CreateFolder(std::u16string_view path);

// True when the path names an existing file that is not a directory.
bool IsExistingFile(std::u16string_view path);

}  // namespace platform
