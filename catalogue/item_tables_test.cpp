/*
 * Tests the item tables against real ZIP documents written to a scratch folder. A scan fills the
 * keyed records, RefreshList copies them into numbered rows and tells the list view, and the row
 * hooks then read or change those copies. A scan or a record update therefore shows up in the rows
 * only after the next RefreshList, which is why nearly every test calls the two in that order. The
 * last test runs scanning and refreshing on one thread against row reads on another.
 */
#include "catalogue/item_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/format_size.h"
#include "catalogue/image_scan.h"
#include "catalogue/test_documents.h"
#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "platform/file_system.h"
#include "platform/remove_file.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/test_files.h"

namespace {

using catalogue::ImageItem;
using catalogue_tests::ZipBytes;
using catalogue_tests::ZipEntry;
using testing_files::ScratchFolder;

using testing_files::Narrow;

// The contents of a file named by a program path, or "<unreadable>".
std::string FileBytes(std::u16string_view path) {
    // Any status but kOk becomes the marker text, so a failed read shows up as a plain mismatch in
    // a comparison instead of passing for an empty file.
    std::vector<std::uint8_t> bytes;
    if (platform::ReadWholeFile(path, 1 << 20, &bytes) != platform::FileReadStatus::kOk) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

// Records what the tables tell the image list. It asks the tables for their row count when it is
// told of new rows, which would deadlock if RefreshList held ItemTableLock during the call.
class FakeListView : public catalogue::ListView {
public:
    // Records -1 while no tables are attached; otherwise one row count per call, so the vector's
    // length also tells how many times the list was notified.
    void RowsChanged() override { counts.push_back(tables ? tables->RowCount() : -1); }
    void SetStatusBarText(std::u16string_view text) override { status = std::u16string(text); }

    catalogue::ItemTables* tables = nullptr;
    std::vector<int> counts;
    std::u16string status;
};

// Member order matters: tables_ takes the address of view_ and scanner_ refers to tables_, so each
// is declared after what it uses. The way back, view_.tables, can only be set in SetUp, once both
// exist.
class ItemTablesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        i18n::LoadLanguagePack();
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    }
    // The filters and the temp image folder are set through free functions and not through the
    // fixture's objects, so each test sets them again. Extracted pictures land below the test's
    // own scratch folder.
    void SetUp() override {
        filters::SetFilterPatterns({}, {});
        catalogue::SetTempImageFolder(Folder() + u"\\img\\");
        view_.tables = &tables_;
    }

    std::u16string Folder() const { return testing_files::ToProgramPath(scratch_.Path()); }
    std::u16string Document(std::u16string_view name, const std::vector<ZipEntry>& entries) const {
        return scratch_.Write(name, ZipBytes(entries));
    }
    void Scan(std::u16string_view path) {
        // The lock covers the scan alone and is released on return, so the RefreshList that
        // follows runs without it.
        const std::lock_guard lock(catalogue::IntakeLock());
        scanner_.ScanDocument(path);
    }
    std::u16string Cell(int row, int column, int capacity = 512) {
        // One element more than the capacity passed on serves as a guard: with capacity 5 the
        // buffer has six elements, and index 5 must still hold '#' afterwards. The result is read
        // up to the first terminator, so GetRowText has to write one.
        std::vector<char16_t> buffer(static_cast<std::size_t>(capacity) + 1, u'#');
        if (!tables_.GetRowText(row, column, buffer.data(), capacity)) return u"<unanswered>";
        if (buffer[static_cast<std::size_t>(capacity)] != u'#') return u"<overrun>";
        return std::u16string(buffer.data());
    }

    ScratchFolder scratch_;
    FakeListView view_;
    catalogue::ItemTables tables_{&view_};
    catalogue::Scanner scanner_{tables_};
};

// Covers the order as well as the count: A.docx is scanned last but comes first, since keys hold
// the document path in lower case and "a.docx" sorts before "b.docx". The status line's 1.5 KB is
// 3 * 512 = 1536 bytes.
TEST_F(ItemTablesTest, RefreshListNumbersItemsInKeyOrderAndWritesTheStatusLine) {
    // Three different pictures of 512 bytes each.
    const std::string data(512, 'x');
    const std::string data1(512, 'y');
    const std::string data9(512, 'z');
    // b.docx is scanned first; its entries come in reverse name order.
    const std::u16string b = Document(u"b.docx", {{"word/media/image2.png", data}, {"word/media/image1.png", data1}});
    const std::u16string a = Document(u"A.docx", {{"word/media/image9.png", data9}, {"word/document.xml", "<w/>"}});
    Scan(b);
    Scan(a);
    tables_.RefreshList(false);

    ASSERT_EQ(tables_.RowCount(), 3);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {a, u"word/media/image9.png"}, {b, u"word/media/image1.png"}, {b, u"word/media/image2.png"}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const std::optional<ImageItem> item = tables_.GetRow(row);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->documentPath, expected[static_cast<std::size_t>(row)].first);
        EXPECT_EQ(item->entryName, expected[static_cast<std::size_t>(row)].second);
        // The row's copy of the key has to lead back to the record it was made from, which the
        // FindItem call below relies on.
        EXPECT_EQ(item->rowKey, item->key);
        EXPECT_EQ(tables_.FindItem(item->key)->tempName, item->tempName);
    }
    // Row 3 is the first one past the end of three rows.
    EXPECT_FALSE(tables_.GetRow(3).has_value());
    EXPECT_FALSE(tables_.GetRow(-1).has_value());

    // The list hears of the new rows once they are there, with the lock free.
    EXPECT_EQ(view_.counts, (std::vector<int>{3}));
    EXPECT_EQ(view_.status, u"Ready // Items:3 1.5 KB");
}

TEST_F(ItemTablesTest, RefreshListResetsImageIdsOnlyWhenAsked) {
    const std::u16string path = Document(u"ids.docx", {{"word/media/image1.png", "a"}});
    Scan(path);
    // A record's key is the lower-cased document path, a backslash and the entry name.
    const std::u16string key = platform::LowerCase(path) + u"\\word/media/image1.png";
    ASSERT_TRUE(tables_.FindItem(key).has_value());
    // This changes the record, not a row; the 7 reaches row 0 through the RefreshList below. From
    // there the id goes 7 (copied), 3 (set on the row), 7 (copied again) and -1 (reset).
    ASSERT_TRUE(tables_.UpdateItem(key, [](ImageItem& item) { item.imageId = 7; }));

    tables_.RefreshList(false);
    EXPECT_EQ(tables_.GetItemImageId(0), 7);
    // Hook values live only in the row copies and go with the next rebuild.
    tables_.SetItemImageId(0, 3);
    tables_.SetItemImageSize(0, 640, 480);
    EXPECT_EQ(tables_.GetItemImageId(0), 3);
    EXPECT_EQ(tables_.GetRow(0)->imageWidth, 640);
    EXPECT_EQ(tables_.GetRow(0)->imageHeight, 480);
    // The record still has width 0 although the row says 640, so the size was written to the copy
    // alone.
    EXPECT_EQ(tables_.FindItem(key)->imageWidth, 0);
    tables_.RefreshList(false);
    EXPECT_EQ(tables_.GetItemImageId(0), 7);
    EXPECT_EQ(tables_.GetRow(0)->imageWidth, 0);
    tables_.RefreshList(true);
    EXPECT_EQ(tables_.GetItemImageId(0), -1);
}

TEST_F(ItemTablesTest, RowTextsOfTheListColumns) {
    const std::u16string path = Document(u"Text.docx", {{"word/media/image1.png", std::string(1536, 'x')}});
    Scan(path);
    // UpdateItem on an unknown key creates the record, and "zzz" sorts after the document's key,
    // which makes it row 1.
    tables_.UpdateItem(u"zzz", [](ImageItem& item) {
        item.documentPath = u"C:\\big.docx";
        item.entryName = u"big.png";
        item.size = -1;  // an entry of 4 GiB - 1 byte, kept bit for bit
    });
    tables_.RefreshList(false);

    EXPECT_EQ(Cell(0, 0), path + u"\t (word/media/image1.png) ");
    EXPECT_EQ(Cell(0, 1), u"1.5 KB");
    EXPECT_EQ(Cell(1, 1), u"4.0 GB");
    // The total has to be summed in more than 32 bits: 4294967295 + 1536 would wrap to 1535 and
    // show as 1.5 KB.
    EXPECT_EQ(view_.status, u"Ready // Items:2 4.0 GB");
    // Column 2 is empty while the usage is not known and no earlier row has the same content.
    EXPECT_EQ(Cell(0, 2), u"");
    std::u16string untouched = u"keep";
    // The text is cut to the buffer, terminator included.
    EXPECT_EQ(Cell(1, 0, 5), u"C:\\b");
    EXPECT_EQ(Cell(1, 0, 1), u"");
    // Other rows and columns are left unanswered.
    for (const auto& [row, column] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
        SCOPED_TRACE(testing::Message() << row << "," << column);
        EXPECT_EQ(Cell(row, column), u"<unanswered>");
    }
    EXPECT_FALSE(tables_.GetRowText(0, 0, untouched.data(), 0));
    EXPECT_FALSE(tables_.GetRowText(0, 0, nullptr, 10));
}

TEST_F(ItemTablesTest, GetItemFileExtractsOnceAndReleaseItemFileDeletesIt) {
    const std::string bytes = "\x89PNG\r\n\x1a\n picture bytes";
    Scan(Document(u"file.docx", {{"word/document.xml", "<w/>"}, {"word/media/image1.png", bytes}}));
    tables_.RefreshList(false);

    const std::u16string path = tables_.GetItemFile(0);
    EXPECT_EQ(path, tables_.GetItemKey(0));  // the thumbnail list finds the same string both ways
    EXPECT_EQ(path, catalogue::TempImageFolder() + tables_.GetRow(0)->tempName);
    EXPECT_EQ(tables_.GetRow(0)->extractedPath, path);
    ASSERT_TRUE(platform::IsExistingFile(path)) << Narrow(path);
    EXPECT_EQ(FileBytes(path), bytes);

    // The second call answers the stored path without extracting again.
    ASSERT_TRUE(platform::WriteWholeFile(path, testing_files::ToBytes("changed")));
    EXPECT_EQ(tables_.GetItemFile(0), path);
    EXPECT_EQ(FileBytes(path), "changed");

    tables_.ReleaseItemFile(path);
    EXPECT_FALSE(platform::IsExistingFile(path));
    // Asked again once the painter deleted it (a picture painted anew), the row extracts it again.
    EXPECT_EQ(tables_.GetItemFile(0), path);
    EXPECT_EQ(FileBytes(path), bytes);
    tables_.ReleaseItemFile(path);
    // The rebuild replaces the row copies, yet the row must answer the same path as before, so the
    // temp name has to survive a refresh.
    tables_.RefreshList(false);
    EXPECT_EQ(tables_.GetItemFile(0), path);
    EXPECT_EQ(FileBytes(path), bytes);
    tables_.ReleaseItemFile(path);
    EXPECT_FALSE(platform::IsExistingFile(path));
}

TEST_F(ItemTablesTest, GetItemFileAnswersEmptyWhenTheDocumentIsGone) {
    const std::u16string path = Document(u"gone.docx", {{"word/media/image1.png", "a"}});
    Scan(path);
    tables_.RefreshList(false);
    // The document disappears after its row was built, so extraction fails on first use. The row
    // must not keep a path for a file that was never written.
    ASSERT_TRUE(platform::RemoveFile(path));
    EXPECT_EQ(tables_.GetItemFile(0), u"");
    EXPECT_EQ(tables_.GetRow(0)->extractedPath, u"");
}

TEST_F(ItemTablesTest, HooksIgnoreRowsBeyondTheRowCount) {
    Scan(Document(u"one.docx", {{"word/media/image1.png", "a"}}));
    tables_.RefreshList(false);
    // With one row, 1 is the first index past the end. The setters are called with 9 so that a
    // write landing on row 0 by mistake would show in the checks after the loop.
    for (const int row : {1, 2, -1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(tables_.GetItemKey(row), u"");
        EXPECT_EQ(tables_.GetItemFile(row), u"");
        EXPECT_EQ(tables_.GetItemImageId(row), -1);
        tables_.SetItemImageId(row, 9);
        tables_.SetItemImageSize(row, 9, 9);
    }
    tables_.ItemNotify(u"text", 1);
    EXPECT_EQ(tables_.RowCount(), 1);
    EXPECT_EQ(tables_.GetItemImageId(0), -1);
    EXPECT_EQ(tables_.GetRow(0)->imageWidth, 0);
    EXPECT_FALSE(tables_.GetItemKey(0).empty());
}

TEST_F(ItemTablesTest, ClearItemTablesEmptiesBothAndLeavesTheStatusLine) {
    Scan(Document(u"clear.docx", {{"word/media/image1.png", "a"}}));
    tables_.RefreshList(false);
    const std::u16string status = view_.status;
    const std::size_t calls = view_.counts.size();
    tables_.ClearItemTables();
    EXPECT_EQ(tables_.RowCount(), 0);
    EXPECT_EQ(tables_.ItemCount(), 0u);
    EXPECT_FALSE(tables_.GetRow(0).has_value());
    // Clearing does not notify the list: neither the text nor the number of calls changes until
    // the next RefreshList reports zero items.
    EXPECT_EQ(view_.status, status);
    EXPECT_EQ(view_.counts.size(), calls);
    tables_.RefreshList(false);
    EXPECT_EQ(view_.status, u"Ready // Items:0 0.0 byte");
}

TEST_F(ItemTablesTest, FindItemNeverInserts) {
    // The lookup runs on empty tables, so a record added by the search itself would raise the
    // count to 1.
    EXPECT_FALSE(tables_.FindItem(u"c:\\no.docx\\a.png").has_value());
    EXPECT_EQ(tables_.ItemCount(), 0u);
}

// One thread scans documents and refreshes the rows while another reads rows, texts and hooks, as
// the scan worker and the interface and thumbnail threads do. Run under the sanitizer build.
TEST_F(ItemTablesTest, ScanAndRefreshRunBesideRowReaders) {
    std::vector<std::u16string> documents;
    for (int d = 0; d < 8; ++d) {
        std::vector<ZipEntry> entries;
        for (int i = 0; i < 20; ++i) entries.push_back({"word/media/image" + std::to_string(i) + ".png", "data"});
        documents.push_back(Document(u"thread" + platform::AsciiToUtf16(std::to_string(d)) + u".docx", entries));
    }
    std::atomic<bool> done{false};
    std::thread scanner([&] {
        for (int round = 0; round < 5; ++round) {
            for (const std::u16string& document : documents) {
                Scan(document);
                // Rounds 0, 2 and 4 reset the image ids and rounds 1 and 3 keep them, so both
                // kinds of rebuild run against the reader's SetItemImageId.
                tables_.RefreshList(round % 2 == 0);
            }
        }
        done = true;
    });
    while (!done) {
        const int count = tables_.RowCount();
        // Goes one row past the count on purpose. The count may also be out of date by the next
        // call, so each hook has to check the row itself, and a missing row is no failure here.
        for (int row = 0; row <= count; ++row) {
            char16_t buffer[300];
            if (tables_.GetRowText(row, 0, buffer, 300)) {
                EXPECT_NE(buffer[0], u'\0');
            }
            tables_.SetItemImageId(row, -2);
            // GetRow answers a copy, which stays usable while the other thread rebuilds the rows.
            // Its key must still be found, as scanning a known document again may not lose the
            // record.
            if (const std::optional<ImageItem> item = tables_.GetRow(row)) {
                EXPECT_EQ(item->rowKey, item->key);
                EXPECT_EQ(tables_.FindItem(item->key).has_value(), true);
            }
            tables_.GetItemKey(row);
        }
    }
    // view_ has no lock of its own, and the scanner thread writes to it through RefreshList, so
    // its fields are read only after the join.
    scanner.join();
    tables_.RefreshList(false);
    // 8 documents with 20 entries each make 160 rows. The five rounds meet the same keys again and
    // add no duplicates. The total is 160 * 4 = 640 bytes.
    EXPECT_EQ(tables_.RowCount(), 160);
    EXPECT_EQ(view_.counts.back(), 160);
    // Every entry holds the same four bytes.
    EXPECT_EQ(view_.status, u"Ready // Items:160 640.0 byte (1 distinct)");
}

}  // namespace
