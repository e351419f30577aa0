#include "shell/self_delete.h"

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "shell/recording_machine.h"
#include "tests/test_files.h"

namespace {

TEST(SelfDelete, BatchPath) {
    struct Case {
        std::u16string_view temp;
        std::u16string_view program;
        std::u16string_view batch;
    };
    const Case cases[] = {
        {u"C:\\T\\", u"C:\\P\\Kelvasto.exe", u"C:\\T\\Kelvasto.exe_selfdestruct.bat"},
        {u"C:\\T", u"C:/P/K x.exe", u"C:\\T\\K x.exe_selfdestruct.bat"},
        {u"C:\\T\\", u"K.exe", u"C:\\T\\K.exe_selfdestruct.bat"},
        {u"C:\\T%x%\\", u"C:\\P%\\K%PATH%.exe", u"C:\\T%x%\\K_PATH_.exe_selfdestruct.bat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.program));
        EXPECT_EQ(shell::SelfDeleteBatchPath(c.temp, c.program), c.batch);
    }
}

TEST(SelfDelete, BatchTextHoldsNoPathAndGivesUp) {
    const std::string text = shell::SelfDeleteBatchText(30);
    // Pure ASCII, whatever code page cmd reads it in; no percent expansion at all.
    for (const char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    EXPECT_EQ(text.find('%'), std::string::npos);
    EXPECT_NE(text.find("EnableDelayedExpansion"), std::string::npos);
    EXPECT_NE(text.find("if !tries! geq 30 goto Deleted\r\n"), std::string::npos);
    EXPECT_NE(text.find("ping -n 2 127.0.0.1 >nul\r\n"), std::string::npos);
    EXPECT_NE(shell::SelfDeleteBatchText(2).find("geq 2 goto"), std::string::npos);
    EXPECT_NE(shell::SelfDeleteBatchText(0).find("geq 1 goto"), std::string::npos);
    // Program first, then the settings file, the batch itself last.
    const std::size_t program = text.find("del \"!KELVASTO_UNINSTALL_PROGRAM!\"");
    const std::size_t settings = text.find("del \"!KELVASTO_UNINSTALL_INI!\"");
    const std::size_t self = text.find("del \"!KELVASTO_UNINSTALL_BATCH!\"");
    ASSERT_NE(program, std::string::npos);
    ASSERT_NE(settings, std::string::npos);
    ASSERT_NE(self, std::string::npos);
    EXPECT_LT(program, settings);
    EXPECT_LT(settings, self);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(SelfDelete, PathsTheBatchCanTake) {
    struct Case {
        std::u16string path;
        bool fits;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\K\\Kelvasto.exe", true},
        {u"C:\\50% & more\\%PATH%\\K.exe", true},
        {u"C:\\\u00E9\u6F22\u0627\\K.exe", true},
        {u"C:\\(x)^y;z,=\\K.exe", true},
        {u"C:\\\U0001F600\\K.exe", true},
        {u"", false},
        {u"C:\\wow!\\K.exe", false},
        {u"C:\\a\"b\\K.exe", false},
        {u"C:\\a*\\K.exe", false},
        {u"C:\\a?\\K.exe", false},
        {u"C:\\a\r\nb\\K.exe", false},
        {std::u16string(u"C:\\a") + char16_t(0xD800) + u"\\K.exe", false},
        {std::u16string(u"C:\\a") + char16_t(0xDC00) + u"\\K.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        EXPECT_EQ(shell::PathFitsBatch(c.path), c.fits);
    }
}

TEST(SelfDelete, WritesTheBatchAndStartsItWithThePathsInItsEnvironment) {
    testing_files::ScratchFolder folder;
    const std::u16string temp = testing_files::ToProgramPath(folder.Path()) + u"\\";
    const std::u16string program = u"C:\\50% & \u00E9\u6F22\\Kelvasto.exe";
    const std::u16string ini = u"C:\\50% & \u00E9\u6F22\\Kelvasto.ini";
    shell::RecordingMachine machine;
    ASSERT_EQ(shell::WriteSelfDeleteBatch(machine, program, ini, temp, 5), shell::SelfDeleteResult::kStarted);

    const std::u16string batch = temp + u"Kelvasto.exe_selfdestruct.bat";
    const testing_files::Bytes written = testing_files::ReadBytes(folder.Path() / "Kelvasto.exe_selfdestruct.bat");
    EXPECT_EQ(std::string(written.begin(), written.end()), shell::SelfDeleteBatchText(5));
    EXPECT_TRUE(machine.starts.empty());
    ASSERT_EQ(machine.batches.size(), 1u);
    const shell::BatchStart& start = machine.batches[0];
    EXPECT_EQ(start.folder, temp);
    EXPECT_EQ(start.fileName, u"Kelvasto.exe_selfdestruct.bat");
    const std::vector<std::pair<std::u16string, std::u16string>> environment = {
        {u"KELVASTO_UNINSTALL_PROGRAM", program},
        {u"KELVASTO_UNINSTALL_INI", ini},
        {u"KELVASTO_UNINSTALL_BATCH", batch},
    };
    EXPECT_EQ(start.environment, environment);
}

TEST(SelfDelete, RefusesAPathItCannotHandOverExactly) {
    testing_files::ScratchFolder folder;
    const std::u16string temp = testing_files::ToProgramPath(folder.Path()) + u"\\";
    shell::RecordingMachine machine;
    EXPECT_EQ(shell::WriteSelfDeleteBatch(machine, u"C:\\wow!\\Kelvasto.exe", u"C:\\K.ini", temp),
              shell::SelfDeleteResult::kRefused);
    EXPECT_EQ(shell::WriteSelfDeleteBatch(machine, u"C:\\K\\Kelvasto.exe", u"C:\\wow!\\K.ini", temp),
              shell::SelfDeleteResult::kRefused);
    EXPECT_TRUE(machine.batches.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(SelfDelete, NothingStartsWhenTheBatchCannotBeWritten) {
    testing_files::ScratchFolder folder;
    const std::u16string temp = testing_files::ToProgramPath(folder.Path() / "missing") + u"\\";
    shell::RecordingMachine machine;
    EXPECT_EQ(shell::WriteSelfDeleteBatch(machine, u"C:\\K\\Kelvasto.exe", u"C:\\K\\K.ini", temp),
              shell::SelfDeleteResult::kNotWritten);
    EXPECT_TRUE(machine.batches.empty());
}

}  // namespace
