#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "usage/document_usage.h"

namespace usage {

// The catalogue as the usage worker sees it.
class UsageRows {
public:
    virtual ~UsageRows() = default;
    // The path of a document with a row whose usage is not known yet: one of the rows first..last
    // (the rows on screen) when there is one, else any. Nothing when every row's usage is known. A
    // row handed out is not handed out again until the rows are rebuilt.
    virtual std::optional<std::u16string> NextDocumentWithoutUsage(int first, int last) = 0;
    // Stores the usage of every row of the document.
    virtual void StoreDocumentUsage(std::u16string_view documentPath, const DocumentUsage& usage) = 0;
};

// Reads one document's usage; asks stopRequested between its parts.
using UsageReader = std::function<DocumentUsage(std::u16string_view path, const std::function<bool()>& stopRequested)>;

// Reads and stores the usage of every document of rows on the calling thread, as the worker does
// (the tools and the benchmark).
void ReadEveryUsage(UsageRows& rows);

// Reads the usage of the catalogue's documents on threads of its own (DefaultUsageThreads unless
// told otherwise; each document is read by one of them), the rows on screen first, and stores it row
// by row; onChanged (called on a worker thread, must not wait for the interface
// thread) says that the column should be drawn again. Idle until Start; Stop ends the documents
// being read at once and returns when no worker thread touches the rows any more; Start goes on with
// the rows whose usage is still unknown. The destructor stops and joins the threads.
inline constexpr int kMaxUsageThreads = 4;
// Half the processors, from 1 to kMaxUsageThreads: the thumbnail worker and the interface keep
// theirs.
int DefaultUsageThreads();

class UsageWorker {
public:
    UsageWorker(UsageRows& rows, std::function<void()> onChanged, UsageReader reader = {},
                int threads = DefaultUsageThreads());
    ~UsageWorker();
    UsageWorker(const UsageWorker&) = delete;
    UsageWorker& operator=(const UsageWorker&) = delete;

    // Any thread but the worker's own.
    void Start();
    void Stop();
    // The rows on screen; any thread.
    void SetVisibleRows(int first, int last);
    // True when the worker has nothing to do or is stopped.
    bool Idle() const;

private:
    void Run();

    UsageRows& rows_;
    std::function<void()> onChanged_;
    UsageReader reader_;
    std::atomic<int> firstVisible_{0};
    std::atomic<int> lastVisible_{-1};
    // Set by Stop, read by the document read in progress.
    std::atomic<bool> stopRequested_{false};

    const int threadCount_;
    mutable std::mutex lock_;  // guards the fields below
    std::condition_variable changed_;
    bool running_ = false;  // between Start and Stop
    int busy_ = 0;          // threads inside one document (reading or storing)
    bool idle_ = true;      // nothing left to do, or stopped
    bool quit_ = false;
    // Counts the Starts: a thread that found nothing left ends the run only when no Start came
    // after it asked (the rows may have grown meanwhile).
    unsigned starts_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace usage
