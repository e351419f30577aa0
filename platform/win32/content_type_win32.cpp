#include "platform/content_type.h"

#include <windows.h>

#include <cwchar>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace platform {

bool RegistryContentType(std::u16string_view extension, std::u16string* contentType) {
    const std::wstring name = ToWide(extension);
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    const RegKey key(opened);
    // The value is read into 512 bytes; a longer one fails the read and counts as missing.
    wchar_t buffer[256 + 1] = {};
    DWORD type = 0;
    DWORD bytes = 512;
    if (::RegQueryValueExW(key.get(), L"Content Type", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The stored text need not end with a terminator; buffer[256] is one in any case.
    const std::size_t stored = bytes / sizeof(wchar_t);
    const std::size_t length = std::wcslen(buffer);
    *contentType = FromWide(std::wstring_view(buffer, length < stored ? length : stored));
    return true;
}

}  // namespace platform
