/*
 * Shows message boxes and opens addresses through Windows, behind one Desktop object that all
 * callers share.
 */
#include "platform/desktop.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

class ShellDesktop final : public Desktop {
public:
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption) override {
        ::MessageBoxW(::GetActiveWindow(), ToWide(text).c_str(), ToWide(caption).c_str(), MB_OK);
    }
    void OpenAddress(std::u16string_view address) override {
        ::ShellExecuteW(nullptr, L"open", ToWide(address).c_str(), nullptr, nullptr, SW_SHOW);
    }
};

}  // namespace

// The object is built on the first call and lives until the program ends, so callers may keep the
// reference.
Desktop& SystemDesktop() {
    static ShellDesktop desktop;
    return desktop;
}

}  // namespace platform
