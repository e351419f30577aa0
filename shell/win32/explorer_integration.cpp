#include "shell/win32/explorer_integration.h"

#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "shell/web_links.h"

namespace shell {
namespace {

using Microsoft::WRL::ComPtr;

using Key = platform::RegKey;

// Names of registry keys hold at most 255 characters.
constexpr DWORD kKeyNameCapacity = 256;
// The longest command value read back.
constexpr DWORD kCommandCapacity = 1024;

std::wstring ClassKey(std::u16string_view className) {
    return platform::ToWide(kClassesKey) + L"\\" + platform::ToWide(className);
}

bool SetString(HKEY key, const wchar_t* name, const std::u16string& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
}

// Deletes every subkey of key, each one's own subkeys first; stops at the first failure.
bool DeleteSubkeys(HKEY key) {
    for (;;) {
        wchar_t name[kKeyNameCapacity] = {};
        DWORD length = kKeyNameCapacity;
        const LONG found = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS) return true;
        if (found != ERROR_SUCCESS) return false;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ | KEY_WRITE, &child) != ERROR_SUCCESS) return false;
        Key owned(child);
        if (!DeleteSubkeys(child)) return false;
        owned.reset();
        if (RegDeleteKeyW(key, name) != ERROR_SUCCESS) return false;
    }
}

int Query(std::u16string_view programPath) {
    const std::wstring path = platform::ToWide(kClassesKey) + L"\\" +
                              platform::ToWide(ContextMenuVerbKey(kContextMenuClasses[0])) + L"\\command";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    const Key owned(key);
    std::vector<wchar_t> value(kCommandCapacity + 1, L'\0');
    DWORD bytes = kCommandCapacity * sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return 0;
    }
    value[bytes / sizeof(wchar_t)] = L'\0';
    return platform::FromWide(value.data()) == ContextMenuCommand(programPath) ? 1 : 0;
}

int Register(std::u16string_view programPath) {
    HKEY classes = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, platform::ToWide(kClassesKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &classes, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    const Key ownedClasses(classes);
    const std::u16string command = ContextMenuCommand(programPath);
    const std::u16string icon = ContextMenuIcon(programPath);
    for (const std::u16string_view className : kContextMenuClasses) {
        const std::wstring verb = platform::ToWide(ContextMenuVerbKey(className));
        HKEY key = nullptr;
        if (RegCreateKeyExW(classes, (verb + L"\\command").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            const Key owned(key);
            SetString(key, nullptr, command);
        }
        if (RegCreateKeyExW(classes, verb.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            const Key owned(key);
            SetString(key, L"Icon", icon);
        }
    }
    return 0;
}

int Remove() {
    for (const std::u16string_view className : kContextMenuClasses) {
        const std::wstring shellKey = ClassKey(className) + L"\\shell";
        HKEY parent = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, shellKey.c_str(), 0, KEY_READ | KEY_WRITE, &parent) != ERROR_SUCCESS) {
            continue;
        }
        const Key ownedParent(parent);
        const std::wstring verbName = platform::ToWide(kProgramName);
        HKEY verb = nullptr;
        if (RegOpenKeyExW(parent, verbName.c_str(), 0, KEY_READ | KEY_WRITE, &verb) != ERROR_SUCCESS) continue;
        Key ownedVerb(verb);
        const bool emptied = DeleteSubkeys(verb);
        ownedVerb.reset();
        if (emptied) RegDeleteKeyW(parent, verbName.c_str());
    }
    return 1;
}

}  // namespace

std::u16string SendToFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_SENDTO, FALSE)) return {};
    return platform::FromWide(folder);
}

bool SendToExists(std::u16string_view name, std::u16string_view folder) {
    if (folder.empty()) return false;
    const DWORD attributes = GetFileAttributesW(platform::ToWide(SendToLinkPath(folder, name)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HRESULT CreateSendTo(std::u16string_view name, std::u16string_view programPath, std::u16string_view folder) {
    wchar_t target[MAX_PATH] = {};
    const std::wstring program = platform::ToWide(programPath);
    const DWORD length = GetFullPathNameW(program.c_str(), MAX_PATH, target, nullptr);
    if (length == 0 || length >= MAX_PATH || folder.empty()) return E_FAIL;
    const std::wstring linkPath = platform::ToWide(SendToLinkPath(folder, name));
    if (linkPath.size() >= MAX_PATH) return E_FAIL;
    ComPtr<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    if (FAILED(result)) return result;
    ComPtr<IPersistFile> file;
    result = link.As(&file);
    if (FAILED(result)) return result;
    result = link->SetPath(target);
    if (FAILED(result)) return result;
    result = link->SetDescription(platform::ToWide(name).c_str());
    if (FAILED(result)) return result;
    return file->Save(linkPath.c_str(), TRUE);
}

bool RemoveSendTo(std::u16string_view name, std::u16string_view folder) {
    if (folder.empty()) return false;
    return DeleteFileW(platform::ToWide(SendToLinkPath(folder, name)).c_str()) != FALSE;
}

void OpenSendToFolder(Machine& machine, std::u16string_view folder) {
    ShellStart start;
    start.verb = u"open";
    start.file = std::u16string(folder);
    start.showCommand = kShowNormal;
    machine.StartWithShell(start);
}

int ContextMenuEntry(int mode, std::u16string_view programPath) {
    switch (mode) {
        case kContextMenuRemove:
            return Remove();
        case kContextMenuRegister:
            return Register(programPath);
        default:
            return Query(programPath);
    }
}

}  // namespace shell
