#include "platform/win32/long_path.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::wstring LongPath(std::u16string_view path) {
    std::wstring wide = ToWide(path);
    if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\") || StartsWith(wide, L"\\??\\")) {
        return wide;
    }
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // The first call counts the terminator and a successful second one does not, so reaching
    // needed means the path grew in between.
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    if (full.size() >= 3 && IsDriveLetter(full[0]) && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    if (StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\?\\") && !StartsWith(full, L"\\\\.\\")) {
        // \\server\share\f becomes \\?\UNC\server\share\f.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return full;
}

}  // namespace platform
