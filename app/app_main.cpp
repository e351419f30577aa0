// The program's entry point: settings and language first, then the single-instance check, the
// hidden frame window that creates the main dialog, and the message loop.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <ole2.h>

#include <string>

#include "app/application.h"
#include "app/chrome.h"
#include "app/handoff.h"
#include "app/resource_ids.h"
#include "i18n/language_pack.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/web_links.h"
#include "shell/win32/explorer_integration.h"

namespace {

// Names are loaded into 100 characters.
constexpr int kNameCapacity = 100;

// LoadStringW cuts the text to 99 characters plus the terminator and returns 0 when it finds no
// string, which gives an empty name.
std::wstring LoadName(HINSTANCE instance, UINT id) {
    wchar_t buffer[kNameCapacity] = {};
    const int length = LoadStringW(instance, id, buffer, kNameCapacity);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// SetProcessDPIAware is looked up at run time: old systems lack it.
bool MakeDpiAware() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return false;
    using SetProcessDpiAwareFunction = BOOL(WINAPI*)();
    const auto setAware = reinterpret_cast<SetProcessDpiAwareFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    return setAware && setAware() != FALSE;
}

void InitialiseCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                     ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS | ICC_HOTKEY_CLASS | ICC_ANIMATE_CLASS | ICC_DATE_CLASSES |
                     ICC_USEREX_CLASSES | ICC_COOL_CLASSES;
    InitCommonControlsEx(&controls);
}

int Run(HINSTANCE instance, const wchar_t* commandLine) {
    app::Application application(instance);
    application.StoredCommandLine() = platform::FromWide(commandLine ? commandLine : L"");

    const std::wstring frameName = LoadName(instance, IDS_FRAME_NAME);

    settings::SetWriteErrorHandler(
        [](platform::Desktop& desktop) { shell::OpenWebAddress(shell::WebLink::kSettingsWriteError, desktop); });
    settings::ResolveSettingsLocation();
    // The default is chosen first, because CurrentLanguage() on the next line is the fallback when
    // the settings hold no language.
    i18n::ChooseDefaultLanguage();
    i18n::SetCurrentLanguage(settings::ReadProgramInt(settings::kLanguageKey, i18n::CurrentLanguage()));
    if (!i18n::LoadLanguagePack()) return app::kExitNormal;
    const int disableDarkTheme =
        settings::ReadProgramInt(settings::kDisableDarkThemeKey, settings::kDisableDarkThemeDefault);
    // Windows expects DPI awareness to be set before a process creates windows, so this comes
    // ahead of the frame and the dialog.
    app::PrepareInterfaceChrome(disableDarkTheme, MakeDpiAware());

    InitialiseCommonControls();
    // OLE for the interface thread: shell links, drag and drop, the clipboard.
    const shell::ShellSession shellSession;

    // Created at start and never closed: its existence marks a running instance.
    static platform::MutexHandle instanceMutex;
    instanceMutex.reset(CreateMutexW(nullptr, FALSE, app::kInstanceName));
    // CreateMutexW also succeeds when the mutex already exists; the last error tells the two cases
    // apart, so it is taken at once.
    const DWORD mutexError = GetLastError();
    // Access denied also means that the mutex exists, created under rights this process cannot
    // open, for example by an elevated instance.
    const bool secondInstance = mutexError == ERROR_ALREADY_EXISTS || mutexError == ERROR_ACCESS_DENIED;
    int exitCode = app::kExitNormal;
    // A second instance still opens its own window when its command line is shorter than
    // kMinCommandLine or the hand-off fails.
    if (secondInstance && application.StoredCommandLine().size() >= intake::kMinCommandLine &&
        app::HandOffToRunningInstance(application.ActivationMessage(), application.StoredCommandLine())) {
        // The loop below takes this quit message from the queue and returns its code, so no window
        // is needed.
        PostQuitMessage(app::kExitHandedOver);
        exitCode = application.RunMessageLoop(nullptr);
    } else if (application.CreateFrameWindow(frameName, frameName)) {
        const HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_FRAME));
        exitCode = application.RunMessageLoop(accelerators);
    }
    // The shell session is declared after the application and is therefore destroyed before it.
    // Destroying the windows here, not in the application's destructor, lets them go while the
    // session still exists.
    application.DestroyWindows();
    return exitCode;
}

}  // namespace

// An exception that leaves Run ends the process with the normal exit code, after Run's local
// objects have been unwound.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    try {
        return Run(instance, commandLine);
    } catch (...) {
        return app::kExitNormal;
    }
}
