#include "shell/win32/folder_access_win32.h"

#include <shellapi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "shell/folder_access.h"
#include "shell/recording_machine.h"
#include "shell/win32/shell_test_support.h"

namespace {

// Values of the allow list in the prefix's registry, named with paths of this test alone.
class AllowList {
public:
    AllowList() {
        HKEY created = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, shell::kAllowListKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                        nullptr);
        key_.reset(created);
    }
    ~AllowList() {
        for (const std::wstring& name : names_) RegDeleteValueW(key_.get(), name.c_str());
    }
    bool Ready() const { return static_cast<bool>(key_); }
    void Put(const std::wstring& name, DWORD data) {
        names_.push_back(name);
        RegSetValueExW(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    }

private:
    platform::RegKey key_;
    std::vector<std::wstring> names_;
};

TEST(FolderAccess, OnlyAValueWithDataZeroCountsAsAllowed) {
    AllowList list;
    ASSERT_TRUE(list.Ready());
    const std::wstring base = L"C:\\kelvasto tests " + std::to_wstring(GetCurrentProcessId());
    list.Put(base + L"\\zero\\Kelvasto.exe", 0);
    list.Put(base + L"\\one\\Kelvasto.exe", 1);
    EXPECT_EQ(shell::IsFolderAccessAllowed(platform::FromWide(base + L"\\zero\\Kelvasto.exe")), 1);
    EXPECT_EQ(shell::IsFolderAccessAllowed(platform::FromWide(base + L"\\one\\Kelvasto.exe")), 0);
    EXPECT_EQ(shell::IsFolderAccessAllowed(platform::FromWide(base + L"\\none\\Kelvasto.exe")), 0);
}

TEST(FolderAccess, TheElevatedStartGivesPowerShellThePathExactly) {
    // The command line the shell builds from the parameters, taken apart as powershell.exe does.
    const std::u16string paths[] = {
        u"C:\\Program Files\\K  2\\Kelvasto.exe",
        u"C:\\a$env:TEMP\\Kelvasto.exe",
        u"C:\\b`n\\Kelvasto.exe",
        u"C:\\Bob's\\Kelvasto.exe",
        u"C:\\%USERPROFILE%\\Kelvasto.exe",
    };
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(platform::ToWide(path).size());
        shell::RecordingMachine machine;
        shell::AllowFolderAccess(machine, path, u"C:\\windows\\system32");
        ASSERT_EQ(machine.starts.size(), 1u);
        const std::wstring commandLine = L"powershell.exe " + platform::ToWide(machine.starts[0].parameters);
        int count = 0;
        wchar_t** arguments = CommandLineToArgvW(commandLine.c_str(), &count);
        ASSERT_NE(arguments, nullptr);
        const platform::LocalMemory block(arguments);
        const std::vector<std::wstring> argv(arguments, arguments + count);
        ASSERT_EQ(argv.size(), 4u);
        EXPECT_EQ(argv[1], L"-NoProfile");
        EXPECT_EQ(argv[2], L"-Command");
        EXPECT_EQ(argv[3], platform::ToWide(shell::AllowFolderAccessCommand(path)));
        EXPECT_EQ(machine.starts[0].verb, u"runas");
        EXPECT_EQ(machine.starts[0].directory, u"C:\\windows\\system32");
    }
}

}  // namespace
