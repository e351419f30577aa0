#include "shell/win32/shell_commands.h"

#include <gtest/gtest.h>

#include "settings/settings_catalogue.h"
#include "settings/settings_store.h"
#include "shell/recording_machine.h"
#include "shell/win32/explorer_integration.h"
#include "shell/win32/shell_test_support.h"

namespace {

std::optional<std::wstring> CommandOf(const wchar_t* className) {
    wchar_t data[1024] = {};
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    const std::wstring key = std::wstring(L"Software\\Classes\\") + className + L"\\shell\\Kelvasto\\command";
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

class RefreshTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lock_.Held());
        commands_.SetMachine(machine_);
        commands_.SetProgramPath(u"C:\\Refresh Test\\Kelvasto.exe");
        shell::ContextMenuEntry(shell::kContextMenuRemove, u"");
    }
    void TearDown() override { shell::ContextMenuEntry(shell::kContextMenuRemove, u""); }
    static int Stored() { return settings::ReadProgramInt(settings::kContextMenuRefreshKey, -1); }
    static void Store(int value) { ASSERT_TRUE(settings::WriteProgramInt(settings::kContextMenuRefreshKey, value)); }

    shell_tests::ExplorerEntriesLock lock_;
    shell::RecordingMachine machine_;
    shell::ShellCommands commands_;
};

TEST_F(RefreshTest, AnEntryOfThisProgramIsWrittenAnewOnce) {
    shell::ContextMenuEntry(shell::kContextMenuRegister, commands_.ProgramPath());
    // An older version left the folder class without the entry.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Folder\\shell\\Kelvasto");
    Store(0);
    commands_.RefreshContextMenuOnce();
    EXPECT_EQ(CommandOf(L"Folder"), L"\"C:\\Refresh Test\\Kelvasto.exe\" \"%1\"");
    EXPECT_EQ(Stored(), settings::kContextMenuRefreshDone);
    // Once done, never again.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Folder\\shell\\Kelvasto");
    commands_.RefreshContextMenuOnce();
    EXPECT_FALSE(CommandOf(L"Folder"));
}

TEST_F(RefreshTest, NoEntryOrAnotherProgramsEntryIsLeftAlone) {
    Store(0);
    commands_.RefreshContextMenuOnce();
    EXPECT_FALSE(CommandOf(L"*"));
    EXPECT_EQ(Stored(), settings::kContextMenuRefreshDone);
    shell::ContextMenuEntry(shell::kContextMenuRegister, u"C:\\Other\\Kelvasto.exe");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Folder\\shell\\Kelvasto");
    Store(1);
    commands_.RefreshContextMenuOnce();
    EXPECT_EQ(CommandOf(L"*"), L"\"C:\\Other\\Kelvasto.exe\" \"%1\"");
    EXPECT_FALSE(CommandOf(L"Folder"));
}

TEST_F(RefreshTest, MarksAndToggleFollowTheRegistry) {
    EXPECT_FALSE(commands_.ContextMenuMarked());
    commands_.ToggleContextMenu();
    EXPECT_TRUE(commands_.ContextMenuMarked());
    EXPECT_EQ(CommandOf(L"Folder"), L"\"C:\\Refresh Test\\Kelvasto.exe\" \"%1\"");
    commands_.ToggleContextMenu();
    EXPECT_FALSE(commands_.ContextMenuMarked());
    EXPECT_FALSE(CommandOf(L"Folder"));
    // Another copy's entry: the toggle registers this one over it.
    shell::ContextMenuEntry(shell::kContextMenuRegister, u"C:\\Other\\Kelvasto.exe");
    commands_.ToggleContextMenu();
    EXPECT_TRUE(commands_.ContextMenuMarked());
    EXPECT_TRUE(machine_.calls.empty());
}

}  // namespace
