// kelvasto-window: what the run command asks of the program's window from outside.
//   kelvasto-window wait SECONDS   exit 0 once the main dialog is shown, 1 after SECONDS without it
//   kelvasto-window close          sends the main dialog the close command (as Esc does); 1 without one
//   kelvasto-window command ID     sends the main dialog a command (a view button, for instance)
#include <windows.h>

#include <cwchar>
#include <cwctype>

#include "app/resource_ids.h"

namespace {

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
    wchar_t className[64] = {};
    wchar_t title[64] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 64);
    if (IsWindowVisible(window) && std::wcscmp(className, L"#32770") == 0 && std::wcsncmp(title, L"Kelvasto", 8) == 0) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

HWND MainDialog() {
    HWND found = nullptr;
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"wait") == 0) {
        const long seconds = std::wcstol(argv[2], nullptr, 10);
        for (long tick = 0; tick <= seconds * 10; ++tick) {
            if (MainDialog()) return 0;
            Sleep(100);
        }
        return 1;
    }
    if (argc >= 2 && std::wcscmp(argv[1], L"close") == 0) {
        const HWND dialog = MainDialog();
        if (!dialog) return 1;
        PostMessageW(dialog, WM_COMMAND, IDM_CLOSE, 0);
        return 0;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"command") == 0) {
        const HWND dialog = MainDialog();
        const long command = std::wcstol(argv[2], nullptr, 10);
        if (!dialog || command <= 0 || command > 0xFFFF) return 1;
        PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
        return 0;
    }
    std::fwprintf(stderr, L"usage: kelvasto-window wait SECONDS | close | command ID\n");
    return 2;
}
