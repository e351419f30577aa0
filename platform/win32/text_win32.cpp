/*
 * Changes letter case and widens ANSI bytes with the Windows text functions, going through wchar_t
 * copies.
 */
#include "platform/text.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

std::u16string LowerCase(std::u16string_view text) {
    std::wstring wide = ToWide(text);
    // Works in place, so the length stays the same.
    if (!wide.empty()) ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return FromWide(wide);
}

std::u16string AnsiToWide(std::string_view text) {
    // MultiByteToWideChar treats a length of 0 as an error. The first call below just measures.
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return FromWide(wide);
}

std::uint16_t UserDefaultUiLanguage() {
    return ::GetUserDefaultUILanguage();
}

}  // namespace platform
