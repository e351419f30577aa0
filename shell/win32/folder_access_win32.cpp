#include "shell/win32/folder_access_win32.h"

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace shell {

int IsFolderAccessAllowed(std::u16string_view programPath) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAllowListKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return 0;
    const platform::RegKey key(opened);
    // Holds 2 beforehand: a missing or shorter value leaves a value that does not count.
    DWORD data = 2;
    DWORD bytes = sizeof(data);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key.get(), platform::ToWide(programPath).c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(&data), &bytes);
    return result == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof(data) && data == 0 ? 1 : 0;
}

}  // namespace shell
