// The item tables' side of the usage column: usage stored per document, the rows on screen first,
// equal pictures by CRC-32 and size, and the status line's distinct count.
#include "catalogue/item_tables.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "catalogue/image_scan.h"
#include "catalogue/test_documents.h"
#include "i18n/language_pack.h"
#include "filters/patterns.h"
#include "tests/test_files.h"
#include "usage/document_usage.h"

namespace {

using catalogue_tests::ZipBytes;
using catalogue_tests::ZipEntry;

class StatusList : public catalogue::ListView {
public:
    void RowsChanged() override {}
    void SetStatusBarText(std::u16string_view text) override { status = std::u16string(text); }
    std::u16string status;
};

std::string Rels(const std::string& relationships) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationships +
           "</Relationships>";
}
std::string Image(const std::string& target) {
    return "<Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
           "Target=\"" + target + "\"/>";
}

class ItemTablesUsageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        i18n::LoadLanguagePack();
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    }
    void SetUp() override { filters::SetFilterPatterns({}, {}); }
    std::u16string Scan(std::u16string_view name, const std::vector<ZipEntry>& entries) {
        const std::u16string path = scratch_.Write(name, ZipBytes(entries));
        const std::lock_guard lock(catalogue::IntakeLock());
        scanner_.ScanDocument(path);
        return path;
    }
    // What the usage worker does, on this thread: every document handed out is read and stored.
    std::vector<std::u16string> ReadAll(int first, int last) {
        std::vector<std::u16string> order;
        while (const std::optional<std::u16string> document = tables_.NextDocumentWithoutUsage(first, last)) {
            order.push_back(*document);
            tables_.StoreDocumentUsage(*document, usage::ReadDocumentUsage(*document));
        }
        return order;
    }

    testing_files::ScratchFolder scratch_;
    StatusList list_;
    catalogue::ItemTables tables_{&list_};
    catalogue::Scanner scanner_{tables_};
};

TEST_F(ItemTablesUsageTest, ColumnShowsPlacesAndEqualRows) {
    const std::string logo = "\x89PNG logo bytes";
    const std::u16string a = Scan(u"a.pptx", {{"_rels/.rels", Rels("")},
                                              {"ppt/slides/_rels/slide3.xml.rels", Rels(Image("../media/image1.png"))},
                                              {"ppt/slides/_rels/slide7.xml.rels", Rels(Image("../media/image1.png"))},
                                              {"ppt/media/image1.png", logo},
                                              {"ppt/media/image2.png", "other"}});
    const std::u16string b = Scan(u"b.docx", {{"_rels/.rels", Rels("")},
                                              {"word/_rels/header1.xml.rels", Rels(Image("media/logo.png"))},
                                              {"word/media/logo.png", logo}});
    const std::u16string c = Scan(u"c.zip", {{"pictures/logo.png", logo}});
    tables_.RefreshList(false);
    ASSERT_EQ(tables_.RowCount(), 4);
    EXPECT_EQ(list_.status, u"Ready // Items:4 50.0 byte (2 distinct)");
    // Before any usage is known only the equal rows show.
    EXPECT_EQ(tables_.UsageText(0), u"");
    EXPECT_EQ(tables_.UsageText(2), u"= row 1");
    EXPECT_FALSE(tables_.UsageKnown(0));

    // The rows on screen (row 2, of b.docx) come first, then the others in row order.
    EXPECT_EQ(ReadAll(2, 2), (std::vector<std::u16string>{b, a, c}));
    EXPECT_EQ(tables_.UsageText(0), u"slide 3, slide 7");
    EXPECT_EQ(tables_.UsageText(1), u"not used");
    EXPECT_EQ(tables_.UsageText(2), u"header; = row 1");
    // A ZIP file without relationship parts has no places, only its equal row.
    EXPECT_EQ(tables_.UsageText(3), u"= row 1");
    EXPECT_TRUE(tables_.UsageKnown(3));
    EXPECT_EQ(tables_.UsageOfRow(0).sources,
              (std::vector<std::u16string>{u"ppt/slides/slide3.xml", u"ppt/slides/slide7.xml"}));
    char16_t cell[64];
    ASSERT_TRUE(tables_.GetRowText(2, 2, cell, 64));
    EXPECT_EQ(std::u16string(cell), u"header; = row 1");

    // The usage is kept in the records: a rebuild keeps it.
    tables_.RefreshList(false);
    EXPECT_EQ(tables_.UsageText(0), u"slide 3, slide 7");
    EXPECT_FALSE(tables_.NextDocumentWithoutUsage(0, 3).has_value());
    EXPECT_EQ(tables_.DistinctCount(), 2);
}

TEST_F(ItemTablesUsageTest, StatusLineWithoutDistinctCountWhenAllDiffer) {
    Scan(u"a.docx", {{"word/media/image1.png", "one"}, {"word/media/image2.png", "two"}});
    tables_.RefreshList(false);
    EXPECT_EQ(list_.status, u"Ready // Items:2 6.0 byte");
}

// Each document is handed out once, whichever of its rows is asked for first: the usage worker's
// threads would otherwise read the same document again side by side.
TEST_F(ItemTablesUsageTest, EveryDocumentIsHandedOutOnce) {
    const std::u16string a = Scan(u"a.docx", {{"word/media/image1.png", "1"}, {"word/media/image2.png", "2"},
                                              {"word/media/image3.png", "3"}});
    const std::u16string b = Scan(u"b.docx", {{"word/media/image1.png", "4"}, {"word/media/image2.png", "5"}});
    tables_.RefreshList(false);
    ASSERT_EQ(tables_.RowCount(), 5);
    // The rows on screen begin inside the first document.
    EXPECT_EQ(tables_.NextDocumentWithoutUsage(1, 1), a);
    EXPECT_EQ(tables_.NextDocumentWithoutUsage(0, -1), b);
    EXPECT_FALSE(tables_.NextDocumentWithoutUsage(0, 4).has_value());
}

TEST_F(ItemTablesUsageTest, UsageStoredAfterAResetGoesNowhere) {
    const std::u16string a = Scan(u"a.docx", {{"word/_rels/document.xml.rels", Rels(Image("media/image1.png"))},
                                              {"word/media/image1.png", "one"}});
    tables_.RefreshList(false);
    const std::optional<std::u16string> document = tables_.NextDocumentWithoutUsage(0, -1);
    ASSERT_EQ(document, a);
    const usage::DocumentUsage usage = usage::ReadDocumentUsage(*document);
    tables_.ClearItemTables();
    tables_.RefreshList(false);
    tables_.StoreDocumentUsage(*document, usage);
    EXPECT_EQ(tables_.ItemCount(), 0u);
    Scan(u"a.docx", {{"word/media/image1.png", "one"}});
    tables_.RefreshList(false);
    EXPECT_FALSE(tables_.UsageKnown(0));
    EXPECT_EQ(tables_.NextDocumentWithoutUsage(0, -1), a);
}

}  // namespace
