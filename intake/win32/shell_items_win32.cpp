#include "intake/shell_items.h"

#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <mutex>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace intake {
namespace {

using Microsoft::WRL::ComPtr;

using platform::ItemIdList;

// COM stays initialised on a thread that used the shell: the desktop folder below lives for the
// process and is used again by the next drop.
void InitialiseComForThread() {
    thread_local bool initialised = false;
    if (initialised) return;
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: the thread already has COM, in another apartment model; that serves too.
    initialised = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// The shell's desktop folder, taken once and kept for the process. It is never released: the
// process ends with it, and a release during static destruction could come after COM is gone.
IShellFolder* DesktopFolder() {
    static std::mutex lock;  // guards desktop
    static IShellFolder* desktop = nullptr;
    const std::lock_guard guard(lock);
    if (!desktop && FAILED(::SHGetDesktopFolder(&desktop))) desktop = nullptr;
    return desktop;
}

class Win32ShellItems final : public ShellItems {
public:
    bool AddShellFolder(std::u16string_view path, const std::function<void(std::u16string_view)>& addPath) override {
        try {
            InitialiseComForThread();
            const std::wstring wide = platform::ToWide(path);
            PIDLIST_ABSOLUTE parsed = nullptr;
            if (FAILED(::SHParseDisplayName(wide.c_str(), nullptr, &parsed, 0, nullptr)) || !parsed) return false;
            const ItemIdList item(parsed);

            IShellFolder* desktop = DesktopFolder();
            if (!desktop) return true;
            ComPtr<IShellFolder> folder;
            if (item.get()->mkid.cb == 0) {
                folder = desktop;  // the empty identifier is the desktop itself
            } else if (FAILED(desktop->BindToObject(item.get(), nullptr, IID_PPV_ARGS(&folder))) || !folder) {
                return true;
            }
            ComPtr<IEnumIDList> children;
            const SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
            // S_FALSE (nothing to list) comes without an enumerator.
            if (folder->EnumObjects(nullptr, flags, &children) != S_OK || !children) return true;

            PITEMID_CHILD next = nullptr;
            while (children->Next(1, &next, nullptr) == S_OK && next) {
                const ItemIdList child(next);
                const ItemIdList full(::ILCombine(item.get(), child.get()));
                wchar_t childPath[MAX_PATH] = {};
                // A child without a file-system path gives an empty text, which the caller ignores.
                if (!full || !::SHGetPathFromIDListW(full.get(), childPath)) childPath[0] = L'\0';
                addPath(platform::FromWide(childPath));
            }
            return true;
        } catch (...) {
            return false;
        }
    }
};

}  // namespace

ShellItems& SystemShellItems() {
    static Win32ShellItems shell;
    return shell;
}

}  // namespace intake
