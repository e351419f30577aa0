#include "shell/after_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/language_pack.h"
#include "shell/recording_machine.h"

namespace {

class AfterExportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(i18n::LoadLanguagePack());
        before_ = i18n::CurrentLanguage();
        i18n::SetCurrentLanguage(1);  // English
    }
    void TearDown() override { i18n::SetCurrentLanguage(before_); }

private:
    int before_ = 0;
};

TEST_F(AfterExportTest, TextsByAction) {
    struct Case {
        int action;
        std::u16string_view title;
        std::u16string_view prefix;
    };
    const Case cases[] = {
        {1, u"PC shutdown", u"PC Shut Down in"}, {2, u"PC Standby", u"PC Standby in"},
        {3, u"PC Standby", u"PC Standby in"},    {0, u"PC shutdown", u"PC Shut Down in"},
        {7, u"PC shutdown", u"PC Shut Down in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const shell::CountdownTexts texts = shell::CountdownTextsFor(c.action);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.prefix, c.prefix);
        EXPECT_EQ(texts.suffix, u"sec.");
        EXPECT_EQ(texts.ok, u"OK");
        EXPECT_EQ(texts.cancel, u"Cancel");
    }
}

TEST(Countdown, ShowsTenFirstAndEndsOnTheTenthTick) {
    shell::Countdown countdown(shell::kCountdownSeconds);
    EXPECT_EQ(shell::CountdownLine(u"PC Standby in", countdown.SecondsLeft(), u"sec."), u"PC Standby in 10 sec.");
    std::vector<int> shown;
    int ticks = 0;
    bool ended = false;
    while (!ended && ticks < 20) {
        ended = countdown.Tick();
        ++ticks;
        shown.push_back(countdown.SecondsLeft());
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(shown.front(), 9);
    EXPECT_EQ(shown.back(), 0);
    // A late tick (already queued when the dialog ended) changes nothing.
    EXPECT_FALSE(countdown.Tick());
    EXPECT_EQ(countdown.SecondsLeft(), 0);
}

TEST(AfterExportAction, StepsByAction) {
    struct Case {
        int action;
        int systemMajor;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, 10, {"start shutdown.exe", "close"}},
        {1, 4, {"start shutdown.exe", "shutdown request", "close"}},
        {2, 10, {"suspend"}},
        {3, 10, {"suspend", "close"}},
        {9, 10, {"start shutdown.exe", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        shell::RecordingMachine machine;
        shell::PerformAfterExportAction(c.action, machine, c.systemMajor, [&] { machine.calls.push_back("close"); });
        EXPECT_EQ(machine.calls, c.calls);
    }
}

TEST(AfterExportAction, ShutdownRunsTheShutdownProgramAtOnce) {
    shell::RecordingMachine machine;
    shell::ShutdownComputer(machine, 10);
    ASSERT_EQ(machine.starts.size(), 1u);
    EXPECT_EQ(machine.starts[0].verb, u"open");
    EXPECT_EQ(machine.starts[0].file, u"shutdown.exe");
    EXPECT_EQ(machine.starts[0].parameters, u"-s -t 0");
    EXPECT_EQ(machine.starts[0].showCommand, shell::kShowNormal);
}

TEST(AfterExportAction, StandbyAsksTheSystemAndStartsNoProgram) {
    // rundll32 would hand SetSuspendState its own arguments and could hibernate instead.
    shell::RecordingMachine machine;
    shell::StandbyComputer(machine);
    EXPECT_TRUE(machine.starts.empty());
    EXPECT_EQ(machine.calls, std::vector<std::string>{"suspend"});
}

}  // namespace
