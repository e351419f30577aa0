#include "shell/win32/shell_test_support.h"

#include <vector>

#include <ole2.h>
#include <gtest/gtest.h>

#include "i18n/language_pack.h"
#include "platform/desktop.h"
#include "platform/win32/wide.h"
#include "settings/settings_store.h"
#include "tests/test_files.h"

namespace shell_tests {
namespace {

// Only keeps a broken test from hanging; a working one never comes near it.
constexpr DWORD kGuardMilliseconds = 120000;

struct FoundDialog {
    HWND window = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
        reinterpret_cast<FoundDialog*>(parameter)->window = window;
        return FALSE;
    }
    return TRUE;
}

class QuietDesktop final : public platform::Desktop {
public:
    void ShowMessageBox(std::u16string_view, std::u16string_view) override {}
    void OpenAddress(std::u16string_view) override {}
};

// What the program's start-up prepares: OLE on this thread, the language pack, and a settings
// file of the tests' own in a scratch folder.
class ShellTestEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        OleInitialize(nullptr);
        i18n::LoadLanguagePack();
        folder_ = std::make_unique<testing_files::ScratchFolder>();
        const std::u16string root = testing_files::ToProgramPath(folder_->Path());
        settings::SettingsEnvironment environment;
        environment.modulePath = root + u"\\program\\Kelvasto.exe";
        environment.tempFolder = root + u"\\temp";
        environment.appDataFolder = root + u"\\appdata";
        environment.currentTime = [] { return std::int64_t{1700000000}; };
        std::filesystem::create_directories(folder_->Path() / "appdata");
        std::filesystem::create_directories(folder_->Path() / "temp");
        static QuietDesktop desktop;
        static settings::WriteErrorReport report(desktop);
        settings::ResolveSettingsLocation(environment, report);
    }
    void TearDown() override { OleUninitialize(); }

private:
    std::unique_ptr<testing_files::ScratchFolder> folder_;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ShellTestEnvironment);

}  // namespace

std::filesystem::path ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

EnglishTexts::EnglishTexts() : saved_(i18n::CurrentLanguage()) { i18n::SetCurrentLanguage(i18n::kReferenceLanguage); }

EnglishTexts::~EnglishTexts() { i18n::SetCurrentLanguage(saved_); }

ExplorerEntriesLock::ExplorerEntriesLock() : mutex_(CreateMutexW(nullptr, FALSE, L"KelvastoTestsExplorerEntries")) {
    if (!mutex_) return;
    const DWORD waited = WaitForSingleObject(mutex_.get(), kGuardMilliseconds);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

ExplorerEntriesLock::~ExplorerEntriesLock() {
    if (held_) ReleaseMutex(mutex_.get());
}

ModalThread::ModalThread(std::function<void()> body) : started_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, body = std::move(body)] {
        threadId_.store(GetCurrentThreadId());
        SetEvent(started_.get());
        body();
    });
    WaitForSingleObject(started_.get(), kGuardMilliseconds);
}

ModalThread::~ModalThread() {
    if (thread_.joinable()) {
        // A failed test may leave the window open: close it so the thread can end.
        if (const HWND dialog = WaitForDialog()) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        thread_.join();
    }
}

HWND ModalThread::WaitForDialog() const {
    const ULONGLONG end = GetTickCount64() + kGuardMilliseconds;
    do {
        FoundDialog found;
        EnumThreadWindows(threadId_.load(), FindDialog, reinterpret_cast<LPARAM>(&found));
        if (found.window) return found.window;
        Sleep(5);
    } while (GetTickCount64() < end && thread_.joinable());
    return nullptr;
}

void ModalThread::Join() {
    if (thread_.joinable()) thread_.join();
}

std::u16string WindowText(HWND window) {
    wchar_t text[512] = {};
    SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return platform::FromWide(text);
}

LOGFONTW ControlFont(HWND control) {
    LOGFONTW font{};
    const HFONT handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (handle) GetObjectW(handle, sizeof(font), &font);
    return font;
}

bool WaitForProcess(HANDLE process, DWORD* exitCode) {
    if (WaitForSingleObject(process, kGuardMilliseconds) != WAIT_OBJECT_0) return false;
    if (exitCode) GetExitCodeProcess(process, exitCode);
    return true;
}

}  // namespace shell_tests
