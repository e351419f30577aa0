#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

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

// The file operations a whole-file rewrite is made of; tests replace them to fail part-way.
class FileReplaceSteps {
public:
    virtual ~FileReplaceSteps() = default;
    // False when the path names something that must not be replaced: a folder, a read-only file (the
    // native build: a file without the owner's write permission, even for root).
    virtual bool MayReplace(std::u16string_view path) = 0;
    // Creates the file only when nothing of that name exists; null when it cannot, with *taken set
    // when the name is in use. Its Close writes the data through to the disk.
    virtual std::unique_ptr<OutputFile> CreateNew(std::u16string_view path, bool* taken) = 0;
    // Puts the file `from` in the place of `to` in one step, replacing what is there; the move is
    // written through (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; rename).
    virtual bool Move(std::u16string_view from, std::u16string_view to) = 0;
    virtual bool Remove(std::u16string_view path) = 0;
};

// The system's file operations.
FileReplaceSteps& SystemFileReplaceSteps();

// Creates the file or replaces its contents: the bytes go into a new file beside it (the name + "." +
// a number + ".tmp"), which replaces the old file only once it is complete, so a failure or a crash
// on the way leaves the old file as it was. False when it cannot be written (as above) or the write
// does not complete; no temporary file is left then.
bool WriteWholeFile(std::u16string_view path, std::span<const std::uint8_t> bytes,
                    FileReplaceSteps& steps = SystemFileReplaceSteps());

// Creates one folder; false when it exists already or cannot be created.
bool CreateFolder(std::u16string_view path);

// True when the path names an existing file that is not a directory.
bool IsExistingFile(std::u16string_view path);

}  // namespace platform
