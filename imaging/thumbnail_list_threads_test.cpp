// The thumbnail worker on its own thread while the interface thread changes the list under it. The
// worker is held at the moment that matters (inside a row's slow file extraction, or inside the
// replacement of the image list) by a gate the test opens; nothing here waits on elapsed time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/thumbnail_list.h"

namespace {

using namespace imaging;

// Every wait below ends when the worker gets there; this only stops a broken build from hanging.
constexpr auto kSafetyNet = std::chrono::seconds(60);

// Holds the first thread that passes it until the test opens it.
class Gate {
public:
    void Arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
    }
    // Called by the held thread: waits for Open when armed (once).
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!armed_) return;
        armed_ = false;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool WaitArrived() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kSafetyNet, [&] { return arrived_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;  // guards armed_, arrived_, open_
    std::condition_variable changed_;
    bool armed_ = false;
    bool arrived_ = false;
    bool open_ = false;
};

// Waits, under its own lock, until a condition over the guarded data holds.
class Monitor {
public:
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change();
        changed_.notify_all();
    }
    template <typename Predicate>
    bool WaitFor(Predicate&& predicate) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kSafetyNet, predicate);
    }
    template <typename Reader>
    auto Read(Reader&& read) {
        std::lock_guard<std::mutex> lock(mutex_);
        return read();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The image list view: rows 0 and 1 are on screen; redraws are recorded.
class ThreadView : public ThumbnailListView {
public:
    bool IsRowVisible(int row) override { return row == 0 || row == 1; }
    void RedrawRow(int row) override {
        monitor.Update([&] { redrawn.push_back(row); });
    }
    void SetViewStyle(ListViewStyle) override {}

    Monitor monitor;  // guards redrawn
    std::vector<int> redrawn;
};

// The image list as the Windows side keeps it: Recreate swaps in a new list, attaches it to the view
// and destroys the old one, in that order and with the list itself under a lock. Lists are numbers.
class ThreadImages : public ThumbnailImages {
public:
    void Recreate(int cellSize) override {
        int fresh = 0;
        int old = 0;
        {
            std::lock_guard<std::mutex> lock(listLock_);
            fresh = ++lastMade_;
            old = std::exchange(current_, fresh);
            count_ = 0;
        }
        // Between the swap and the attach, as the real one is while its message to the view waits.
        insideRecreate.Pass();
        monitor.Update([&] {
            attached = fresh;
            destroyed.insert(old);
            recreated.emplace_back(cellSize, std::this_thread::get_id());
        });
    }
    std::optional<PaintedThumbnail> Paint(std::u16string_view file, int cellSize) override {
        PaintedThumbnail painted{10, 10, 0, -1};
        {
            std::lock_guard<std::mutex> lock(listLock_);
            painted.countBefore = count_;
            painted.index = count_++;
        }
        monitor.Update([&] { this->painted.emplace_back(std::u16string(file), cellSize); });
        return painted;
    }

    Gate insideRecreate;
    Monitor monitor;  // guards attached, destroyed, recreated, painted
    int attached = 0;
    std::set<int> destroyed;
    std::vector<std::pair<int, std::thread::id>> recreated;
    std::vector<std::pair<std::u16string, int>> painted;

private:
    std::mutex listLock_;  // guards lastMade_, current_, count_
    int lastMade_ = 0;
    int current_ = 0;
    int count_ = 0;
};

// The rows, replaced by the test as the interface thread replaces the item tables' rows. The file of
// a row is its key; its extraction passes a gate.
class GatedRows : public catalogue::ThumbnailRows {
public:
    struct Row {
        std::u16string key;
        int imageId = -1;
        int width = 0;
    };
    void Replace(std::vector<std::u16string> keys) {
        monitor.Update([&] {
            rows.clear();
            for (std::u16string& key : keys) rows.push_back({std::move(key)});
        });
    }
    Row At(int row) {
        return monitor.Read([&] { return rows.at(static_cast<std::size_t>(row)); });
    }

    std::u16string GetItemKey(int row) override {
        return monitor.Read([&] { return Valid(row) ? rows[static_cast<std::size_t>(row)].key : u""; });
    }
    std::u16string GetItemFile(int row) override {
        const std::u16string file = GetItemKey(row);
        // The slow part: the bytes are extracted from the document.
        extraction.Pass();
        return file;
    }
    void SetItemImageId(int row, int id) override {
        monitor.Update([&] {
            if (Valid(row)) rows[static_cast<std::size_t>(row)].imageId = id;
        });
    }
    int GetItemImageId(int row) override {
        return monitor.Read([&] { return Valid(row) ? rows[static_cast<std::size_t>(row)].imageId : -1; });
    }
    void ReleaseItemFile(std::u16string_view path) override {
        monitor.Update([&] { released.emplace_back(path); });
    }
    void SetItemImageSize(int row, int width, int) override {
        monitor.Update([&] {
            if (Valid(row)) rows[static_cast<std::size_t>(row)].width = width;
        });
    }
    void ResetItemImageIds() override {
        monitor.Update([&] {
            for (Row& row : rows) row.imageId = -1;
        });
    }

    Gate extraction;
    Monitor monitor;  // guards rows, released
    std::vector<Row> rows;
    std::vector<std::u16string> released;

private:
    bool Valid(int row) const { return row >= 0 && static_cast<std::size_t>(row) < rows.size(); }
};

class ThumbnailWorkerThreads : public testing::Test {
protected:
    void SetUp() override { list.SetListWindow(&view, &images); }
    void TearDown() override {
        // Whatever failed, no thread stays held.
        rows.extraction.Open();
        images.insideRecreate.Open();
        list.StopWorker();
    }
    bool WaitReleased(const std::u16string& file) {
        return rows.monitor.WaitFor([&] {
            for (const std::u16string& released : rows.released) {
                if (released == file) return true;
            }
            return false;
        });
    }
    bool WaitRedrawn(int row) {
        return view.monitor.WaitFor([&] {
            for (const int redrawn : view.redrawn) {
                if (redrawn == row) return true;
            }
            return false;
        });
    }
    bool WaitCellSize(int cellSize) {
        return images.monitor.WaitFor([&] { return !images.recreated.empty() && images.recreated.back().first == cellSize; });
    }

    ThreadView view;
    ThreadImages images;
    GatedRows rows;
    ThumbnailList list{rows};
};

// A view change while the worker extracted a row's file: the picture it then finished belonged to
// the old cell size. The row used to keep "painting started" (-2), which the painter takes for an
// undecodable file, so it never got a picture in the new view.
TEST_F(ThumbnailWorkerThreads, ViewChangeDuringExtractionLeavesTheRowToBePaintedAgain) {
    rows.Replace({u"C:\\t\\ttt 1.png"});
    rows.extraction.Arm();
    list.ApplyListMode(1);
    list.GetRowImage(0);
    ASSERT_TRUE(rows.extraction.WaitArrived()) << "the worker never extracted row 0";

    // The view buttons: 256 pixels, rows rebuilt with every image id reset.
    list.ApplyListMode(2);
    rows.ResetItemImageIds();
    rows.extraction.Open();
    ASSERT_TRUE(WaitReleased(u"C:\\t\\ttt 1.png"));
    EXPECT_EQ(rows.At(0).imageId, -1);

    // The view asks again once the list is rebuilt, and the row is painted at the new size.
    ASSERT_TRUE(WaitCellSize(256));
    list.GetRowImage(0);
    ASSERT_TRUE(WaitRedrawn(0)) << "row 0 was never painted again";
    EXPECT_GE(rows.At(0).imageId, 0);
    images.monitor.Read([&] {
        ASSERT_FALSE(images.painted.empty());
        EXPECT_EQ(images.painted.back(), (std::pair<std::u16string, int>{u"C:\\t\\ttt 1.png", 256}));
    });
}

// A list reset and a new drop while the worker extracted the old row 0's file: the new row 0 used to
// get the old row's picture and was never painted with its own.
TEST_F(ThumbnailWorkerThreads, ResetAndDropDuringExtractionDoNotGiveTheNewRowTheOldPicture) {
    rows.Replace({u"C:\\t\\ttt 1.png"});
    rows.extraction.Arm();
    list.ApplyListMode(1);
    list.GetRowImage(0);
    ASSERT_TRUE(rows.extraction.WaitArrived()) << "the worker never extracted row 0";

    // The reset command, then a drop: other rows in the same places.
    list.Reset();
    rows.Replace({u"C:\\t\\ttt 2.png"});
    rows.extraction.Open();
    ASSERT_TRUE(WaitReleased(u"C:\\t\\ttt 1.png"));
    EXPECT_EQ(rows.At(0).imageId, -1);
    EXPECT_EQ(rows.At(0).width, 0);
    EXPECT_FALSE(list.Cache().Find(u"C:\\t\\ttt 1.png").has_value());

    // The new row gets its own picture once the view asks for it in the new list.
    ASSERT_TRUE(images.monitor.WaitFor([&] { return images.recreated.size() >= 2; })) << "the list was never reset";
    list.GetRowImage(0);
    ASSERT_TRUE(WaitRedrawn(0)) << "the new row 0 was never painted";
    EXPECT_GE(rows.At(0).imageId, 0);
    EXPECT_GE(list.GetRowImage(0), 0);
    images.monitor.Read([&] {
        ASSERT_FALSE(images.painted.empty());
        EXPECT_EQ(images.painted.back().first, u"C:\\t\\ttt 2.png");
    });
}

// A list reset while the worker replaced the image list for a new cell size: both threads swapped,
// attached and destroyed lists, and the view was left holding one that had been destroyed.
TEST_F(ThumbnailWorkerThreads, OnlyTheWorkerReplacesTheImageListOnceItRuns) {
    rows.Replace({u"C:\\t\\ttt 1.png"});
    list.ApplyListMode(1);  // built on this thread: the worker does not run yet
    images.insideRecreate.Arm();
    list.ApplyListMode(2);
    ASSERT_TRUE(images.insideRecreate.WaitArrived()) << "the worker never rebuilt for 256 pixels";

    list.Reset();
    images.insideRecreate.Open();
    ASSERT_TRUE(images.monitor.WaitFor([&] { return images.recreated.size() >= 3; }))
        << "the reset was never carried out";
    list.StopWorker();

    images.monitor.Read([&] {
        EXPECT_EQ(images.destroyed.count(images.attached), 0u) << "the view holds a destroyed image list";
        const std::thread::id worker = images.recreated[1].second;
        EXPECT_NE(worker, std::this_thread::get_id());
        for (std::size_t i = 1; i < images.recreated.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(images.recreated[i].second, worker);
            EXPECT_EQ(images.recreated[i].first, 256);
        }
    });
    EXPECT_EQ(list.CellSize(), 256);
    EXPECT_TRUE(list.Cache().Empty());
}

}  // namespace
