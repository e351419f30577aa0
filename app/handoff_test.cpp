/*
 * Checks the receiving side of the hand-off on two levels. The record tests call ReadHandOffText
 * directly with records whose claimed size, id or data vary. The frame tests create the real frame
 * window and main dialog, send WM_COPYDATA to the frame, and look at its answer, the stored
 * command line and the image list. Sending is synchronous, so the results can be checked as soon
 * as the call returns.
 */
#include "app/handoff.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/application.h"
#include "app/resource_ids.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/test_files.h"

namespace {

// The claimed size is kept apart from the data, so that a case can claim less than its buffer
// holds.
struct RecordCase {
    const char* what;
    ULONG_PTR dwData;
    std::vector<char16_t> data;  // the bytes of the record, exactly
    DWORD cbData;                // as the sender claims
    bool nullData;
    std::optional<std::u16string> expected;
};

// Without the terminator the buffer ends at the last character, so there is no zero to find.
std::vector<char16_t> Units(std::u16string_view text, bool terminated) {
    std::vector<char16_t> units(text.begin(), text.end());
    if (terminated) units.push_back(u'\0');
    return units;
}

DWORD Bytes(const std::vector<char16_t>& units) { return static_cast<DWORD>(units.size() * sizeof(char16_t)); }

std::vector<RecordCase> RecordCases() {
    // 16 characters and the zero make 17 units, or 34 bytes. Claiming 32 leaves the zero outside
    // the record, and claiming 33 cuts a unit in half.
    const std::vector<char16_t> terminated = Units(u"\"c:\\docs\\a.docx\"", true);
    const std::vector<char16_t> bare = Units(u"\"c:\\docs\\a.docx\"", false);
    // The length 5 is needed: without it the string would end at the inner zero and hold only
    // "ab".
    const std::vector<char16_t> inner = Units(std::u16string(u"ab\0cd", 5), true);
    return {
        {"terminated text", 10100, terminated, Bytes(terminated), false, u"\"c:\\docs\\a.docx\""},
        {"only the terminator", 10100, Units(u"", true), 2, false, u""},
        {"text up to the first zero", 10100, inner, Bytes(inner), false, u"ab"},
        {"no terminating zero", 10100, bare, Bytes(bare), false, std::nullopt},
        {"terminator beyond cbData", 10100, terminated, Bytes(terminated) - 2, false, std::nullopt},
        {"odd cbData", 10100, terminated, Bytes(terminated) - 1, false, std::nullopt},
        {"cbData 0", 10100, terminated, 0, false, std::nullopt},
        {"cbData 1", 10100, terminated, 1, false, std::nullopt},
        {"no data", 10100, {}, 8, true, std::nullopt},
        {"other dwData", 10101, terminated, Bytes(terminated), false, std::nullopt},
        {"dwData 0", 0, terminated, Bytes(terminated), false, std::nullopt},
    };
}

// The record points into the case's own vector, so the case must outlive it and is taken by
// reference.
COPYDATASTRUCT Record(RecordCase& c) {
    COPYDATASTRUCT record{};
    record.dwData = c.dwData;
    record.cbData = c.cbData;
    record.lpData = c.nullData ? nullptr : c.data.data();
    return record;
}

TEST(HandOffRecord, TextOnlyFromTerminatedRecordsOfItsId) {
    // The loop keeps the returned vector alive until its end, so references to the cases stay
    // valid.
    for (RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.what);
        const COPYDATASTRUCT record = Record(c);
        EXPECT_EQ(app::ReadHandOffText(&record), c.expected);
    }
    EXPECT_EQ(app::ReadHandOffText(nullptr), std::nullopt);
}

// A record read past cbData would see the bytes behind it: here a zero that is not the sender's.
TEST(HandOffRecord, ReadsNothingBeyondCbData) {
    std::vector<char16_t> buffer = Units(u"abcd", true);
    COPYDATASTRUCT record{};
    record.dwData = app::kHandOffId;
    // Four units are 8 bytes: the record covers "abcd", and the zero in the fifth unit lies just
    // outside it.
    record.cbData = 4 * sizeof(char16_t);
    record.lpData = buffer.data();
    EXPECT_EQ(app::ReadHandOffText(&record), std::nullopt);
}

// The frame window of the program, with the main dialog it creates, answering hand-off records.
class FrameWindowTest : public testing::Test {
protected:
    void SetUp() override {
        app_tests::PrepareProcess();
        application_ = std::make_unique<app::Application>(GetModuleHandleW(nullptr), flags_);
        ASSERT_TRUE(application_->CreateFrameWindow(L"KelvastoTestFrame", L"KelvastoTestFrame"));
        // The frame posts itself the command that creates the main dialog.
        ASSERT_TRUE(app_tests::PumpUntil([this] { return application_->Dialog() != nullptr; }));
        // The list belongs to the main dialog, so it can be looked up only once that dialog
        // exists.
        list_ = GetDlgItem(application_->DialogWindow(), IDC_IMAGE_LIST);
    }
    void TearDown() override { application_.reset(); }

    // Returns the frame's own answer to the record, as a sending process would receive it.
    LRESULT Send(COPYDATASTRUCT& record) {
        return SendMessageW(application_->Frame(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }

    testing_files::ScratchFolder folder_;
    exporter::RunFlags flags_;
    std::unique_ptr<app::Application> application_;
    HWND list_ = nullptr;
};

TEST_F(FrameWindowTest, FrameStaysHiddenAndCreatesTheDialog) {
    EXPECT_FALSE(IsWindowVisible(application_->Frame()));
    EXPECT_EQ(GetMenu(application_->Frame()), nullptr);
    EXPECT_TRUE(IsWindowVisible(application_->DialogWindow()));
    // The activation message itself (it brings the dialog to the front with a synthetic Alt key)
    // is exercised by the second-instance test, between processes as in use.
    EXPECT_NE(application_->ActivationMessage(), 0u);
}

TEST_F(FrameWindowTest, TakesTheDocumentsOfAValidRecord) {
    const std::u16string document = app_tests::WriteDocument(folder_, u"handed.docx", {{"word/media/p.png", "png"}});
    // Quoted, so that a path with blanks stays one argument.
    const std::u16string commandLine = u"\"" + document + u"\"";
    std::vector<char16_t> text = Units(commandLine, true);
    COPYDATASTRUCT record{};
    record.dwData = app::kHandOffId;
    record.cbData = Bytes(text);
    record.lpData = text.data();

    // This is the answer HandOffToRunningInstance takes as success.
    EXPECT_EQ(Send(record), app::kHandOffAnswer);
    EXPECT_EQ(application_->StoredCommandLine(), commandLine);
    ASSERT_EQ(app_tests::ListRowCount(list_), 1);
    // The row shows the document's path in lower case, followed by the image's name inside the
    // document; the stored command line keeps the case it was sent in.
    EXPECT_EQ(app_tests::ListItemText(list_, 0, 0), platform::LowerCase(document) + u"\t (word/media/p.png) ");
}

TEST_F(FrameWindowTest, IgnoresMalformedRecordsButAnswersThemAll) {
    // Each record names a real document, so that a record taken by mistake shows in the list.
    const std::u16string document = app_tests::WriteDocument(folder_, u"x.docx", {{"word/media/p.png", "png"}});
    const std::u16string line = u"\"" + document + u"\"";
    // Both buffers hold the same valid line, so a case fails only through its id, its size or its
    // missing data.
    std::vector<char16_t> terminated = Units(line, true);
    std::vector<char16_t> bare = Units(line, false);
    const struct {
        const char* what;
        ULONG_PTR dwData;
        std::vector<char16_t>* data;
        DWORD cbData;
    } cases[] = {
        {"no terminating zero", app::kHandOffId, &bare, Bytes(bare)},
        {"terminator beyond cbData", app::kHandOffId, &terminated, Bytes(terminated) - 2},
        {"odd cbData", app::kHandOffId, &terminated, Bytes(terminated) - 1},
        {"cbData 0", app::kHandOffId, &terminated, 0},
        {"no data", app::kHandOffId, nullptr, Bytes(terminated)},
        {"other dwData", 10101, &terminated, Bytes(terminated)},
    };
    // A marker: a record taken by mistake would overwrite it, even one with an empty text.
    application_->StoredCommandLine() = u"kept";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COPYDATASTRUCT record{};
        record.dwData = c.dwData;
        record.cbData = c.cbData;
        record.lpData = c.data ? c.data->data() : nullptr;
        // The same answer as for a valid record. It confirms that the frame received the message,
        // not that it used the text, so a sender cannot tell the two apart.
        EXPECT_EQ(Send(record), app::kHandOffAnswer);
        EXPECT_EQ(application_->StoredCommandLine(), u"kept");
        EXPECT_EQ(app_tests::ListRowCount(list_), 0);
    }
}

}  // namespace
