// The real program, Kelvasto.exe, in processes of its own, each test with a private copy and a
// settings file of its own: the start with a document, Esc, and what survives a restart (the
// window placement, the filter histories). Exit codes come from GetExitCodeProcess (all 32 bits).
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/handoff.h"
#include "app/program_menu.h"
#include "app/program_process.h"
#include "app/resource_ids.h"
#include "catalogue/format_size.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/mail.h"
#include "shell/pack.h"
#include "tests/test_files.h"

namespace {

using app_tests::PressEsc;
using app_tests::RunningProgram;

constexpr char16_t kTypicalImages[] = u"*.png;*.jpg;*.emf;*.wmf";

using testing_files::Narrow;

std::wstring Quoted(std::u16string_view path) { return L"\"" + platform::ToWide(path) + L"\""; }

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

std::string Describe(const RECT& rect) {
    char text[96];
    std::snprintf(text, sizeof text, "(%ld, %ld)-(%ld, %ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ProgramProcessTest : public testing::Test {
protected:
    void SetUp() override {
        app_tests::PrepareProcess();
        ASSERT_TRUE(copy_.Ready()) << copy_.Problem();
    }

    // Starts the private copy and waits until its main dialog shows and has settled.
    void Launch(RunningProgram& program, HWND* dialog, const std::wstring& arguments = L"") {
        ASSERT_TRUE(program.Start(copy_.Program(), arguments))
            << "cannot start " << Narrow(platform::FromWide(copy_.Program()));
        *dialog = program.WaitForMainDialog();
        ASSERT_NE(*dialog, nullptr) << "no main dialog showed";
        ASSERT_TRUE(app_tests::WaitUntilSettled(*dialog));
        // The copy must keep its settings in the file beside it, or the test would read another.
        ASSERT_TRUE(copy_.Setting(settings::kProgramSection, settings::kTestIniKey).has_value())
            << "the program did not run portable from " << Narrow(platform::FromWide(copy_.Folder()));
    }

    static void ExpectClosedBy(RunningProgram& program) {
        DWORD exitCode = 0;
        ASSERT_TRUE(program.WaitForExit(&exitCode)) << "the program did not end";
        EXPECT_EQ(exitCode, static_cast<DWORD>(app::kExitClosed));
    }

    std::optional<std::u16string> Placement() const {
        return copy_.Setting(settings::kProgramSection, settings::kWindowPlacementKey);
    }

    testing_files::ScratchFolder documents_;
    app_tests::ProgramCopy copy_;
};

TEST_F(ProgramProcessTest, StartWithADocumentListsItsImages) {
    const std::u16string document = app_tests::WriteDocument(documents_, u"Two Images.docx",
                                                             {{"word/document.xml", "<w:document/>"},
                                                              {"word/media/image1.png", "PNG bytes"},
                                                              {"word/media/image2.jpeg", "JPEG bytes, longer"}});
    RunningProgram program;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog, Quoted(document)));

    const HWND list = GetDlgItem(dialog, IDC_IMAGE_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Paths from the command line are taken lower-cased; rows follow the item keys.
    const std::u16string path = platform::LowerCase(document);
    EXPECT_EQ(app_tests::ProgramListItemText(program, list, 0, 0), path + u"\t (word/media/image1.png) ");
    EXPECT_EQ(app_tests::ProgramListItemText(program, list, 1, 0), path + u"\t (word/media/image2.jpeg) ");
    EXPECT_EQ(app_tests::ProgramListItemText(program, list, 0, 1), catalogue::FormatSize(9));
    EXPECT_EQ(app_tests::ProgramListItemText(program, list, 1, 1), catalogue::FormatSize(18));
    // The status line counts the rows and adds up their sizes.
    EXPECT_EQ(app_tests::ProgramWindowText(GetDlgItem(dialog, IDC_STATUS_BAR)),
              std::u16string(i18n::GetText(i18n::kTextReady)) + u" // " + i18n::GetText(i18n::kTextItems) + u":2 " +
                  catalogue::FormatSize(27));

    PostMessageW(dialog, WM_COMMAND, IDM_CLOSE, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
}

TEST_F(ProgramProcessTest, EscEndsWith64250AndStoresThePlacement) {
    RunningProgram program;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog));
    EXPECT_EQ(Placement(), std::nullopt);
    const RECT shown = WindowRect(dialog);

    PressEsc(dialog);
    ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
    // The normal rectangle's edges and SW_SHOWNORMAL, then the fixed trailer.
    char expected[128];
    std::snprintf(expected, sizeof expected, "%ld;%ld;%ld;%ld;1;x,y,w,h,SW", shown.left, shown.top, shown.right,
                  shown.bottom);
    EXPECT_EQ(Placement(), platform::Utf8ToUtf16(expected));
}

TEST_F(ProgramProcessTest, PlacementSurvivesARestart) {
    RECT placed{};
    {
        RunningProgram program;
        HWND dialog = nullptr;
        ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog));
        // Larger than the first layout (the smallest size the dialog allows), inside the desktop.
        const RECT initial = WindowRect(dialog);
        placed = {40, 30, 40 + (initial.right - initial.left) + 100, 30 + (initial.bottom - initial.top) + 60};
        ASSERT_TRUE(SetWindowPos(dialog, nullptr, placed.left, placed.top, placed.right - placed.left,
                                 placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE));
        ASSERT_TRUE(app_tests::WaitUntilSettled(dialog));
        ASSERT_TRUE(SameRect(WindowRect(dialog), placed)) << "placed at " << Describe(WindowRect(dialog));
        PressEsc(dialog);
        ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
    }
    SCOPED_TRACE("stored placement: " + Narrow(Placement().value_or(u"<none>")));

    RunningProgram program;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog));
    const RECT restored = WindowRect(dialog);
    EXPECT_TRUE(SameRect(restored, placed))
        << "placed at " << Describe(placed) << ", restored at " << Describe(restored);
    EXPECT_FALSE(IsZoomed(dialog));
    PressEsc(dialog);
    ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
}

TEST_F(ProgramProcessTest, FilterHistorySurvivesARestart) {
    const std::u16string document = app_tests::WriteDocument(
        documents_, u"dropped.docx",
        {{"word/media/image1.png", "png"}, {"word/media/image2.jpg", "jpg"}, {"word/media/image3.gif", "gif"}});
    const auto imageField = [](HWND dialog) {
        return GetDlgItem(GetDlgItem(dialog, IDC_FILTER_PANEL), IDC_IMAGES_INCLUDE);
    };
    const auto editOf = [](HWND combo) {
        LRESULT edit = 0;
        app_tests::SendToProgram(combo, CBEM_GETEDITCONTROL, 0, 0, &edit);
        return reinterpret_cast<HWND>(edit);
    };
    {
        RunningProgram program;
        HWND dialog = nullptr;
        ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog));
        const HWND edit = editOf(imageField(dialog));
        ASSERT_NE(edit, nullptr);
        // Typed into the field; the system copies the text of WM_SETTEXT to the other process.
        ASSERT_TRUE(app_tests::SendToProgram(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"*.PNG, *.Jpg")));
        // A drop puts the filters into effect and stores the field's text in its history. The
        // blank stays part of the pattern " *.jpg", which matches no entry: only image1.png passes.
        ASSERT_TRUE(app_tests::DropFilesOnProgram(program, dialog, {document}));
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_IMAGE_LIST), LVM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(app_tests::ProgramWindowText(edit), u" *.jpg;*.png");
        PressEsc(dialog);
        ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
    }

    RunningProgram program;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog));
    const HWND combo = imageField(dialog);
    // The profile functions drop the blank at the start of a value when they read it back.
    const std::u16string expected[] = {u"*.jpg;*.png", u"*", kTypicalImages};
    LRESULT count = 0;
    ASSERT_TRUE(app_tests::SendToProgram(combo, CB_GETCOUNT, 0, 0, &count));
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app_tests::ProgramComboItemText(program, combo, i), expected[i]);
    }
    EXPECT_EQ(app_tests::ProgramWindowText(editOf(combo)), u"*.jpg;*.png");
    PressEsc(dialog);
    ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
}

// The program's two mails reach a Simple MAPI provider of the tests' own, put beside the private
// copy as its MAPI32.DLL. Wine is told to prefer it to its own for Kelvasto.exe (its own would
// hand the mail to a "mailto:" address), through the prefix's per-program DLL settings while the
// test runs. The provider writes what it received to MAPI32.DLL.record beside itself.
class ProgramMailTest : public ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        if (HasFatalFailure()) return;
        const std::filesystem::path provider =
            std::filesystem::path(app_tests::ProgramPath()).parent_path() / L"test_mapi_wide.dll";
        ASSERT_TRUE(CopyFileW(provider.c_str(), (copy_.Folder() + L"\\MAPI32.DLL").c_str(), FALSE));
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, kOverridesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const platform::RegKey overrides(key);
        const wchar_t native[] = L"native";
        RegSetValueExW(overrides.get(), L"mapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof(native));
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kelvasto.exe"); }

    static constexpr wchar_t kOverridesKey[] = L"Software\\Wine\\AppDefaults\\Kelvasto.exe\\DllOverrides";

    std::wstring RecordPath() const { return copy_.Folder() + L"\\MAPI32.DLL.record"; }
    // The provider's record once it is there (it is renamed into place whole).
    std::vector<std::wstring> WaitForRecord(HWND dialog) {
        std::vector<std::wstring> lines;
        app_tests::PumpUntil([&] { return GetFileAttributesW(RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES; });
        EXPECT_TRUE(app_tests::WaitUntilSettled(dialog));
        const testing_files::Bytes bytes = testing_files::ReadBytes(RecordPath());
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        DeleteFileW(RecordPath().c_str());
        return lines;
    }
    static std::wstring Escaped(const std::u16string& text) {
        std::wstring out;
        for (const char16_t c : text) {
            if (c == u'\r') {
                out += L"\\r";
            } else if (c == u'\n') {
                out += L"\\n";
            } else {
                out += static_cast<wchar_t>(c);
            }
        }
        return out;
    }
};

TEST_F(ProgramMailTest, RecommendAndSendTheProgramReachTheMailProgram) {
    RunningProgram program;
    HWND dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(Launch(program, &dialog));
    const shell::MailMessage expected = shell::ProgramMail(u"");

    ASSERT_TRUE(app_tests::SendToProgram(dialog, WM_COMMAND, app::kMenuRecommend, 0));
    const std::vector<std::wstring> recommend = WaitForRecord(dialog);
    ASSERT_EQ(recommend.size(), 7u);
    EXPECT_EQ(recommend[0], L"MAPISendMailW");
    EXPECT_EQ(recommend[2], L"owner");
    EXPECT_EQ(recommend[3], L"9");  // MAPI_LOGON_UI | MAPI_DIALOG
    EXPECT_EQ(recommend[4], platform::ToWide(expected.subject));
    // Real line breaks and the web address put in.
    EXPECT_EQ(recommend[5], Escaped(expected.body));
    EXPECT_NE(recommend[5].find(L"\\r\\n"), std::wstring::npos);
    EXPECT_EQ(recommend[5].find(L"#IN#"), std::wstring::npos);
    EXPECT_EQ(recommend[6], L"0");

    ASSERT_TRUE(app_tests::SendToProgram(dialog, WM_COMMAND, app::kMenuSendProgram, 0));
    const std::vector<std::wstring> send = WaitForRecord(dialog);
    ASSERT_EQ(send.size(), 10u);
    EXPECT_EQ(send[4], platform::ToWide(expected.subject));
    EXPECT_EQ(send[6], L"1");
    EXPECT_EQ(send[7], L"4294967295");
    EXPECT_TRUE(send[8].ends_with(L"\\Kelvasto.zip"));
    EXPECT_EQ(send[9], L"Kelvasto.zip");
    // The archive was complete before the mail took it: the program's own bytes, twice.
    const testing_files::Bytes programBytes = testing_files::ReadBytes(copy_.Program());
    EXPECT_TRUE(shell::PackedArchiveMatches(platform::FromWide(send[8]), programBytes));

    PressEsc(dialog);
    ASSERT_NO_FATAL_FAILURE(ExpectClosedBy(program));
}

// Uninstall of the real program: a private copy in a folder whose path holds blanks, "%", "&" and
// characters no ANSI code page has together, with its settings file, a Send-To shortcut and the
// context-menu entry registered through its own menu. The prefix's browser is switched off while
// the test runs (the uninstall opens a web page).
class ProgramUninstallTest : public ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        if (HasFatalFailure()) return;
        explorerLock_.reset(CreateMutexW(nullptr, FALSE, L"KelvastoTestsExplorerEntries"));
        ASSERT_TRUE(explorerLock_);
        const DWORD waited = WaitForSingleObject(explorerLock_.get(), 120000);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        lockHeld_ = true;
        SetBrowser(false);

        folder_ = std::filesystem::path(copy_.Folder()) / L"Pro gram 50% & R\u00E9sum\u00E9 \u6F22\u5B57 \u0627";
        std::filesystem::create_directories(folder_);
        program_ = folder_ / L"Kelvasto.exe";
        ASSERT_TRUE(CopyFileW(copy_.Program().c_str(), program_.c_str(), TRUE));
        testing_files::WriteBytes(folder_ / L"Kelvasto.ini", {});
        for (const wchar_t* decoy : {L"Kelvasto.exe.bak", L"Kelvasto.ini~", L"Kelvasto2.exe"}) {
            testing_files::WriteBytes(folder_ / decoy, testing_files::ToBytes("decoy"));
        }
        wchar_t sendTo[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, sendTo, CSIDL_SENDTO, TRUE));
        link_ = std::filesystem::path(sendTo) / L"Kelvasto.lnk";
        std::filesystem::remove(link_);
    }
    void TearDown() override {
        if (!link_.empty()) std::filesystem::remove(link_);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\*\\shell\\Kelvasto");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Folder\\shell\\Kelvasto");
        SetBrowser(true);
        if (lockHeld_) ReleaseMutex(explorerLock_.get());
    }

    static void SetBrowser(bool on) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
            return;
        }
        const platform::RegKey overrides(key);
        if (on) {
            RegDeleteValueW(overrides.get(), L"winebrowser.exe");
        } else {
            RegSetValueExW(overrides.get(), L"winebrowser.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                           sizeof(wchar_t));
        }
    }

    // The registered command of the files' class, or empty.
    static std::wstring RegisteredCommand() {
        wchar_t data[1024] = {};
        DWORD bytes = sizeof(data) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\*\\shell\\Kelvasto\\command", nullptr, RRF_RT_REG_SZ,
                         nullptr, data, &bytes) != ERROR_SUCCESS) {
            return {};
        }
        return data;
    }

    // The uninstall question's box of the program, or null after the guard time.
    static HWND WaitForQuestion(const RunningProgram& program, HWND dialog) {
        struct Search {
            DWORD process;
            HWND dialog;
            HWND found;
        } search{program.Id(), dialog, nullptr};
        app_tests::PumpUntil([&] {
            EnumWindows(
                [](HWND window, LPARAM parameter) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(parameter);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    if (owner == s->process && window != s->dialog && IsWindowVisible(window) &&
                        GetDlgItem(window, IDYES) && GetDlgItem(window, IDNO)) {
                        s->found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        });
        return search.found;
    }

    // The batch the program started before it ended: its cmd.exe, a child of the program. Null
    // when it has ended already.
    static HANDLE OpenBatchOf(DWORD programId) {
        platform::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return nullptr;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
            if (entry.th32ParentProcessID == programId && _wcsicmp(entry.szExeFile, L"cmd.exe") == 0) {
                return OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
            }
        }
        return nullptr;
    }

    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    platform::MutexHandle explorerLock_;
    bool lockHeld_ = false;
    std::filesystem::path folder_, program_, link_;
};

TEST_F(ProgramUninstallTest, NoAndCancelChangeNothingYesLeavesOnlyTheOtherFiles) {
    RunningProgram program;
    ASSERT_TRUE(program.Start(program_.wstring(), L""));
    const HWND dialog = program.WaitForMainDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(app_tests::WaitUntilSettled(dialog));
    // The entries, made through the program's own menu.
    ASSERT_TRUE(app_tests::SendToProgram(dialog, WM_COMMAND, app::kMenuSendTo, 0));
    ASSERT_TRUE(app_tests::SendToProgram(dialog, WM_COMMAND, app::kMenuExplorerContextMenu, 0));
    ASSERT_TRUE(std::filesystem::is_regular_file(link_));
    const std::wstring command = L"\"" + program_.wstring() + L"\" \"%1\"";
    ASSERT_EQ(RegisteredCommand(), command);

    for (const int answer : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(PostMessageW(dialog, WM_COMMAND, app::kMenuUninstall, 0));
        const HWND question = WaitForQuestion(program, dialog);
        ASSERT_NE(question, nullptr) << "no uninstall question";
        ASSERT_TRUE(PostMessageW(question, WM_COMMAND, static_cast<WPARAM>(answer), 0));
        ASSERT_TRUE(app_tests::PumpUntil([&] { return !IsWindow(question); }));
        ASSERT_TRUE(app_tests::WaitUntilSettled(dialog));
        EXPECT_TRUE(std::filesystem::is_regular_file(link_));
        EXPECT_EQ(RegisteredCommand(), command);
        EXPECT_EQ(WaitForSingleObject(program.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }

    const std::vector<std::filesystem::path> before = Files();
    ASSERT_TRUE(PostMessageW(dialog, WM_COMMAND, app::kMenuUninstall, 0));
    const HWND question = WaitForQuestion(program, dialog);
    ASSERT_NE(question, nullptr) << "no uninstall question";
    ASSERT_TRUE(PostMessageW(question, WM_COMMAND, IDYES, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(program.WaitForExit(&exitCode)) << "the program did not end";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(std::filesystem::exists(link_));
    EXPECT_TRUE(RegisteredCommand().empty());

    // The batch was started before the program ended: wait for its process to end if it still
    // runs, and for its last line, which deletes the batch file.
    if (const platform::UniqueHandle<platform::KernelHandleTraits> batch{OpenBatchOf(program.Id())}) {
        ASSERT_EQ(WaitForSingleObject(batch.get(), 120000), static_cast<DWORD>(WAIT_OBJECT_0))
            << "the batch did not end";
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path batchFile = std::filesystem::path(temp) / L"Kelvasto.exe_selfdestruct.bat";
    ASSERT_TRUE(app_tests::PumpUntil([&] { return !std::filesystem::exists(batchFile); }, 120))
        << "the batch did not reach its last line";
    std::vector<std::filesystem::path> expected = before;
    std::erase(expected, std::filesystem::path(L"Kelvasto.exe"));
    std::erase(expected, std::filesystem::path(L"Kelvasto.ini"));
    EXPECT_EQ(Files(), expected);
}

}  // namespace
