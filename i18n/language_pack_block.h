#pragma once

#include <cstdint>
#include <span>

namespace i18n {

// The LZARI block of the language pack: i18n/language_pack.txt as UTF-16LE text (byte-order mark,
// CRLF line ends), compressed when the program is built.
std::span<const std::uint8_t> LanguagePackBlock();

}  // namespace i18n
