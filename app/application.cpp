/*
 * Keeps a hidden frame window that starts the main dialog and answers other instances, and runs
 * the thread's message loop. Creating the frame posts a command to it; once the loop dispatches
 * that command, the dialog is built from the stored command line. Later a WM_COPYDATA record
 * replaces that command line and passes it to the dialog, while the registered activation message
 * shows the dialog and brings it forward. Handlers reach the object through the frame's user data,
 * which is set at WM_NCCREATE and cleared before the frame is destroyed on purpose.
 */
#include "app/application.h"

#include "app/handoff.h"
#include "app/resource_ids.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace app {
namespace {

// Marks the Alt key presses BringToFront synthesises, so that the message loop can drop them:
// delivered to the program's own window, a lone Alt press and release would enter menu mode.
constexpr ULONG_PTR kSyntheticKeyMarker = 0x4B454C56;

// GetMessageExtraInfo belongs to the message this thread retrieved last, so call this right after
// GetMessageW. A real Alt press lacks the marker and passes.
bool IsSyntheticAlt(const MSG& message) {
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return message.wParam == VK_MENU && static_cast<ULONG_PTR>(GetMessageExtraInfo()) == kSyntheticKeyMarker;
        default:
            return false;
    }
}

}  // namespace

// RegisterWindowMessageW gives the same number to each process that registers the same name, so
// instances agree on it; it gives 0 on failure.
Application::Application(HINSTANCE instance, exporter::RunFlags& flags)
    : instance_(instance), flags_(flags), activationMessage_(RegisterWindowMessageW(kInstanceName)) {}

Application::~Application() { DestroyWindows(); }

bool Application::CreateFrameWindow(std::wstring_view className, std::wstring_view title) {
    const std::wstring name(className);
    const std::wstring caption(title);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = FrameProcedure;
    windowClass.hInstance = instance_;
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_PROGRAM));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_FRAME);
    windowClass.lpszClassName = name.c_str();
    // A class left registered by an earlier frame of this process is fine.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    // WM_NCCREATE and WM_CREATE arrive inside this call, before frame_ is assigned, so the
    // handlers work with the window they are given. Without WS_VISIBLE the frame stays hidden.
    frame_ = CreateWindowExW(0, name.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                             600, nullptr, nullptr, instance_, this);
    if (!frame_) return false;
    // The class menu is not wanted on the frame, which is never shown anyway.
    if (const platform::MenuHandle menu(GetMenu(frame_)); menu) SetMenu(frame_, nullptr);
    return true;
}

int Application::RunMessageLoop(HACCEL accelerators) {
    MSG message{};
    for (;;) {
        // The result has three cases despite its type: 0 for the quit message, -1 for an error,
        // anything else for a message.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return kExitNormal;
        if (IsSyntheticAlt(message)) continue;
        const HWND dialog = DialogWindow();
        // A message that IsDialogMessageW has processed must not be translated or dispatched
        // again.
        if (dialog && IsDialogMessageW(dialog, &message)) continue;
        if (accelerators && TranslateAcceleratorW(message.hwnd, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Application::DestroyWindows() {
    dialog_.reset();
    if (frame_) {
        const HWND frame = frame_;
        // With frame_ and the user data cleared first, WM_DESTROY goes to DefWindowProcW and posts
        // no quit message. It also makes a second call, such as the destructor's, do nothing.
        frame_ = nullptr;
        SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
        DestroyWindow(frame);
    }
}

LRESULT CALLBACK Application::FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No exception may leave a procedure the system calls.
    try {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Application*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) return self->HandleFrameMessage(window, message, wParam, lParam);
    } catch (...) {
        // Even a failed hand-off is answered, for the same reason as in HandleFrameMessage.
        if (message == WM_COPYDATA) return kHandOffAnswer;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Application::HandleFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // If registration failed the number is 0, which is also WM_NULL; the second test keeps such
    // messages from counting as activation.
    if (message == activationMessage_ && activationMessage_ != 0) {
        if (const HWND dialog = DialogWindow()) {
            ShowWindow(dialog, SW_SHOW);
            BringToFront(dialog);
        }
        return activationMessage_;
    }
    switch (message) {
        case WM_CREATE:
            // Posted, not sent, so that the dialog is created from the message loop after
            // CreateFrameWindow has finished.
            PostMessageW(window, WM_COMMAND, IDM_CREATE_MAIN_DIALOG, 0);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDM_CREATE_MAIN_DIALOG) {
                CreateMainDialog();
                return 0;
            }
            break;
        case WM_COPYDATA: {
            // Answered in every case, so that the sender does not fall back to a second window.
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (std::optional<std::u16string> text = ReadHandOffText(record)) {
                // The text is stored even when there is no dialog yet, since CreateMainDialog
                // reads it from here.
                storedCommandLine_ = std::move(*text);
                if (dialog_) dialog_->TakeCommandLine(storedCommandLine_);
            }
            return kHandOffAnswer;
        }
        case WM_DESTROY:
            PostQuitMessage(kExitNormal);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Application::CreateMainDialog() {
    if (dialog_) return;
    dialog_ = std::make_unique<MainDialog>(flags_, storedCommandLine_);
    // A dialog that could not be created is dropped, so a null dialog_ keeps meaning that there is
    // none and the command can be tried again.
    if (!dialog_->Create(instance_)) dialog_.reset();
}

void BringToFront(HWND window) {
    if (!window || !IsWindow(window)) return;
    // The user already holds Alt down; a synthetic release would end that press.
    if (GetKeyState(VK_MENU) < 0) {
        SetForegroundWindow(window);
        return;
    }
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_MENU;
    keys[1].type = INPUT_KEYBOARD;
    keys[1].ki.wVk = VK_MENU;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[0].ki.dwExtraInfo = kSyntheticKeyMarker;
    keys[1].ki.dwExtraInfo = kSyntheticKeyMarker;
    // The press and the release are sent separately, so that the request for the foreground falls
    // between them.
    SendInput(1, &keys[0], sizeof(INPUT));
    SetForegroundWindow(window);
    SendInput(1, &keys[1], sizeof(INPUT));
}

}  // namespace app
