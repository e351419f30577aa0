#pragma once

#include <string>
#include <string_view>

// The Win32 edge: UTF-16 text of the logic as wchar_t for the W functions and back.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is UTF-16");

namespace platform {

// A terminated wide copy of a view, for the W functions.
inline std::wstring ToWide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string FromWide(std::wstring_view text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// The code units of a terminated text seen as wchar_t, without a copy, for the W functions; valid as
// long as the text is.
inline const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline const wchar_t* AsWide(const std::u16string& text) { return AsWide(text.c_str()); }

// A wide buffer seen as UTF-16 code units, for the logic to fill.
inline char16_t* AsUtf16(wchar_t* buffer) { return reinterpret_cast<char16_t*>(buffer); }

}  // namespace platform
