#include "platform/desktop.h"

#include <cstdio>
#include <string>

#include "platform/utf.h"

namespace platform {
namespace {

// The native build is no desktop program: the requests are shown on standard error.
class ConsoleDesktop final : public Desktop {
public:
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption) override {
        std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    }
    void OpenAddress(std::u16string_view address) override {
        std::fprintf(stderr, "open %s\n", Utf16ToUtf8(address).c_str());
    }
};

}  // namespace

Desktop& SystemDesktop() {
    static ConsoleDesktop desktop;
    return desktop;
}

}  // namespace platform
