#pragma once

#include <windows.h>

#include <string_view>

// Whether the program is on the allow list of the protected folders. The list is only read: its
// key is opened for querying values, never created.
namespace shell {

inline constexpr wchar_t kAllowListKey[] =
    L"Software\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access\\"
    L"AllowedApplications";

// 1 when the allow list below HKEY_LOCAL_MACHINE holds a double word named with the program path
// whose data is 0; 0 otherwise (other data, no value, no key).
int IsFolderAccessAllowed(std::u16string_view programPath);

}  // namespace shell
