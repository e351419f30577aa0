#include "shell/win32/folder_access_win32.h"

#include <string>

#include "platform/win32/wide.h"

namespace shell {

int IsFolderAccessAllowed(std::u16string_view programPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAllowListKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    // Holds 2 beforehand: a missing or shorter value leaves a value that does not count.
    DWORD data = 2;
    DWORD bytes = sizeof(data);
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(key, platform::ToWide(programPath).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof(data) && data == 0 ? 1 : 0;
}

}  // namespace shell
