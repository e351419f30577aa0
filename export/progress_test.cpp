/*
 * Checks the progress texts and the duration format with exact expected strings, without waiting
 * in real time. The fixture gives ShowProgress a clock that reads a plain number, and a
 * RecordingView that turns every display call into a line of text. Each test moves that number
 * through ShowAt and compares the recorded lines. The duration tests call FormatDuration directly,
 * so they select the language themselves instead of relying on the fixture.
 */
#include "export/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "catalogue/format_size.h"
#include "export/recording_view.h"
#include "i18n/language_pack.h"
#include "tests/test_files.h"

namespace {

using export_tests::RecordingView;
using exporter::ExportClock;
using exporter::ProgressUpdate;
using exporter::ShowProgress;

using testing_files::Narrow;

// A null text becomes an empty string, just as ShowProgress treats it when it builds the window
// title, so both sides of a title comparison agree.
std::string ProductName() {
    const char16_t* product = i18n::GetProductText(26);
    return product ? Narrow(product) : std::string();
}

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(i18n::LoadLanguagePack());
        i18n::SetLoadedFileActive(false);
        // The expected strings contain words such as "sec." and "Remaining", so the language has
        // to be fixed before any text is built.
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        // The lambda reads the fixture's member at each call, so assigning `now` is enough to move
        // the clock. It must be in place before Start(), which takes both start and lastUpdate
        // from it: here 5000.
        clock.now = [this] { return now; };
        now = 5000;
        clock.Start();
    }

    // Shows the counters at `elapsedMs` after the start and gives the four displays, or nothing.
    bool ShowAt(std::int64_t elapsedMs, std::uint64_t bytesDone, std::uint64_t bytesTotal, std::int32_t itemsDone,
                std::int32_t itemsTotal, ProgressUpdate update = ProgressUpdate::kThrottled) {
        // Elapsed time counts from the 5000 set in SetUp, not from the previous call; the two
        // numbers must stay equal.
        now = 5000 + elapsedMs;
        // Cleared first, so afterwards the list holds this update's calls alone and stays empty
        // when the throttle drops it.
        view.calls.clear();
        return ShowProgress(view, clock, bytesDone, bytesTotal, itemsDone, itemsTotal, update);
    }

    std::int64_t now = 0;
    ExportClock clock;
    RecordingView view;
};

// Seconds are cut, not rounded: 59.9 gives 59. For 3725, 3725 / 60 gives 62 minutes and the
// remainder is 5. The cap 2147483647 is 35791394 x 60 + 7.
TEST(FormatDuration, Table) {
    ASSERT_TRUE(i18n::LoadLanguagePack());
    i18n::SetLoadedFileActive(false);
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.4, "< 1 sec."},
        {59.9, "59 sec."},
        {75, "1 min., 15 sec."},
        {3725, "62 min., 5 sec."},
        {0, "< 1 sec."},
        {1, "1 sec."},
        {60, "1 min., 0 sec."},
        {-3, "< 1 sec."},
        {std::numeric_limits<double>::quiet_NaN(), "< 1 sec."},
        // Capped at 2^31 - 1 seconds, so that the minutes stay an int.
        {std::numeric_limits<double>::infinity(), "35791394 min., 7 sec."},
        {1e300, "35791394 min., 7 sec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Narrow(exporter::FormatDuration(c.seconds)), c.text);
    }
}

TEST(FormatDuration, UsesTheCurrentLanguage) {
    ASSERT_TRUE(i18n::LoadLanguagePack());
    i18n::SetLoadedFileActive(false);
    // The index is looked up by name; -1 remains when no name fits, and the check below then stops
    // the test before it is used as an index.
    int german = -1;
    for (int i = 0; i < i18n::LanguageCount(); ++i) {
        const char16_t* name = i18n::LanguageName(i);
        if (name && std::u16string_view(name).starts_with(u"Deutsch")) german = i;
    }
    ASSERT_GE(german, 0);
    ASSERT_EQ(std::u16string(i18n::LanguageText(german, 43)), u"Sek.");
    i18n::SetCurrentLanguage(german);
    EXPECT_EQ(exporter::FormatDuration(75), u"1 Min., 15 Sek.");
    // Reached even when the comparison above fails, because EXPECT does not leave the test.
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
}

TEST_F(ProgressTest, ThrottlesToOneUpdatePerHundredMilliseconds) {
    // Calls 50 ms apart: only those more than 100 ms after the last shown update change anything.
    EXPECT_FALSE(ShowAt(50, 1, 10, 1, 10));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(ShowAt(100, 2, 10, 2, 10));  // exactly 100 ms is not more than 100 ms
    EXPECT_TRUE(view.calls.empty());
    // Dropped calls leave lastUpdate alone, so this one is still measured from 5000: 5150 is above
    // 5100. The next limit is 5250, which drops 5200 and lets 5251 through.
    EXPECT_TRUE(ShowAt(150, 3, 10, 3, 10));
    EXPECT_EQ(view.calls.size(), 4u);
    EXPECT_EQ(clock.lastUpdate, 5150);
    EXPECT_FALSE(ShowAt(200, 4, 10, 4, 10));
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(ShowAt(251, 5, 10, 5, 10));
    EXPECT_EQ(view.calls.size(), 4u);
    // The final figures of a run are shown whatever the throttle says.
    EXPECT_TRUE(ShowAt(260, 10, 10, 10, 10, ProgressUpdate::kAlways));
    EXPECT_EQ(view.calls.size(), 4u);
}

TEST_F(ProgressTest, EstimatesRemainingTimeFromTheBytes) {
    // 1.2 MB of 2.7 MB after 30 s: 30 / 0.444 x 0.556 = 37.5 s to go.
    const std::uint64_t total = 2831155;  // 2.70 MB
    const std::uint64_t done = 1258291;   // 1.20 MB
    // The items (3/7, about 42.9 %) differ from the bytes on purpose, so 44.4 % shows that the
    // bytes decide. The 37.5 s are cut to 37 and the bar position 4444.4 to 4444.
    ASSERT_TRUE(ShowAt(30000, done, total, 3, 7));
    const std::string line1 =
        "44.4 % " + Narrow(catalogue::FormatSize(done)) + " of " + Narrow(catalogue::FormatSize(total)) + " (3/7)";
    const std::vector<std::string> expected = {
        "SetWorkerStatusText(Remaining: 37 sec. || Elapsed: 30 sec.\n" + line1 + ")",
        "SetStatusBarText(" + line1 + ")",
        "SetWindowTitle([44.4 %] " + ProductName() + ")",
        "SetProgressPosition(4444)",
    };
    // Comparing the whole list also pins the order of the four calls.
    EXPECT_EQ(view.calls, expected);
    EXPECT_FALSE(ProductName().empty());
}

TEST_F(ProgressTest, ShowsMinutesOfElapsedTime) {
    // 800 of 1000 bytes is 0.8, so 90 / 0.8 x 0.2 = 22.5 s remain, shown as 22.
    ASSERT_TRUE(ShowAt(90000, 800, 1000, 8, 10));
    ASSERT_FALSE(view.calls.empty());
    EXPECT_NE(view.calls[0].find("|| Elapsed: 1 min., 30 sec.\n"), std::string::npos) << view.calls[0];
    EXPECT_NE(view.calls[0].find("Remaining: 22 sec. ||"), std::string::npos) << view.calls[0];
}

TEST_F(ProgressTest, EndShowsFullBar) {
    ASSERT_TRUE(ShowAt(12000, 5000, 5000, 4, 4));
    const std::string line1 =
        "100.0 % " + Narrow(catalogue::FormatSize(5000)) + " of " + Narrow(catalogue::FormatSize(5000)) + " (4/4)";
    const std::vector<std::string> expected = {
        "SetWorkerStatusText(Remaining: < 1 sec. || Elapsed: 12 sec.\n" + line1 + ")",
        "SetStatusBarText(" + line1 + ")",
        "SetWindowTitle([100.0 %] " + ProductName() + ")",
        "SetProgressPosition(10000)",
    };
    EXPECT_EQ(view.calls, expected);
}

TEST_F(ProgressTest, NothingComesFromADivisionByZero) {
    const struct {
        const char* name;
        std::uint64_t bytesDone, bytesTotal;
        std::int32_t itemsDone, itemsTotal;
        const char* percent;
        const char* bar;
    } cases[] = {
        // No bytes to do: the items decide.
        {"nothing to do", 0, 0, 0, 0, "100.0 %", "10000"},
        {"empty entries all done", 0, 0, 2, 2, "100.0 %", "10000"},
        {"empty entries under way", 0, 0, 1, 3, "0.0 %", "0"},
        // Nothing done yet: the remaining time would divide by 0.
        {"no bytes done", 0, 800, 0, 2, "0.0 %", "0"},
        // Sizes grown during the run: never beyond the full bar.
        {"more done than to do", 900, 800, 2, 2, "100.0 %", "10000"},
    };
    std::int64_t at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one clock, so each must lie more than 100 ms after the one before or it
        // would be throttled. The large step also keeps elapsed time above zero, so a division by
        // a zero fraction could not hide behind 0 / 0.
        at += 20000;
        ASSERT_TRUE(ShowAt(at, c.bytesDone, c.bytesTotal, c.itemsDone, c.itemsTotal));
        ASSERT_EQ(view.calls.size(), 4u);
        // An infinite estimate would appear as the capped "35791394 min., 7 sec.", which the
        // search for "inf" below cannot find; this prefix catches it.
        EXPECT_TRUE(view.calls[0].starts_with("SetWorkerStatusText(Remaining: < 1 sec. || Elapsed: ")) << view.calls[0];
        EXPECT_TRUE(view.calls[1].starts_with(std::string("SetStatusBarText(") + c.percent + " ")) << view.calls[1];
        EXPECT_EQ(view.calls[2], std::string("SetWindowTitle([") + c.percent + "] " + ProductName() + ")");
        EXPECT_EQ(view.calls[3], std::string("SetProgressPosition(") + c.bar + ")");
        for (const std::string& call : view.calls) {
            EXPECT_EQ(call.find("nan"), std::string::npos) << call;
            EXPECT_EQ(call.find("inf"), std::string::npos) << call;
        }
    }
}

TEST_F(ProgressTest, ClockRunningBackwardsReadsAsNoTimeElapsed) {
    // The first update at the start moment itself is throttled; with kAlways it shows 0 s.
    ASSERT_TRUE(ShowAt(-500, 10, 100, 1, 10, ProgressUpdate::kAlways));
    EXPECT_TRUE(view.calls[0].starts_with("SetWorkerStatusText(Remaining: < 1 sec. || Elapsed: < 1 sec.\n"))
        << view.calls[0];
}

}  // namespace
