/*
 * Runs UsageWorker against a fake catalogue and fake readers to check storing, stopping,
 * restarting and destruction. FakeRows moves each document from waiting to pending to stored and
 * signals when it has none left. The held readers keep a thread inside a read until the worker
 * asks it to stop, so the tests wait for events instead of sleeping.
 */
#include "usage/usage_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

namespace usage {
namespace {

// A generous safety net only: every wait ends on an event long before.
constexpr auto kSafetyNet = std::chrono::seconds(60);

// Documents handed out in order, each once; ReturnUnstored puts those handed out but not stored back
// in front, as rows whose usage is still unknown after a stop are.
class FakeRows : public UsageRows {
public:
    explicit FakeRows(std::vector<std::u16string> documents) : waiting_(documents.begin(), documents.end()) {}

    std::optional<std::u16string> NextDocumentWithoutUsage(int first, int last) override {
        const std::lock_guard lock(lock_);
        // Noted for every request, including those that find nothing, so that a test can check
        // which rows the worker passed.
        visible_.emplace_back(first, last);
        if (waiting_.empty()) {
            exhausted_ = true;
            changed_.notify_all();
            return std::nullopt;
        }
        // Stays pending until it is stored, which is how ReturnUnstored knows the interrupted
        // documents.
        pending_.push_back(waiting_.front());
        waiting_.pop_front();
        return pending_.back();
    }
    void StoreDocumentUsage(std::u16string_view path, const DocumentUsage&) override {
        const std::lock_guard lock(lock_);
        stored_.emplace_back(path);
        // The path must be one that was handed out and not yet stored: erasing at end() is
        // undefined.
        pending_.erase(std::find(pending_.begin(), pending_.end(), std::u16string(path)));
        changed_.notify_all();
    }
    void ReturnUnstored() {
        const std::lock_guard lock(lock_);
        // Interrupted documents go first: with a.docx pending and b.docx waiting, the order is a,
        // b again.
        waiting_.insert(waiting_.begin(), pending_.begin(), pending_.end());
        pending_.clear();
        // Otherwise the next WaitUntilExhausted would return at once on the old signal.
        exhausted_ = false;
    }
    // True once a request has found nothing waiting, which does not mean that every document is
    // stored; false when the time runs out.
    bool WaitUntilExhausted() {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, kSafetyNet, [this] { return exhausted_; });
    }
    std::vector<std::u16string> Stored() {
        const std::lock_guard lock(lock_);
        return stored_;
    }
    std::vector<std::pair<int, int>> Visible() {
        const std::lock_guard lock(lock_);
        return visible_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::u16string> waiting_;
    std::vector<std::u16string> pending_;
    std::vector<std::u16string> stored_;
    std::vector<std::pair<int, int>> visible_;
    bool exhausted_ = false;
};

DocumentUsage ReadNothing(std::u16string_view, const std::function<bool()>&) { return {}; }

TEST(UsageWorker, StoresEveryDocumentWithTheVisibleRowsAndGoesIdle) {
    FakeRows rows({u"a.docx", u"b.pptx", u"c.xlsx"});
    std::atomic<int> changes{0};
    UsageWorker worker(rows, [&] { ++changes; }, ReadNothing, 2);
    EXPECT_TRUE(worker.Idle());
    // Set before Start, so that every request already carries this range.
    worker.SetVisibleRows(4, 9);
    worker.Start();
    ASSERT_TRUE(rows.WaitUntilExhausted());
    worker.Stop();  // the other thread may still be storing its last document
    std::vector<std::u16string> stored = rows.Stored();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::u16string>{u"a.docx", u"b.pptx", u"c.xlsx"}));
    EXPECT_EQ(changes, 3);
    for (const auto& visible : rows.Visible()) EXPECT_EQ(visible, std::make_pair(4, 9));
    worker.Stop();
    EXPECT_TRUE(worker.Idle());
}

// A read that holds until it is told to stop, and says when it has begun.
struct HeldRead {
    std::promise<void> started;
    std::atomic<bool> sawStop{false};
    std::atomic<bool> hold{true};
    DocumentUsage operator()(std::u16string_view, const std::function<bool()>& stopRequested) {
        if (!hold) return {};
        // Only the first read holds; later ones return at once. That also keeps set_value to a
        // single call, since a second one on the same promise would throw.
        hold = false;
        started.set_value();
        while (!stopRequested()) std::this_thread::yield();
        sawStop = true;
        return {};
    }
};

TEST(UsageWorker, StopEndsTheReadAtOnceAndStoresNothingUntilStartedAgain) {
    FakeRows rows({u"a.docx", u"b.docx"});
    HeldRead read;
    std::future<void> started = read.started.get_future();
    // The lambda refers to read because std::function needs a copyable target, and a promise and
    // atomics cannot be copied.
    UsageWorker worker(
        rows, {}, [&read](std::u16string_view path, const std::function<bool()>& stop) { return read(path, stop); },
        1);
    worker.Start();
    // Makes sure that the read has begun, so that Stop really interrupts one.
    ASSERT_EQ(started.wait_for(kSafetyNet), std::future_status::ready);
    worker.Stop();  // returns once the held read has ended
    EXPECT_TRUE(read.sawStop);
    EXPECT_TRUE(worker.Idle());
    // The interrupted a.docx was handed out, but its result must not be stored.
    EXPECT_TRUE(rows.Stored().empty());

    rows.ReturnUnstored();
    worker.Start();
    ASSERT_TRUE(rows.WaitUntilExhausted());
    // One thread stores a document before it asks for the next, so here exhausted does mean that
    // both are stored, and in order.
    EXPECT_EQ(rows.Stored(), (std::vector<std::u16string>{u"a.docx", u"b.docx"}));
}

TEST(UsageWorker, DestructionDuringAReadEndsItAndJoins) {
    FakeRows rows({u"a.docx"});
    HeldRead read;
    std::future<void> started = read.started.get_future();
    {
        // The inner scope destroys the worker while its read is held, without a call to Stop. The
        // rows and the reader are declared outside because the threads use them until they are
        // joined.
        UsageWorker worker(
            rows, {}, [&read](std::u16string_view path, const std::function<bool()>& stop) { return read(path, stop); },
            1);
        worker.Start();
        ASSERT_EQ(started.wait_for(kSafetyNet), std::future_status::ready);
    }
    EXPECT_TRUE(read.sawStop);
    EXPECT_TRUE(rows.Stored().empty());
}

// Both threads inside a read that holds until it is told to stop.
TEST(UsageWorker, StopEndsTheReadsOfBothThreads) {
    // One document for each of the two threads, as a held thread does not ask for another.
    FakeRows rows({u"a.docx", u"b.docx"});
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    std::atomic<int> sawStop{0};
    UsageWorker worker(rows, {}, [&](std::u16string_view, const std::function<bool()>& stopRequested) {
        {
            const std::lock_guard guard(lock);
            ++inside;
        }
        changed.notify_all();
        while (!stopRequested()) std::this_thread::yield();
        ++sawStop;
        return DocumentUsage();
    }, 2);
    worker.Start();
    {
        std::unique_lock guard(lock);
        // Both have to be inside before Stop; a thread that had not begun its read might not enter
        // one, and the count would fall short of 2.
        ASSERT_TRUE(changed.wait_for(guard, kSafetyNet, [&] { return inside == 2; }));
    }
    worker.Stop();
    // Stop returns after both reads have ended, so the count is final.
    EXPECT_EQ(sawStop, 2);
    EXPECT_TRUE(worker.Idle());
    EXPECT_TRUE(rows.Stored().empty());
}

}  // namespace
}  // namespace usage
