#pragma once

#include <windows.h>

// A modeless dialog from a template, with the object behind it: `this` arrives with the init
// message, is kept in DWLP_USER, and every later message goes to the virtual handler.
namespace app {

class DialogBase {
public:
    DialogBase() = default;
    virtual ~DialogBase();
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Creates the dialog from the template (it is shown when the template or the init handler
    // shows it). False when the system creates no window.
    bool CreateModeless(HINSTANCE instance, int templateId, HWND owner);
    // Destroys the window; nothing when there is none.
    void Destroy();
    HWND Window() const { return window_; }

protected:
    // Called for every message after the init message has attached the object; the result is
    // the dialog procedure's (TRUE: handled). A result for the sender goes through SetResult.
    virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The init message; its result as the dialog procedure gives it.
    virtual INT_PTR OnInitDialog() = 0;
    void SetResult(LRESULT result) const { SetWindowLongPtrW(window_, DWLP_MSGRESULT, result); }
    HWND Item(int id) const { return GetDlgItem(window_, id); }

private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
};

}  // namespace app
