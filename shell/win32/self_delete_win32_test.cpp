#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/wide.h"
#include "settings/settings_store.h"
#include "shell/recording_machine.h"
#include "shell/self_delete.h"
#include "shell/web_links.h"
#include "shell/win32/explorer_integration.h"
#include "shell/win32/shell_commands.h"
#include "shell/win32/shell_test_support.h"
#include "shell/win32/system_machine.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

class RecordingDesktop final : public platform::Desktop {
public:
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption) override {
        boxes.push_back(std::u16string(text) + u" | " + std::u16string(caption));
    }
    void OpenAddress(std::u16string_view address) override { opened.emplace_back(address); }
    std::vector<std::u16string> boxes;
    std::vector<std::u16string> opened;
};

// A file opened without delete sharing: nobody can delete it while this lives, as the system
// keeps a running program's file.
class FileInUse {
public:
    explicit FileInUse(const fs::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    bool Held() const { return static_cast<bool>(handle_); }
    void Release() { handle_.reset(); }

private:
    platform::FileHandle handle_;
};

// A private copy of a program with its settings file and look-alike files, in a folder whose path
// holds blanks, "%", "&" and characters no ANSI code page has together; a temporary folder of the
// same kind; and a Send-To folder. The context-menu entry and the shortcut are registered for the
// copy.
class UninstallTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lock_.Held());
        programFolder_ = root_.Path() / L"Pro gram 50% & R\u00E9sum\u00E9 \u6F22\u5B57 \u0627";
        tempFolder_ = root_.Path() / L"T e%PATH%mp & \u00E9\u6F22";
        sendTo_ = root_.Path() / L"SendTo";
        for (const fs::path& folder : {programFolder_, tempFolder_, sendTo_}) fs::create_directories(folder);
        program_ = programFolder_ / L"Kelvasto.exe";
        settings_ = programFolder_ / L"Kelvasto.ini";
        fs::copy_file(shell_tests::ProgramFolder() / L"shell_arguments_probe.exe", program_);
        testing_files::WriteBytes(settings_, testing_files::ToBytes("\xFF\xFE[\0P\0]\0"));
        for (const wchar_t* decoy : {L"Kelvasto.exe.bak", L"Kelvasto.ini~", L"Kelvasto2.exe", L"Kelvasto"}) {
            testing_files::WriteBytes(programFolder_ / decoy, testing_files::ToBytes("decoy"));
        }
        testing_files::WriteBytes(tempFolder_ / L"Kelvasto.exe_selfdestruct.bat.keep", testing_files::ToBytes("x"));

        commands_.SetMachine(machine_);
        commands_.SetDesktop(desktop_);
        commands_.SetProgramPath(Program());
        commands_.SetSettingsPath(testing_files::ToProgramPath(settings_));
        commands_.SetTempFolder(testing_files::ToProgramPath(tempFolder_) + u"\\");
        commands_.SetSendToFolder(testing_files::ToProgramPath(sendTo_));
        commands_.SetQuit([this] { ++quits_; });
        ASSERT_EQ(shell::CreateSendTo(u"Kelvasto", Program(), testing_files::ToProgramPath(sendTo_)), S_OK);
        shell::ContextMenuEntry(shell::kContextMenuRegister, Program());
        ASSERT_TRUE(commands_.SendToMarked());
        ASSERT_TRUE(commands_.ContextMenuMarked());
    }
    void TearDown() override { shell::ContextMenuEntry(shell::kContextMenuRemove, u""); }

    std::u16string Program() const { return testing_files::ToProgramPath(program_); }
    fs::path Batch() const { return tempFolder_ / L"Kelvasto.exe_selfdestruct.bat"; }
    void Answer(int button) {
        commands_.SetAsker([this, button](HWND, std::u16string_view text, std::u16string_view caption, UINT flags) {
            questions_.push_back(std::u16string(text) + u" | " + std::u16string(caption));
            EXPECT_EQ(flags, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION | MB_TOPMOST));
            return button;
        });
    }
    std::vector<fs::path> Files(const fs::path& folder) const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the batch start the uninstall asked for, as the program's machine does, and waits for
    // the batch process to end; `whileRunning` runs once it has started.
    void RunRecordedBatch(const std::function<void()>& whileRunning) {
        ASSERT_EQ(machine_.batches.size(), 1u);
        shell::ProcessHandle process;
        ASSERT_TRUE(shell::StartBatchProcess(machine_.batches[0], &process));
        ASSERT_TRUE(process);
        if (whileRunning) whileRunning();
        ASSERT_TRUE(shell_tests::WaitForProcess(process.get())) << "the batch did not end";
    }

    shell_tests::ExplorerEntriesLock lock_;
    shell_tests::EnglishTexts english_;
    testing_files::ScratchFolder root_;
    fs::path programFolder_, tempFolder_, sendTo_, program_, settings_;
    shell::RecordingMachine machine_;
    RecordingDesktop desktop_;
    shell::ShellCommands commands_;
    std::vector<std::u16string> questions_;
    int quits_ = 0;
};

TEST_F(UninstallTest, NoOrCancelChangesNothing) {
    for (const int button : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(button);
        Answer(button);
        commands_.Uninstall(nullptr);
        EXPECT_TRUE(commands_.SendToMarked());
        EXPECT_TRUE(commands_.ContextMenuMarked());
        EXPECT_TRUE(fs::exists(program_));
        EXPECT_TRUE(fs::exists(settings_));
        EXPECT_FALSE(fs::exists(Batch()));
    }
    EXPECT_EQ(questions_, (std::vector<std::u16string>{u"Are you sure? | Uninstall", u"Are you sure? | Uninstall"}));
    EXPECT_TRUE(machine_.batches.empty());
    EXPECT_TRUE(desktop_.opened.empty());
    EXPECT_EQ(quits_, 0);
}

TEST_F(UninstallTest, YesRemovesTheEntriesAndTheBatchDeletesTheCopyTheSettingsAndItselfOnly) {
    const std::vector<fs::path> before = Files(programFolder_);
    Answer(IDYES);
    // The program is still ending while the batch starts: its file cannot be deleted yet.
    FileInUse running(program_);
    ASSERT_TRUE(running.Held());
    commands_.Uninstall(nullptr);
    EXPECT_FALSE(commands_.SendToMarked());
    EXPECT_FALSE(commands_.ContextMenuMarked());
    EXPECT_EQ(desktop_.opened, std::vector<std::u16string>{shell::WebAddress(shell::WebLink::kUninstall)});
    EXPECT_TRUE(desktop_.boxes.empty());
    EXPECT_EQ(quits_, 1);
    ASSERT_TRUE(fs::exists(Batch()));

    RunRecordedBatch([&] { running.Release(); });
    std::vector<fs::path> expected = before;
    std::erase(expected, fs::path(L"Kelvasto.exe"));
    std::erase(expected, fs::path(L"Kelvasto.ini"));
    EXPECT_EQ(Files(programFolder_), expected);
    EXPECT_EQ(Files(tempFolder_), std::vector<fs::path>{L"Kelvasto.exe_selfdestruct.bat.keep"});
}

TEST_F(UninstallTest, GivesUpOnAProgramFileItCannotDelete) {
    Answer(IDYES);
    commands_.SetSelfDeleteGiveUpSeconds(2);
    FileInUse stuck(program_);
    ASSERT_TRUE(stuck.Held());
    commands_.Uninstall(nullptr);
    // The batch has ended (it was waited for): it gave up on the program file, still deleted the
    // settings file and itself.
    RunRecordedBatch(nullptr);
    EXPECT_TRUE(fs::exists(program_));
    EXPECT_FALSE(fs::exists(settings_));
    EXPECT_EQ(Files(tempFolder_), std::vector<fs::path>{L"Kelvasto.exe_selfdestruct.bat.keep"});
}

TEST_F(UninstallTest, APathTheBatchCannotTakeIsRefusedWithABox) {
    const fs::path odd = programFolder_ / L"Wow!";
    fs::create_directories(odd);
    fs::copy_file(program_, odd / L"Kelvasto.exe");
    commands_.SetProgramPath(testing_files::ToProgramPath(odd / L"Kelvasto.exe"));
    Answer(IDYES);
    commands_.Uninstall(nullptr);
    EXPECT_TRUE(machine_.batches.empty());
    EXPECT_EQ(desktop_.boxes,
              std::vector<std::u16string>{testing_files::ToProgramPath(odd / L"Kelvasto.exe") + u" | Write Error"});
    EXPECT_TRUE(fs::exists(odd / L"Kelvasto.exe"));
    EXPECT_FALSE(fs::exists(tempFolder_ / L"Kelvasto.exe_selfdestruct.bat"));
    EXPECT_EQ(quits_, 1);
}

}  // namespace
