/*
 * Converts UTF-16 text to the ANSI code page with two calls, the first of which just measures the
 * bytes needed; empty input, oversized input and a failed measurement give an empty string.
 */
#include "platform/ansi.h"

#include <windows.h>

#include <climits>

#include "platform/win32/wide.h"

namespace platform {

std::string WideToAnsi(std::u16string_view text) {
    if (text.empty() || text.size() > INT_MAX / 4) return {};
    const std::wstring wide = ToWide(text);
    const int length = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

}  // namespace platform
