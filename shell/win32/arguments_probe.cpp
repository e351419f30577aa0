// Writes the arguments it was started with (after its own path), one per line, as UTF-16LE into
// its own path + ".args", then ends. The context-menu test starts it as Explorer would.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/win32/handles.h"

int wmain() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return 1;
    std::wstring text;
    {
        const platform::LocalMemory block(arguments);
        for (int i = 1; i < count; ++i) text += std::wstring(arguments[i]) + L"\n";
    }
    wchar_t self[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 1;
    const std::wstring path = std::wstring(self) + L".args";
    const platform::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return 1;
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    return 0;
}
