#pragma once

#include <string_view>

namespace platform {

// What the program asks of the user's desktop outside its own windows: a modal message box and
// a web address opened in the browser. Tests substitute a recorder.
class Desktop {
public:
    virtual ~Desktop() = default;
    // A modal box owned by the active window, with only an OK button.
    virtual void ShowMessageBox(std::u16string_view text, std::u16string_view caption) = 0;
    // Asks the shell to "open" the address (SW_SHOW); the outcome is not reported.
    virtual void OpenAddress(std::u16string_view address) = 0;
};

// The system's desktop. The native build has no shell: it writes both requests to standard error.
Desktop& SystemDesktop();

}  // namespace platform
