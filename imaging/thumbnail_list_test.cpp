#include "imaging/thumbnail_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace imaging;

// The image list view: which rows are on screen, and what was asked of it.
struct FakeView : ThumbnailListView {
    std::set<int> visible;
    std::vector<int> visibilityQueries;
    std::vector<int> redrawn;
    std::vector<ListViewStyle> styles;
    bool IsRowVisible(int row) override {
        visibilityQueries.push_back(row);
        return visible.count(row) != 0;
    }
    void RedrawRow(int row) override { redrawn.push_back(row); }
    void SetViewStyle(ListViewStyle style) override { styles.push_back(style); }
};

// The image list: files it can decode (with their size), and what was painted at which size.
struct FakeImages : ThumbnailImages {
    std::map<std::u16string, std::pair<int, int>> decodable;
    std::vector<int> recreated;
    std::vector<std::pair<std::u16string, int>> painted;  // every attempt: file, cell size
    int count = 0;
    bool addFails = false;
    // Runs inside the next Recreate, as the view repaints once it has the new list.
    std::function<void()> duringRecreate;
    void Recreate(int cellSize) override {
        recreated.push_back(cellSize);
        count = 0;
        if (duringRecreate) std::exchange(duringRecreate, nullptr)();
    }
    // Runs inside the next paint, as the interface thread may act while a picture is decoded.
    std::function<void()> duringPaint;
    std::optional<PaintedThumbnail> Paint(std::u16string_view file, int cellSize) override {
        painted.emplace_back(std::u16string(file), cellSize);
        if (duringPaint) std::exchange(duringPaint, nullptr)();
        auto it = decodable.find(std::u16string(file));
        if (it == decodable.end()) return std::nullopt;
        PaintedThumbnail result{it->second.first, it->second.second, count, -1};
        if (!addFails) result.index = count++;
        return result;
    }
};

// The item tables' side: rows with a key (also the file) and an image id.
struct Row {
    std::u16string key;
    int imageId = -1;
    int width = 0;
    int height = 0;
    bool hasFile = true;
};

class FakeItems : public catalogue::ThumbnailRows {
public:
    std::vector<Row> rows;
    std::vector<std::u16string> released;
    std::vector<int> imageIdWrites;

    std::u16string GetItemKey(int row) override { return Valid(row) ? rows[row].key : u""; }
    std::u16string GetItemFile(int row) override { return Valid(row) && rows[row].hasFile ? rows[row].key : u""; }
    void SetItemImageId(int row, int id) override {
        imageIdWrites.push_back(id);
        if (Valid(row)) rows[row].imageId = id;
    }
    void ReleaseItemFile(std::u16string_view path) override { released.emplace_back(path); }
    int GetItemImageId(int row) override { return Valid(row) ? rows[row].imageId : -1; }
    void SetItemImageSize(int row, int width, int height) override {
        if (!Valid(row)) return;
        rows[row].width = width;
        rows[row].height = height;
    }
    // What the main dialog does after a mode change: rows rebuilt with image ids -1.
    void ResetImageIds() {
        for (Row& row : rows) row.imageId = -1;
    }
    void ResetItemImageIds() override { ResetImageIds(); }

private:
    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }
};

class ThumbnailListTest : public testing::Test {
protected:
    void SetUp() override {
        list.SetListWindow(&view, &images);
        for (int i = 0; i < 4; ++i) items.rows.push_back({u"C:\\t\\ttt " + std::u16string(1, u'0' + i) + u".png"});
        for (int i = 0; i < 4; ++i) images.decodable[items.rows[i].key] = {100 + i, 50};
    }
    // The list view asks for every row's picture, as LVN_GETDISPINFO does.
    std::vector<int> AskAll() {
        std::vector<int> answers;
        for (int row = 0; row < static_cast<int>(items.rows.size()); ++row) answers.push_back(list.GetRowImage(row));
        return answers;
    }

    FakeView view;
    FakeImages images;
    FakeItems items;
    ThumbnailList list{items};
};

TEST_F(ThumbnailListTest, WithoutAViewNothingIsPainted) {
    ThumbnailList bare(items);
    EXPECT_EQ(bare.GetRowImage(3), -1);
    EXPECT_EQ(bare.RunWorkerTurn(), WorkerTurn::kSleep);
    EXPECT_EQ(items.rows[3].imageId, -1);
}

TEST_F(ThumbnailListTest, SetCellSizeRebuildsAtOnceBeforeTheWorkerRuns) {
    list.GetRowImage(0);
    list.SetCellSize(128);
    EXPECT_EQ(list.CellSize(), 128);
    EXPECT_EQ(list.RequestedCellSize(), 128);
    EXPECT_EQ(images.recreated, (std::vector<int>{128}));
    EXPECT_TRUE(list.Cache().Empty());
}

TEST_F(ThumbnailListTest, PaintsOnlyVisibleRowsAndHidesTheOthers) {
    list.SetCellSize(128);
    view.visible = {1, 2};
    EXPECT_EQ(AskAll(), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(list.RunWorkerTurn(), WorkerTurn::kSleep);

    EXPECT_EQ(images.painted.size(), 2u);
    EXPECT_EQ(view.redrawn, (std::vector<int>{1, 2}));
    EXPECT_EQ(items.rows[1].imageId, 0);
    EXPECT_EQ(items.rows[2].imageId, 1);
    EXPECT_EQ(items.rows[1].width, 101);
    EXPECT_EQ(items.rows[1].height, 50);
    EXPECT_EQ(items.rows[0].imageId, -1);
    EXPECT_EQ(list.Cache().Find(items.rows[0].key)->state, PaintState::kHidden);
    EXPECT_EQ(list.Cache().Find(items.rows[1].key)->state, PaintState::kPainted);
    // -2 is written before the picture's position.
    EXPECT_EQ(items.imageIdWrites, (std::vector<int>{-2, 0, -2, 1}));
    EXPECT_EQ(items.released, (std::vector<std::u16string>{items.rows[1].key, items.rows[2].key}));
    EXPECT_EQ(AskAll(), (std::vector<int>{-1, 0, 1, -1}));

    // Scrolling: the next pass asks only the rows not painted and paints the newly visible one.
    view.visible = {3};
    view.visibilityQueries.clear();
    list.RunWorkerTurn();
    EXPECT_EQ(view.visibilityQueries, (std::vector<int>{0, 3}));
    EXPECT_EQ(items.rows[3].imageId, 2);
    EXPECT_EQ(images.painted.size(), 3u);
    // Nothing left to paint: passes cost no painting and no redraw.
    view.visible = {1, 2, 3};
    list.RunWorkerTurn();
    EXPECT_EQ(images.painted.size(), 3u);
    EXPECT_EQ(view.redrawn.size(), 3u);
}

TEST_F(ThumbnailListTest, UndecodableFileIsNeverRetriedUntilTheModeChanges) {
    list.SetCellSize(128);
    images.decodable.erase(items.rows[0].key);
    view.visible = {0};
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[0].imageId, -2);
    EXPECT_EQ(list.Cache().Find(items.rows[0].key)->state, PaintState::kPainted);
    EXPECT_EQ(items.released, (std::vector<std::u16string>{items.rows[0].key}));
    EXPECT_TRUE(view.redrawn.empty());
    // Even after a rebuild of the cache (list reset), the item's -2 stops the painter.
    list.Reset();
    AskAll();
    list.RunWorkerTurn();
    list.RunWorkerTurn();
    EXPECT_EQ(images.painted.size(), 1u);
    // A mode change resets the rows' ids: it is tried once more, at the new size.
    list.SetCellSize(256);
    items.ResetImageIds();
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(images.painted.size(), 2u);
    EXPECT_EQ(images.painted.back(), (std::pair<std::u16string, int>{items.rows[0].key, 256}));
}

TEST_F(ThumbnailListTest, MissingFileLeavesTheIdAndIsRetriedAfterARebuildOnly) {
    list.SetCellSize(16);
    items.rows[0].hasFile = false;
    view.visible = {0};
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[0].imageId, -1);
    EXPECT_TRUE(items.imageIdWrites.empty());
    EXPECT_TRUE(items.released.empty());
    EXPECT_EQ(list.Cache().Find(items.rows[0].key)->state, PaintState::kPainted);
    items.rows[0].hasFile = true;
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[0].imageId, -1);
    list.Reset();
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[0].imageId, 0);
}

TEST_F(ThumbnailListTest, FailedAddStoresTheCountAndNoImageIndex) {
    list.SetCellSize(128);
    images.addFails = true;
    view.visible = {0};
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[0].imageId, 0);
    EXPECT_EQ(list.Cache().Find(items.rows[0].key)->imageIndex, -1);
    EXPECT_EQ(list.GetRowImage(0), -1);
}

TEST_F(ThumbnailListTest, ResetEmptiesTheCacheAndRecreatesAtTheCurrentSize) {
    list.SetCellSize(256);
    view.visible = {0, 1, 2, 3};
    AskAll();
    list.RunWorkerTurn();
    list.Reset();
    EXPECT_TRUE(list.Cache().Empty());
    EXPECT_EQ(images.recreated, (std::vector<int>{256, 256}));
    EXPECT_EQ(list.CellSize(), 256);
    // After a list reset and a new scan, new rows are painted without a view change.
    items.rows = {{u"C:\\t\\ttt 9.png"}};
    images.decodable[u"C:\\t\\ttt 9.png"] = {10, 10};
    EXPECT_EQ(list.GetRowImage(0), -1);
    list.RunWorkerTurn();
    EXPECT_EQ(list.GetRowImage(0), 0);
}

TEST_F(ThumbnailListTest, PictureFinishedAfterTheListChangedIsNotKept) {
    list.SetCellSize(128);
    view.visible = {0};
    // A view change while row 0 is painted: new size, rows rebuilt with their ids reset.
    AskAll();
    images.duringPaint = [&] {
        list.SetCellSize(256);
        items.ResetImageIds();
    };
    // The list view asks for the row again before the worker is back.
    images.duringPaint = [&, first = images.duringPaint] {
        first();
        list.GetRowImage(0);
    };
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[0].imageId, -1);
    // Its new entry is still to be painted.
    const std::optional<CacheEntry> entry = list.Cache().Find(items.rows[0].key);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->state, PaintState::kPending);
    EXPECT_EQ(entry->imageIndex, -1);
    EXPECT_EQ(items.released, std::vector<std::u16string>{items.rows[0].key});
    // So the row is painted at the new size.
    list.RunWorkerTurn();
    ASSERT_EQ(images.painted.size(), 2u);
    EXPECT_EQ(images.painted[1].second, 256);
    EXPECT_EQ(list.GetRowImage(0), items.rows[0].imageId);
    EXPECT_GE(items.rows[0].imageId, 0);

    // The same for a list reset followed by other rows in the same places.
    items.rows[1].imageId = -1;
    view.visible = {1};
    AskAll();
    images.duringPaint = [&] {
        list.Reset();
        items.rows = {{u"C:\\t\\new 0.png"}, {u"C:\\t\\new 1.png"}};
    };
    list.RunWorkerTurn();
    EXPECT_EQ(items.rows[1].imageId, -1);
    EXPECT_EQ(items.rows[1].width, 0);
}

TEST_F(ThumbnailListTest, RequestedSizeIsRebuiltByTheWorkerTurn) {
    list.SetCellSize(128);
    view.visible = {0, 1, 2, 3};
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(images.painted.size(), 4u);
    // What SetCellSize does once the worker runs, without a thread in the test.
    list.SetCellSize(512);
    items.ResetImageIds();
    // The cache was emptied by the rebuild; the view asks again.
    EXPECT_TRUE(list.Cache().Empty());
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(images.painted.size(), 8u);
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(images.painted[i].second, 512);
    EXPECT_EQ(items.rows[3].imageId, 3);
}

TEST_F(ThumbnailListTest, RowsTheViewAsksForWhileTheListIsReplacedArePainted) {
    list.SetCellSize(128);
    view.visible = {0};
    AskAll();
    // The view has the new list attached and repaints before the rebuild is over. Those requests
    // used to be emptied with the old cache, and the rows stayed blank until the view asked again.
    images.duringRecreate = [&] { list.GetRowImage(0); };
    list.SetCellSize(256);
    EXPECT_EQ(list.Cache().Size(), 1u);
    list.RunWorkerTurn();
    EXPECT_EQ(images.painted, (std::vector<std::pair<std::u16string, int>>{{items.rows[0].key, 256}}));
    EXPECT_EQ(list.GetRowImage(0), 0);
}

TEST_F(ThumbnailListTest, EmptyCacheIsIdle) {
    list.SetCellSize(128);
    EXPECT_EQ(list.RunWorkerTurn(), WorkerTurn::kSleep);
    EXPECT_TRUE(view.visibilityQueries.empty());
}

TEST_F(ThumbnailListTest, ApplyListModeSetsSizeAndViewAndStartsTheWorker) {
    view.visible = {};  // the worker thread finds nothing to paint
    const ListModeChoice details = list.ApplyListMode(0);
    EXPECT_EQ(details.cellSize, 16);
    EXPECT_EQ(list.CellSize(), 16);
    EXPECT_EQ(view.styles, (std::vector<ListViewStyle>{ListViewStyle::kDetails}));
    // The worker runs now: a new size is only requested.
    list.ApplyListMode(7);
    EXPECT_EQ(list.RequestedCellSize(), 16);
    list.StopWorker();
    EXPECT_EQ(view.styles, (std::vector<ListViewStyle>{ListViewStyle::kDetails, ListViewStyle::kIcons}));
    list.ApplyListMode(3);  // the stopped worker counts as not running: rebuilt at once
    EXPECT_EQ(list.CellSize(), 512);
    list.StopWorker();
}

// The worker thread itself, against thread-safe fakes: it paints the visible rows through the
// hooks and leaves the others alone.
class LockedView : public ThumbnailListView {
public:
    bool IsRowVisible(int row) override { return row % 2 == 0; }
    void RedrawRow(int row) override {
        std::lock_guard<std::mutex> lock(mutex);
        redrawn.insert(row);
        changed.notify_all();
    }
    void SetViewStyle(ListViewStyle) override {}
    // Waits for the rows to be redrawn; false when they were not within a generous deadline.
    bool WaitForRedraws(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return redrawn.size() >= count; });
    }
    std::set<int> Redrawn() {
        std::lock_guard<std::mutex> lock(mutex);
        return redrawn;
    }

private:
    std::mutex mutex;  // guards redrawn
    std::condition_variable changed;
    std::set<int> redrawn;
};

class LockedImages : public ThumbnailImages {
public:
    void Recreate(int) override {}
    std::optional<PaintedThumbnail> Paint(std::u16string_view, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        return PaintedThumbnail{10, 10, count, count++};
    }

private:
    std::mutex mutex;  // guards count
    int count = 0;
};

class LockedItems : public catalogue::ThumbnailRows {
public:
    explicit LockedItems(int rows) : ids(static_cast<std::size_t>(rows), -1) {}
    std::u16string GetItemKey(int row) override {
        return u"key " + std::u16string(1, static_cast<char16_t>(u'A' + row));
    }
    std::u16string GetItemFile(int row) override { return GetItemKey(row); }
    void SetItemImageId(int row, int id) override {
        std::lock_guard<std::mutex> lock(mutex);
        ids.at(static_cast<std::size_t>(row)) = id;
    }
    void ReleaseItemFile(std::u16string_view) override {}
    void SetItemImageSize(int, int, int) override {}
    void ResetItemImageIds() override {
        std::lock_guard<std::mutex> lock(mutex);
        for (int& id : ids) id = -1;
    }
    int GetItemImageId(int row) override {
        std::lock_guard<std::mutex> lock(mutex);
        return ids.at(static_cast<std::size_t>(row));
    }
    std::vector<int> Ids() {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }

private:
    std::mutex mutex;  // guards ids
    std::vector<int> ids;
};

TEST(ThumbnailWorker, PaintsTheVisibleRowsOnItsOwnThread) {
    LockedView view;
    LockedImages images;
    LockedItems items(6);
    ThumbnailList list(items);
    list.SetListWindow(&view, &images);
    list.ApplyListMode(1);
    for (int row = 0; row < 6; ++row) list.GetRowImage(row);
    ASSERT_TRUE(view.WaitForRedraws(3));
    list.StopWorker();
    EXPECT_EQ(view.Redrawn(), (std::set<int>{0, 2, 4}));
    const std::vector<int> ids = items.Ids();
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        if (row % 2 == 0) {
            EXPECT_GE(ids[static_cast<std::size_t>(row)], 0);
            EXPECT_GE(list.GetRowImage(row), 0);
        } else {
            EXPECT_EQ(ids[static_cast<std::size_t>(row)], -1);
            // Hidden, or still pending when the worker stopped before reaching it.
            EXPECT_NE(list.Cache().Find(items.GetItemKey(row))->state, PaintState::kPainted);
        }
    }
}

}  // namespace

namespace {

TEST_F(ThumbnailListTest, PicturesOfRowsScrolledPastGoOnceTheBudgetIsFull) {
    // Room for two 128-pixel pictures.
    list.SetPictureBudget(2 * 128 * 128 * 4, 2);
    list.SetCellSize(128);
    view.visible = {0, 1};
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(list.PicturesHeld(), 2);
    EXPECT_EQ(images.recreated, (std::vector<int>{128}));

    // Scrolled on: rows 2 and 3 come into view. The list starts again empty, every row's id goes
    // back to none, and the rows on screen are painted into the new list.
    view.visible = {2, 3};
    list.GetRowImage(2);
    list.GetRowImage(3);
    EXPECT_EQ(list.RunWorkerTurn(), WorkerTurn::kRestart);
    EXPECT_EQ(images.recreated, (std::vector<int>{128, 128}));
    EXPECT_EQ(list.PicturesHeld(), 0);
    for (const Row& row : items.rows) EXPECT_EQ(row.imageId, -1);
    list.GetRowImage(2);
    list.GetRowImage(3);
    list.RunWorkerTurn();
    EXPECT_EQ(list.GetRowImage(2), 0);
    EXPECT_EQ(list.GetRowImage(3), 1);
    EXPECT_EQ(list.PicturesHeld(), 2);
    // Rows 0 and 1 have no picture any more; they are painted again when they are shown.
    EXPECT_EQ(list.GetRowImage(0), -1);
}

TEST_F(ThumbnailListTest, DefaultBudgetKeepsManySmallPictures) {
    list.SetCellSize(16);
    for (int i = 0; i < 300; ++i) {
        items.rows.push_back({u"C:\\t\\many " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u".png"});
        images.decodable[items.rows.back().key] = {8, 8};
    }
    for (int row = 0; row < static_cast<int>(items.rows.size()); ++row) view.visible.insert(row);
    AskAll();
    list.RunWorkerTurn();
    EXPECT_EQ(images.recreated, (std::vector<int>{16}));
    EXPECT_EQ(list.PicturesHeld(), static_cast<int>(items.rows.size()));
}

}  // namespace
