#include "shell/win32/explorer_integration.h"

#include <shlobj.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "shell/win32/shell_test_support.h"
#include "tests/test_files.h"

namespace {

using Microsoft::WRL::ComPtr;

const std::wstring kClasses = L"Software\\Classes\\";

// A value of the current user's registry, or nothing when the key or value is missing.
std::optional<std::wstring> ReadValue(const std::wstring& key, const wchar_t* name) {
    wchar_t data[2048] = {};
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    const platform::RegKey opened(handle);
    return true;
}

std::vector<std::wstring> Subkeys(const std::wstring& key) {
    std::vector<std::wstring> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
    const platform::RegKey opened(handle);
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        DWORD length = 256;
        if (RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name);
    }
    return names;
}

class ContextMenuTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lock_.Held());
        shell::ContextMenuEntry(shell::kContextMenuRemove, u"");
    }
    void TearDown() override { shell::ContextMenuEntry(shell::kContextMenuRemove, u""); }

    shell_tests::ExplorerEntriesLock lock_;
    testing_files::ScratchFolder folder_;
};

TEST_F(ContextMenuTest, RegisteringTwiceLeavesOneEntryPerClassWithTheSameValues) {
    const std::u16string program = u"C:\\Program Files\\K 2\\Kelvasto.exe";
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, program), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuRegister, program), 0);
        for (const wchar_t* className : {L"*", L"Folder"}) {
            SCOPED_TRACE(className);
            const std::wstring verb = kClasses + className + L"\\shell\\Kelvasto";
            EXPECT_EQ(ReadValue(verb + L"\\command", nullptr), L"\"C:\\Program Files\\K 2\\Kelvasto.exe\" \"%1\"");
            EXPECT_EQ(ReadValue(verb, L"Icon"), L"C:\\Program Files\\K 2\\Kelvasto.exe,0");
            EXPECT_EQ(Subkeys(verb), std::vector<std::wstring>{L"command"});
            const std::vector<std::wstring> verbs = Subkeys(kClasses + className + L"\\shell");
            EXPECT_EQ(std::count(verbs.begin(), verbs.end(), L"Kelvasto"), 1);
        }
        EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, program), 1);
    }
}

TEST_F(ContextMenuTest, AMovedProgramCountsAsNotRegisteredAndRegistersAgain) {
    const std::u16string before = u"C:\\Old\\Kelvasto.exe";
    const std::u16string after = u"D:\\New place\\Kelvasto.exe";
    shell::ContextMenuEntry(shell::kContextMenuRegister, before);
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, after), 0);
    // A copy under another name is another program too.
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, u"C:\\Old\\Kelvasto2.exe"), 0);
    shell::ContextMenuEntry(shell::kContextMenuRegister, after);
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, after), 1);
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, before), 0);
    for (const wchar_t* className : {L"*", L"Folder"}) {
        EXPECT_EQ(ReadValue(kClasses + className + L"\\shell\\Kelvasto\\command", nullptr),
                  L"\"D:\\New place\\Kelvasto.exe\" \"%1\"");
    }
}

TEST_F(ContextMenuTest, RemovalDeletesWhatOthersAddedBelowTheVerbAndNothingBeside) {
    shell::ContextMenuEntry(shell::kContextMenuRegister, u"C:\\K\\Kelvasto.exe");
    // Another tool's additions below the verb, two levels deep, and a neighbouring verb.
    for (const std::wstring& key :
         {kClasses + L"*\\shell\\Kelvasto\\command\\deeper\\deepest", kClasses + L"Folder\\shell\\Kelvasto\\DropTarget",
          kClasses + L"Folder\\shell\\KelvastoNeighbour\\command"}) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        const platform::RegKey created(handle);
    }
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuRemove, u""), 1);
    EXPECT_FALSE(KeyExists(kClasses + L"*\\shell\\Kelvasto"));
    EXPECT_FALSE(KeyExists(kClasses + L"Folder\\shell\\Kelvasto"));
    EXPECT_TRUE(KeyExists(kClasses + L"Folder\\shell\\KelvastoNeighbour\\command"));
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuQuery, u"C:\\K\\Kelvasto.exe"), 0);
    // Removing what is not there answers the same.
    EXPECT_EQ(shell::ContextMenuEntry(shell::kContextMenuRemove, u""), 1);
    RegDeleteTreeW(HKEY_CURRENT_USER, (kClasses + L"Folder\\shell\\KelvastoNeighbour").c_str());
}

TEST_F(ContextMenuTest, TheRegisteredCommandStartsTheProgramWithTheItemAsItsOneArgument) {
    // A stand-in for the program in a folder with blanks reports what it was started with.
    const std::filesystem::path programFolder = folder_.Path() / L"Program Files (x86)" / L"K  v\u00E9";
    std::filesystem::create_directories(programFolder);
    const std::filesystem::path program = programFolder / L"Kelvasto.exe";
    std::filesystem::copy_file(shell_tests::ProgramFolder() / L"shell_arguments_probe.exe", program);
    shell::ContextMenuEntry(shell::kContextMenuRegister, testing_files::ToProgramPath(program));

    const std::filesystem::path item = folder_.Path() / L"My Documents" / L"a b  c.docx";
    const std::optional<std::wstring> command = ReadValue(kClasses + L"*\\shell\\Kelvasto\\command", nullptr);
    ASSERT_TRUE(command);
    // Explorer puts the item's path in place of %1.
    std::wstring commandLine = *command;
    commandLine.replace(commandLine.find(L"%1"), 2, item.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    const platform::KernelHandle process(started.hProcess);
    const platform::KernelHandle thread(started.hThread);
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_tests::WaitForProcess(process.get(), &exitCode));
    EXPECT_EQ(exitCode, 0u);
    const testing_files::Bytes report = testing_files::ReadBytes(program.wstring() + L".args");
    const std::wstring arguments(reinterpret_cast<const wchar_t*>(report.data()), report.size() / sizeof(wchar_t));
    EXPECT_EQ(arguments, item.wstring() + L"\n");
}

class SendToTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lock_.Held()); }

    shell_tests::ExplorerEntriesLock lock_;
    testing_files::ScratchFolder folder_;
    std::u16string Folder() const { return testing_files::ToProgramPath(folder_.Path()); }
};

TEST_F(SendToTest, TheShortcutResolvesToTheProgram) {
    const std::filesystem::path program = folder_.Path() / L"P r" / L"Kelvasto.exe";
    std::filesystem::create_directories(program.parent_path());
    testing_files::WriteBytes(program, testing_files::ToBytes("MZ"));
    EXPECT_FALSE(shell::SendToExists(u"Kelvasto", Folder()));
    ASSERT_EQ(shell::CreateSendTo(u"Kelvasto", testing_files::ToProgramPath(program), Folder()), S_OK);
    EXPECT_TRUE(shell::SendToExists(u"Kelvasto", Folder()));

    ComPtr<IShellLinkW> link;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)), S_OK);
    ComPtr<IPersistFile> file;
    ASSERT_EQ(link.As(&file), S_OK);
    ASSERT_EQ(file->Load((folder_.Path() / L"Kelvasto.lnk").c_str(), STGM_READ), S_OK);
    wchar_t target[MAX_PATH] = {};
    ASSERT_EQ(link->GetPath(target, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::filesystem::path(target), program);
    wchar_t description[MAX_PATH] = {};
    ASSERT_EQ(link->GetDescription(description, MAX_PATH), S_OK);
    EXPECT_STREQ(description, L"Kelvasto");

    EXPECT_TRUE(shell::RemoveSendTo(u"Kelvasto", Folder()));
    EXPECT_FALSE(shell::SendToExists(u"Kelvasto", Folder()));
    EXPECT_FALSE(shell::RemoveSendTo(u"Kelvasto", Folder()));
}

TEST_F(SendToTest, AFolderOfThatNameIsNoShortcut) {
    std::filesystem::create_directories(folder_.Path() / L"Kelvasto.lnk");
    EXPECT_FALSE(shell::SendToExists(u"Kelvasto", Folder()));
}

TEST_F(SendToTest, TheUsersSendToFolderIsKnown) {
    const std::u16string folder = shell::SendToFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.find(u"SendTo"), std::u16string::npos);
}

}  // namespace
