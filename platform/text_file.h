#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// Reads a whole text file: after a byte-order mark FF FE the rest is UTF-16LE, otherwise the whole
// file is narrow text in the ANSI code page. False, with an empty text, when the file cannot be
// opened or read, or is larger than kMaxTextFileBytes.
bool ReadTextFile(std::u16string_view path, std::u16string* text);

// Text files the program reads (translations, settings) are small; a larger file is refused rather
// than held in memory.
inline constexpr std::size_t kMaxTextFileBytes = 64u << 20;

// The bytes of a UTF-16LE text file as ReadTextFile reads it: the mark FF FE, then the text's code
// units, low byte first.
std::vector<std::uint8_t> Utf16LeFileBytes(std::u16string_view text);

// Writes the text as a UTF-16LE file through WriteWholeFile (the old file is replaced only by a
// complete new one). False when it cannot be written.
bool WriteUtf16LeFile(std::u16string_view path, std::u16string_view text,
                      FileReplaceSteps& steps = SystemFileReplaceSteps());

}  // namespace platform
