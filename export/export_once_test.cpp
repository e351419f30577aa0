// "Export each picture once": groups of equal pictures written once, under their first row's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "catalogue/test_documents.h"
#include "export/export_worker.h"
#include "export/recording_view.h"
#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using catalogue_tests::ZipBytes;
using catalogue_tests::ZipEntry;

// The names go into a set because directory iteration has no fixed order. A folder that does not
// exist makes the iterator throw, so an export that created no folder fails the test here.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

std::string ReadText(const fs::path& path) {
    const testing_files::Bytes bytes = testing_files::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs scan, list refresh and export for real on zip documents in a scratch folder; only the view
// is a recorder, so a test checks the files written, the counters and the recorded calls.
class ExportOnceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(i18n::LoadLanguagePack());
        // The tests compare message texts word for word, so the language must be fixed.
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
        filters::SetFilterPatterns({}, {});
        // Replaces the worker's real sleep, which would hold each export for 100 ms at its end.
        context_.SetSleep([](int) {});
    }
    void Scan(std::u16string_view name, const std::vector<ZipEntry>& entries) {
        const std::u16string path = scratch_.Write(name, ZipBytes(entries));
        const std::lock_guard lock(catalogue::IntakeLock());
        scanner_.ScanDocument(path);
    }
    void ExportOnce() {
        // The worker takes its row count from the tables when it starts, so scanned items need
        // their rows before that.
        tables_.RefreshList(false);
        flags_.ExportDistinct = true;
        // The run takes this override and clears it; with none set it would choose a numbered
        // folder under the temporary image folder.
        context_.SetExportFolderOverride(testing_files::ToProgramPath(out_));
        exporter::ExportWorker(context_);
    }
    std::vector<std::string> Messages() const { return view_.CallsStartingWith("AddMessageRow"); }

    testing_files::ScratchFolder scratch_;
    const fs::path out_ = scratch_.Path() / "out";
    catalogue::ItemTables tables_;
    catalogue::Scanner scanner_{tables_};
    export_tests::RecordingView view_;
    exporter::RunFlags flags_;
    // Keeps references to the three members before it, so it must stay declared after them.
    exporter::ExportContext context_{view_, tables_, flags_};
};

TEST_F(ExportOnceTest, EachGroupIsWrittenOnceUnderItsFirstRowsName) {
    Scan(u"a.docx", {{"word/media/image1.png", "LOGO"}, {"word/media/image2.png", "LOGO"}});
    Scan(u"b.pptx", {{"ppt/media/logo.png", "LOGO"}});
    Scan(u"c.docx", {{"word/media/image1.png", "OTHER"}});
    ExportOnce();
    // Rows: a/image1, a/image2, b/logo (all "LOGO"), c/image1; written last to first.
    EXPECT_EQ(NamesIn(out_), (std::set<std::string>{"image1.png", "image1 (1).png"}));
    EXPECT_EQ(ReadText(out_ / "image1.png"), "OTHER");
    // Row 3 goes first and takes the bare name, remembered as number 0; row 0 has the same file
    // name and therefore starts at 0 + 1.
    EXPECT_EQ(ReadText(out_ / "image1 (1).png"), "LOGO");
    EXPECT_EQ(context_.Counters().itemsTotal, 2);
    EXPECT_EQ(context_.Counters().itemsDone, 2);
    // "OTHER" has 5 bytes and "LOGO" 4; the copies in rows 1 and 2 are not counted.
    EXPECT_EQ(context_.Counters().bytesTotal, 9u);
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "AddMessageRow(0, 2 copies were not written again)"),
              messages.end());
    // The flag holds for one export only.
    EXPECT_FALSE(flags_.ExportDistinct);
}

TEST_F(ExportOnceTest, EqualCrcAndSizeWithOtherBytesAreTwoPictures) {
    Scan(u"a.docx", {{"word/media/x.png", "abcd"}, {"word/media/y.png", "abce"}});
    // Make the second entry a candidate of the first: same size, and the first one's CRC-32.
    tables_.RefreshList(false);
    const std::u16string x = tables_.GetRow(0)->key;
    const std::u16string y = tables_.GetRow(1)->key;
    const std::uint32_t crc = tables_.FindItem(x)->crc;
    // Changes only the table's record; the bytes in the document stay different.
    ASSERT_TRUE(tables_.UpdateItem(y, [crc](catalogue::ImageItem& item) { item.crc = crc; }));
    tables_.RefreshList(false);
    ASSERT_EQ(tables_.UsageText(1), u"= row 1");  // shown as a candidate
    ExportOnce();
    EXPECT_EQ(NamesIn(out_), (std::set<std::string>{"x.png", "y.png"}));
    EXPECT_EQ(ReadText(out_ / "y.png"), "abce");
    const std::vector<std::string> messages = Messages();
    // A distinct export reports its copies even when there are none.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "AddMessageRow(0, 0 copies were not written again)"),
              messages.end());
}

}  // namespace
