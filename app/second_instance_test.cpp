// The real program in processes of its own: a second start with a document hands it to the first
// and ends with 45054; the first closes with 64250. Exit codes are read with GetExitCodeProcess,
// which gives all 32 bits (Wine's own exit status keeps only the low 8).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "app/app_test_support.h"
#include "app/handoff.h"
#include "app/resource_ids.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "tests/test_files.h"

namespace {

std::wstring ProgramPath() {
    wchar_t module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, length);
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"Kelvasto.exe";
}

struct Process {
    platform::UniqueHandle<platform::KernelHandleTraits> handle;
    DWORD id = 0;
};

Process Start(const std::wstring& arguments) {
    const std::wstring program = ProgramPath();
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    Process process;
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        process.handle.reset(info.hProcess);
        process.id = info.dwProcessId;
    }
    return process;
}

struct DialogSearch {
    DWORD processId;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialogOf(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == search->processId && IsWindowVisible(window) && std::wstring(className) == L"#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND MainDialogOf(const Process& process) {
    DialogSearch search{process.id};
    EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for the process to end while answering this thread's messages: the second instance sends
// its activation message to every top-level window, this process's own included.
bool WaitForExit(const Process& process, DWORD* exitCode) {
    const bool ended =
        app_tests::PumpUntil([&] { return WaitForSingleObject(process.handle.get(), 0) == WAIT_OBJECT_0; }, 60);
    return ended && GetExitCodeProcess(process.handle.get(), exitCode);
}

TEST(SecondInstance, HandsItsDocumentsToTheFirstAndEndsWith45054) {
    app_tests::PrepareProcess();
    testing_files::ScratchFolder folder;
    const std::u16string document = app_tests::WriteDocument(
        folder, u"handed over.docx", {{"word/media/image1.png", "one"}, {"word/media/image2.png", "two"}});

    Process first = Start(L"");
    ASSERT_TRUE(first.handle) << "cannot start " << platform::Utf16ToUtf8(platform::FromWide(ProgramPath()));
    HWND dialog = nullptr;
    ASSERT_TRUE(app_tests::PumpUntil([&] { return (dialog = MainDialogOf(first)) != nullptr; }));
    const HWND list = GetDlgItem(dialog, IDC_IMAGE_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);

    Process second = Start(L"\"" + platform::ToWide(document) + L"\"");
    ASSERT_TRUE(second.handle);
    DWORD secondExit = 0;
    ASSERT_TRUE(WaitForExit(second, &secondExit));
    EXPECT_EQ(secondExit, static_cast<DWORD>(app::kExitHandedOver));
    // The hand-off is synchronous: the first instance has taken the document when the second ends.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Still one main dialog: the second start opened no window of its own.
    EXPECT_EQ(MainDialogOf(second), nullptr);

    PostMessageW(dialog, WM_COMMAND, IDM_CLOSE, 0);
    DWORD firstExit = 0;
    ASSERT_TRUE(WaitForExit(first, &firstExit));
    EXPECT_EQ(firstExit, static_cast<DWORD>(app::kExitClosed));
}

}  // namespace
