#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16 conversion. Malformed input becomes U+FFFD; nothing fails.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Narrow text made of ASCII only, widened code unit by code unit (for literals and numbers).
std::u16string AsciiToUtf16(std::string_view text);

}  // namespace platform
