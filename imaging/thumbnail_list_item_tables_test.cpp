// The thumbnail list over the program's own rows: the item tables extract each painted row's
// entry into the temp image folder and delete it once the picture is in the image list.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/image_scan.h"
#include "catalogue/item_tables.h"
#include "catalogue/test_documents.h"
#include "filters/patterns.h"
#include "i18n/language_pack.h"
#include "imaging/thumbnail_list.h"
#include "platform/file_system.h"
#include "tests/test_files.h"

namespace {

// The contents of a file named by a program path, or "<unreadable>".
std::string FileBytes(std::u16string_view path) {
    std::vector<std::uint8_t> bytes;
    if (platform::ReadWholeFile(path, 1 << 20, &bytes) != platform::FileReadStatus::kOk) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

// The image list side of the thumbnail list: every row visible, pictures "decoded" by reading
// the file the tables extracted; a file starting with "bad" decodes to nothing.
class FakeThumbnailImages : public imaging::ThumbnailListView, public imaging::ThumbnailImages {
public:
    bool IsRowVisible(int) override { return true; }
    void RedrawRow(int row) override { redrawn.push_back(row); }
    void SetViewStyle(imaging::ListViewStyle) override {}
    void Recreate(int) override { count = 0; }
    std::optional<imaging::PaintedThumbnail> Paint(std::u16string_view file, int) override {
        const std::string bytes = FileBytes(file);
        painted.push_back(bytes);
        // Like the real sources, a file that is not there gives no picture.
        if (bytes.starts_with("bad") || bytes == "<unreadable>") return std::nullopt;
        imaging::PaintedThumbnail result{static_cast<int>(bytes.size()), 7, count, count};
        ++count;
        return result;
    }

    int count = 0;
    std::vector<std::string> painted;
    std::vector<int> redrawn;
};

class ThumbnailListItemTablesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        i18n::LoadLanguagePack();
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    }
    void SetUp() override {
        filters::SetFilterPatterns({}, {});
        catalogue::SetTempImageFolder(testing_files::ToProgramPath(scratch_.Path()) + u"\\img\\");
        list_.SetListWindow(&images_, &images_);
    }
    void Scan(const std::vector<catalogue_tests::ZipEntry>& entries) {
        const std::u16string path = scratch_.Write(u"pictures.docx", catalogue_tests::ZipBytes(entries));
        const std::lock_guard lock(catalogue::IntakeLock());
        scanner_.ScanDocument(path);
    }

    testing_files::ScratchFolder scratch_;
    FakeThumbnailImages images_;
    catalogue::ItemTables tables_;
    catalogue::Scanner scanner_{tables_};
    imaging::ThumbnailList list_{tables_};
};

TEST_F(ThumbnailListItemTablesTest, PainterExtractsEachVisibleRowOnceAndDeletesItsFile) {
    Scan({{"word/media/image1.png", "first picture"}, {"word/media/image2.png", "bad"}});
    tables_.RefreshList(false);
    list_.SetCellSize(128);
    // The list view asks for both pictures; neither exists yet.
    EXPECT_EQ(list_.GetRowImage(0), -1);
    EXPECT_EQ(list_.GetRowImage(1), -1);

    list_.RunWorkerTurn();
    EXPECT_EQ(images_.painted, (std::vector<std::string>{"first picture", "bad"}));
    EXPECT_EQ(images_.redrawn, std::vector<int>{0});
    EXPECT_EQ(tables_.GetItemImageId(0), 0);
    EXPECT_EQ(list_.GetRowImage(0), 0);
    EXPECT_EQ(tables_.GetRow(0)->imageWidth, 13);
    EXPECT_EQ(tables_.GetRow(0)->imageHeight, 7);
    // The undecodable entry keeps "painting started" and shows nothing.
    EXPECT_EQ(tables_.GetItemImageId(1), -2);
    EXPECT_EQ(list_.GetRowImage(1), -1);
    for (const int row : {0, 1}) EXPECT_FALSE(platform::IsExistingFile(tables_.GetItemKey(row)));

    // Neither is painted or extracted again before the rows are rebuilt for a new view.
    list_.RunWorkerTurn();
    EXPECT_EQ(images_.painted.size(), 2u);
    list_.SetCellSize(256);
    tables_.RefreshList(true);
    list_.GetRowImage(0);
    list_.GetRowImage(1);
    list_.RunWorkerTurn();
    EXPECT_EQ(images_.painted, (std::vector<std::string>{"first picture", "bad", "first picture", "bad"}));
    EXPECT_EQ(list_.GetRowImage(0), 0);

    // Pictures dropped to keep memory bounded: every row has none again.
    tables_.ResetItemImageIds();
    EXPECT_EQ(tables_.GetItemImageId(0), -1);
    EXPECT_EQ(tables_.GetItemImageId(1), -1);
}

TEST_F(ThumbnailListItemTablesTest, RowsPaintedAgainAfterTheListStartedAgainAreExtractedAgain) {
    Scan({{"word/media/image1.png", "first picture"}, {"word/media/image2.png", "second"},
          {"word/media/image3.png", "third"}});
    tables_.RefreshList(false);
    // Room for two pictures: a third row on screen starts the image list again.
    list_.SetPictureBudget(2 * 128 * 128 * 4, 2);
    list_.SetCellSize(128);
    list_.GetRowImage(0);
    list_.GetRowImage(1);
    list_.RunWorkerTurn();
    ASSERT_EQ(tables_.GetItemImageId(0), 0);
    list_.GetRowImage(2);
    EXPECT_EQ(list_.RunWorkerTurn(), imaging::WorkerTurn::kRestart);
    EXPECT_EQ(tables_.GetItemImageId(0), -1);

    // Scrolled back: row 0 is painted again, from its entry. Its row copy still named the file the
    // painter had deleted, and the row was given up on as undecodable.
    list_.GetRowImage(0);
    list_.RunWorkerTurn();
    EXPECT_EQ(images_.painted.back(), "first picture");
    EXPECT_EQ(tables_.GetItemImageId(0), 0);
    EXPECT_FALSE(platform::IsExistingFile(tables_.GetItemKey(0)));
}

}  // namespace
