#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// Turns the language pack's source text (UTF-8, LF or CRLF line ends, an optional UTF-8 byte-order
// mark) into the form the program embeds: UTF-16LE bytes beginning with the byte-order mark FF FE,
// every line ending in CR LF. A CR that is not followed by LF stays as it is. Invalid UTF-8 (stray
// or missing continuation bytes, overlong forms, surrogates, values above U+10FFFF) gives nothing
// and, when error is given, a message with the byte offset of the fault.
std::optional<std::vector<std::uint8_t>> PackTextToUtf16(std::string_view utf8, std::string* error);

}  // namespace i18n
