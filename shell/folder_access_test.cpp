#include "shell/folder_access.h"

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "shell/recording_machine.h"

namespace {

TEST(FolderAccess, PathIsOneSingleQuotedLiteral) {
    struct Case {
        std::u16string_view path;
        std::u16string_view literal;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\K\\Kelvasto.exe", u"'C:\\Program Files\\K\\Kelvasto.exe'"},
        {u"C:\\a$b\\c`d\\Kelvasto.exe", u"'C:\\a$b\\c`d\\Kelvasto.exe'"},
        {u"C:\\%USERPROFILE%\\Kelvasto.exe", u"'C:\\%USERPROFILE%\\Kelvasto.exe'"},
        {u"C:\\Bob's\\Kelvasto.exe", u"'C:\\Bob''s\\Kelvasto.exe'"},
        // PowerShell ends a literal at the typographic quotation marks as well.
        {u"C:\\Bob\u2019s \u2018x\u2019\\Kelvasto.exe",
         u"'C:\\Bob\u2019\u2019s \u2018\u2018x\u2019\u2019\\Kelvasto.exe'"},
        {u"", u"''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        EXPECT_EQ(shell::PowerShellLiteral(c.path), c.literal);
    }
}

TEST(FolderAccess, ElevatedStart) {
    shell::RecordingMachine machine;
    shell::AllowFolderAccess(machine, u"C:\\a  b\\$x`y'z%P%\\Kelvasto.exe", u"C:\\windows\\system32");
    ASSERT_EQ(machine.starts.size(), 1u);
    const shell::ShellStart& start = machine.starts[0];
    EXPECT_EQ(start.verb, u"runas");
    EXPECT_EQ(start.file, u"powershell.exe");
    EXPECT_EQ(start.parameters,
              u"-NoProfile -Command \"Add-MpPreference -ControlledFolderAccessAllowedApplications "
              u"'C:\\a  b\\$x`y''z%P%\\Kelvasto.exe'\"");
    EXPECT_EQ(start.directory, u"C:\\windows\\system32");
    EXPECT_EQ(start.showCommand, shell::kShowMinimised);
}

}  // namespace
