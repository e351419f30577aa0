#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/main_dialog.h"
#include "export/run_flags.h"

namespace app {

// The process's start-up state: the stored command line, the hidden frame window that answers
// the single-instance protocol, and the main dialog it creates. Interface thread only.
class Application {
public:
    // The flags must outlive the application.
    Application(HINSTANCE instance, exporter::RunFlags& flags = exporter::ProcessRunFlags());
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The command line as the entry point got it (without the program's path); a hand-off
    // replaces it.
    std::u16string& StoredCommandLine() { return storedCommandLine_; }
    UINT ActivationMessage() const { return activationMessage_; }

    // Registers the frame class (icon IDI_PROGRAM, class menu IDR_FRAME) and creates the hidden frame window,
    // which posts itself the command that creates the main dialog. False when either fails.
    bool CreateFrameWindow(std::wstring_view className, std::wstring_view title);
    HWND Frame() const { return frame_; }
    // Null until the posted command has created it.
    MainDialog* Dialog() const { return dialog_.get(); }
    HWND DialogWindow() const { return dialog_ ? dialog_->Window() : nullptr; }

    // The message loop: runs until the quit message and gives its exit code.
    int RunMessageLoop(HACCEL accelerators);

    // Destroys the main dialog (joining its workers) and the frame window.
    void DestroyWindows();

private:
    static LRESULT CALLBACK FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateMainDialog();

    HINSTANCE instance_;
    exporter::RunFlags& flags_;
    std::u16string storedCommandLine_;
    UINT activationMessage_ = 0;
    HWND frame_ = nullptr;
    std::unique_ptr<MainDialog> dialog_;
};

// Brings the window to the front; a synthetic Alt press lets a background process take it.
void BringToFront(HWND window);

}  // namespace app
