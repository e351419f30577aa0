#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_files.h"

// Test support: sequences of profile calls on one file with what Wine 8's profile functions gave
// for them (results and file bytes, measured). The INI tests hold the program's own reader and
// writer to these results; the differential test runs the same calls through both.
namespace ini_scripts {

using testing_files::Bytes;

enum class Call { kWrite, kDeleteKey, kDeleteSection, kRead };

struct Expected {
    enum class File { kUnchecked, kAbsent, kBytes };
    File file = File::kUnchecked;
    Bytes bytes;
};

struct Step {
    Call call;
    std::u16string section;
    std::u16string key;
    std::u16string value;  // the value written, or the default of a read
    std::size_t capacity = 1024;
    // What Wine gave; nothing where a step was not measured (the differential test still compares).
    std::optional<bool> result;          // of writes and deletes
    std::optional<std::u16string> text;  // of reads
    Expected after;
};

enum class Where {
    kFile,
    kFileInMissingFolder,
    kDirectory,
    kUnwritableFile,  // the initial bytes, read-only and locked against writing
};

struct Script {
    std::string name;
    Where where = Where::kFile;
    bool exists = false;  // whether the file starts with the bytes below
    Bytes initial;
    std::vector<Step> steps;
};

// File images.
Bytes Ansi(std::u16string_view latin1);  // one byte per character (all below U+0100)
Bytes Utf16(std::u16string_view text);
Bytes Utf16Be(std::u16string_view text);
Bytes Utf8(std::string_view textWithoutMark);

std::vector<Script> Scripts();

}  // namespace ini_scripts
