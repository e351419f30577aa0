#pragma once

#include <string>
#include <string_view>

namespace platform {

// Reads a whole text file: after a byte-order mark FF FE the rest is UTF-16LE, otherwise the whole
// file is narrow text in the ANSI code page. False, with an empty text, when the file cannot be
// opened or read, or is larger than kMaxTextFileBytes.
bool ReadTextFile(std::u16string_view path, std::u16string* text);

// Text files the program reads (translations, settings) are small; a larger file is refused rather
// than held in memory.
inline constexpr std::size_t kMaxTextFileBytes = 64u << 20;

}  // namespace platform
