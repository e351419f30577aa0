/*
 * Reads document usages on background threads and stores them through UsageRows. Each thread in
 * Run asks for a document, reads it and stores the result without holding lock_, which guards the
 * run state alone. Start, Stop and the destructor change that state and signal changed_; Stop
 * waits on the same condition until busy_ is zero.
 */
#include "usage/usage_worker.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace usage {

void ReadEveryUsage(UsageRows& rows) {
    // The range 0 to -1 is empty, so no row is preferred.
    while (const std::optional<std::u16string> document = rows.NextDocumentWithoutUsage(0, -1))
        rows.StoreDocumentUsage(*document, ReadDocumentUsage(*document));
}

int DefaultUsageThreads() {
    // An unknown processor count is reported as 0 and still gives 1 thread; 6 processors give 3,
    // and 16 are capped at 4.
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(processors / 2), 1, kMaxUsageThreads);
}

UsageWorker::UsageWorker(UsageRows& rows, std::function<void()> onChanged, UsageReader reader, int threads)
    : rows_(rows), onChanged_(std::move(onChanged)), reader_(std::move(reader)), threadCount_(threads > 0 ? threads : 1) {
    if (!reader_)
        reader_ = [](std::u16string_view path, const std::function<bool()>& stop) {
            return ReadDocumentUsage(path, stop);
        };
}

UsageWorker::~UsageWorker() {
    {
        // Changed under the lock so that a thread about to wait cannot miss the signal. The lock
        // is released before joining, because Run needs it to finish.
        const std::lock_guard lock(lock_);
        quit_ = true;
        running_ = false;
        stopRequested_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

// Threads are created by the first Start and reused by later ones; new ones block on lock_ until
// this returns.
void UsageWorker::Start() {
    const std::lock_guard lock(lock_);
    if (quit_) return;
    running_ = true;
    idle_ = false;
    stopRequested_ = false;
    ++starts_;
    while (static_cast<int>(threads_.size()) < threadCount_) threads_.emplace_back([this] { Run(); });
    changed_.notify_all();
}

void UsageWorker::Stop() {
    std::unique_lock lock(lock_);
    running_ = false;
    stopRequested_ = true;
    idle_ = true;
    changed_.notify_all();
    // The wait releases lock_, which lets the threads count themselves out. Called from onChanged
    // it would not return, as that thread is still counted in busy_.
    changed_.wait(lock, [this] { return busy_ == 0; });
}

void UsageWorker::SetVisibleRows(int first, int last) {
    firstVisible_ = first;
    lastVisible_ = last;
}

bool UsageWorker::Idle() const {
    const std::lock_guard lock(lock_);
    return idle_ && busy_ == 0;
}

void UsageWorker::Run() {
    std::unique_lock lock(lock_);
    while (!quit_) {
        if (!running_) {
            changed_.wait(lock, [this] { return quit_ || running_; });
            continue;
        }
        // Counted before unlocking, so Stop cannot return while this thread is using the rows.
        ++busy_;
        const unsigned starts = starts_;
        lock.unlock();
        bool stored = false;
        bool nothingLeft = false;
        try {
            const std::optional<std::u16string> document = rows_.NextDocumentWithoutUsage(firstVisible_, lastVisible_);
            if (!document) {
                nothingLeft = true;
            } else {
                const DocumentUsage usage = reader_(*document, [this] { return stopRequested_.load(); });
                // A read that was told to stop may have returned early, so its result is dropped.
                if (!stopRequested_) {
                    rows_.StoreDocumentUsage(*document, usage);
                    stored = true;
                }
            }
        } catch (...) {
            // Out of memory for one document: its rows keep an unknown usage.
        }
        // Called without lock_, so the callback may ask Idle without blocking itself.
        if (stored && onChanged_) onChanged_();
        lock.lock();
        --busy_;
        // With no Start since the question, the run ends for all threads; those still reading
        // finish first, which is why Idle also looks at busy_.
        if (nothingLeft && running_ && starts == starts_) {
            running_ = false;
            idle_ = true;
        }
        changed_.notify_all();
    }
}

}  // namespace usage
