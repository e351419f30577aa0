#include "shell/win32/countdown_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/recording_machine.h"
#include "shell/win32/countdown_ids.h"
#include "shell/win32/shell_test_support.h"

namespace {

using shell_tests::ModalThread;
using shell_tests::WindowText;

// A timer that never fires by itself: the test gives the ticks.
constexpr UINT kNoTimer = USER_TIMER_MAXIMUM;

std::vector<std::string> RunCountdown(int action, UINT period, const std::function<void(HWND)>& drive) {
    shell::RecordingMachine machine;
    ModalThread modal([&] {
        shell::RunAfterExportAction(
            nullptr, action, machine, [&] { machine.calls.push_back("close"); }, period);
    });
    if (drive) {
        const HWND dialog = modal.WaitForDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) drive(dialog);
    }
    modal.Join();
    return machine.calls;
}

TEST(CountdownDialog, ShowsTenFirstAndTenTicksEndItWithTheAction) {
    shell_tests::EnglishTexts english;
    struct Case {
        int action;
        std::u16string_view title;
        std::u16string_view prefix;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, u"PC shutdown", u"PC Shut Down in", {"start shutdown.exe", "close"}},
        {2, u"PC Standby", u"PC Standby in", {"suspend"}},
        {3, u"PC Standby", u"PC Standby in", {"suspend", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::vector<std::string> calls = RunCountdown(c.action, kNoTimer, [&](HWND dialog) {
            const HWND text = GetDlgItem(dialog, IDC_COUNTDOWN_TEXT);
            EXPECT_EQ(WindowText(dialog), c.title);
            EXPECT_EQ(WindowText(text), std::u16string(c.prefix) + u" 10 sec.");
            EXPECT_EQ(WindowText(GetDlgItem(dialog, IDOK)), u"OK");
            EXPECT_EQ(WindowText(GetDlgItem(dialog, IDCANCEL)), u"Cancel");
            // Bold buttons, a bold line one and a half times the template's font.
            EXPECT_EQ(shell_tests::ControlFont(GetDlgItem(dialog, IDOK)).lfWeight, FW_BOLD);
            EXPECT_EQ(shell_tests::ControlFont(GetDlgItem(dialog, IDCANCEL)).lfWeight, FW_BOLD);
            const LOGFONTW lineFont = shell_tests::ControlFont(text);
            const LOGFONTW buttonFont = shell_tests::ControlFont(GetDlgItem(dialog, IDOK));
            EXPECT_EQ(lineFont.lfWeight, FW_BOLD);
            EXPECT_EQ(lineFont.lfHeight, buttonFont.lfHeight * 3 / 2);
            for (int tick = 1; tick <= 9; ++tick) {
                SendMessageW(dialog, WM_TIMER, shell::kCountdownTimer, 0);
                EXPECT_EQ(WindowText(text), std::u16string(c.prefix) + u" " +
                                                std::u16string(1, static_cast<char16_t>(u'0' + 10 - tick)) + u" sec.");
                EXPECT_TRUE(IsWindowVisible(dialog));
            }
            SendMessageW(dialog, WM_TIMER, shell::kCountdownTimer, 0);
        });
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(CountdownDialog, RunsOutOnItsOwnTimer) {
    shell_tests::EnglishTexts english;
    EXPECT_EQ(RunCountdown(2, 5, nullptr), std::vector<std::string>{"suspend"});
}

TEST(CountdownDialog, OkActsAtOnce) {
    shell_tests::EnglishTexts english;
    const std::vector<std::string> calls = RunCountdown(3, kNoTimer, [](HWND dialog) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"suspend", "close"}));
}

TEST(CountdownDialog, CancelEscAndTheCloseBoxDoNothing) {
    shell_tests::EnglishTexts english;
    struct Case {
        const char* name;
        std::function<void(HWND)> drive;
    };
    const Case cases[] = {
        {"Cancel",
         [](HWND dialog) {
             SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
         }},
        // The modal loop's dialog manager turns Esc at the focused button into Cancel.
        {"Esc",
         [](HWND dialog) {
             const HWND button = GetDlgItem(dialog, IDOK);
             PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 1);
             PostMessageW(button, WM_KEYUP, VK_ESCAPE, 0xC0000001);
         }},
        {"close box", [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int action : {1, 2, 3}) {
            SCOPED_TRACE(action);
            EXPECT_TRUE(RunCountdown(action, kNoTimer, c.drive).empty());
        }
    }
}

TEST(CountdownDialog, AnswersOneOrZero) {
    shell_tests::EnglishTexts english;
    const shell::CountdownTexts texts = shell::CountdownTextsFor(1);
    INT_PTR result = -2;
    {
        ModalThread modal([&] { result = shell::ShowCountdownDialog(nullptr, texts, 2, kNoTimer); });
        const HWND dialog = modal.WaitForDialog();
        ASSERT_NE(dialog, nullptr);
        SendMessageW(dialog, WM_TIMER, shell::kCountdownTimer, 0);
        SendMessageW(dialog, WM_TIMER, shell::kCountdownTimer, 0);
        modal.Join();
    }
    EXPECT_EQ(result, 1);
    {
        ModalThread modal([&] { result = shell::ShowCountdownDialog(nullptr, texts, 10, kNoTimer); });
        const HWND dialog = modal.WaitForDialog();
        ASSERT_NE(dialog, nullptr);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        modal.Join();
    }
    EXPECT_EQ(result, 0);
}

}  // namespace
