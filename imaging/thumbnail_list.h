#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "catalogue/thumbnail_rows.h"
#include "imaging/list_mode.h"
#include "imaging/thumbnail_cache.h"

namespace imaging {

// What the thumbnail list needs from the image list view. The worker calls these from its own
// thread without holding any lock (the Windows side sends messages to the view's thread).
class ThumbnailListView {
public:
    virtual ~ThumbnailListView() = default;
    virtual bool IsRowVisible(int row) = 0;
    virtual void RedrawRow(int row) = 0;
    // Switches between report and icon view; writes the window style only when it changes.
    virtual void SetViewStyle(ListViewStyle style) = 0;
};

// One picture painted into the image list.
struct PaintedThumbnail {
    int sourceWidth = 0;
    int sourceHeight = 0;
    // Pictures in the image list before the add.
    int countBefore = 0;
    // Index the add answered; -1 when adding failed.
    int index = -1;
};

// The image list of the view and the way a file becomes a picture in it.
class ThumbnailImages {
public:
    virtual ~ThumbnailImages() = default;
    // Runs first on the worker thread (the Windows side initialises OLE there and attaches the
    // image list to the view).
    virtual void OnWorkerStart() {}
    // Runs last on the worker thread.
    virtual void OnWorkerEnd() {}
    // Destroys the image list and attaches a new empty one of cellSize pixels as the view's normal
    // and small image list. One thread at a time: ThumbnailList calls it from the worker once that
    // runs, from its caller before.
    virtual void Recreate(int cellSize) = 0;
    // Decodes file, draws the watermark, fits it into a white cell and adds the cell to the image
    // list. Nothing when no source yields a bitmap.
    virtual std::optional<PaintedThumbnail> Paint(std::u16string_view file, int cellSize) = 0;
};

// What one turn of the worker loop asks for next.
enum class WorkerTurn {
    kSleep,    // idle, rebuilding, or a pass done: sleep 50 ms
    kRestart,  // the requested cell size changed: start again at once
};

// The thumbnail machinery behind the image list: the cache from thumbnail key to picture, the cell
// size, and the worker that paints the visible rows. It reaches the rows through the hooks of
// ThumbnailRows, which run on the worker thread. Its owner's destruction stops the worker. Only one
// thread ever replaces the image list: the caller before the worker runs, the worker afterwards
// (a new cell size and a list reset are then requests it carries out).
class ThumbnailList {
public:
    // rows must outlive this object.
    explicit ThumbnailList(catalogue::ThumbnailRows& rows) : rows_(rows) {}
    ThumbnailList(const ThumbnailList&) = delete;
    ThumbnailList& operator=(const ThumbnailList&) = delete;
    // Stops and joins the worker.
    ~ThumbnailList();

    // Remembers the view and its image list; both must outlive this object. Call before any view
    // is applied.
    void SetListWindow(ThumbnailListView* view, ThumbnailImages* images);
    // Before the worker runs: rebuilds at once. Afterwards: only requests the size; the worker
    // rebuilds on its next turn.
    void SetCellSize(int size);
    void ShowDetails();
    void ShowThumbnails();
    // Starts the worker thread once; later calls do nothing. False when it could not be started.
    bool StartWorker();
    // Asks the worker to stop and joins it. Safe to call more than once.
    void StopWorker();
    // Asks the worker to stop without waiting; WorkerStopped tells when it has. A thread the worker
    // sends messages to keeps handling them until then, and only then calls StopWorker.
    void RequestWorkerStop() { stopWorker_ = true; }
    bool WorkerStopped() const { return !worker_.joinable() || workerEnded_.load(); }
    // The list was emptied: a new empty image list at the current cell size, no cache entries. While
    // the worker runs it replaces the image list on its next turn; a picture being painted now is
    // not kept.
    void Reset();
    // The list view asks for row's picture: its image-list index, -1 for none (yet).
    int GetRowImage(int row);
    // Puts a stored "m_list_mode" into effect: cell size, then view (which starts the worker).
    // The caller then rebuilds its rows with every image id reset to -1.
    ListModeChoice ApplyListMode(int mode);

    // The worker's loop body, one turn of it; the thread calls it and sleeps as told.
    WorkerTurn RunWorkerTurn();
    // The painter: called only by the worker.
    void PaintThumbnail(int row);

    // 256 MiB of 32-bit pixels: 256 pictures of 512 pixels, 1024 of 256, 4096 of 128.
    static constexpr std::int64_t kDefaultPictureBudget = std::int64_t{256} << 20;
    static constexpr int kDefaultMinimumPictures = 64;
    // The pictures kept are bounded: once they hold `bytes` of pixels (and at least
    // `minimumPictures`), the image list and the cache start again empty and the rows on screen are
    // painted anew. Call before the worker runs.
    void SetPictureBudget(std::int64_t bytes, int minimumPictures);
    int PicturesHeld() const { return picturesHeld_.load(); }

    int CellSize() const { return cellSize_.load(); }
    int RequestedCellSize() const { return requestedSize_.load(); }
    const ThumbnailCache& Cache() const { return cache_; }

private:
    void Rebuild(int size);
    void WorkerMain();
    // True when the image list was replaced or a replacement asked for, or a new cell size
    // requested, since the generation and cell size a paint started with.
    bool ListChangedSince(unsigned generation, int cellSize) const;
    bool OverPictureBudget() const;

    catalogue::ThumbnailRows& rows_;
    std::atomic<int> cellSize_{0};
    ThumbnailCache cache_;
    std::atomic<int> requestedSize_{0};
    ThumbnailImages* images_ = nullptr;
    ThumbnailListView* view_ = nullptr;
    std::atomic<bool> rebuilding_{false};
    std::atomic<bool> stopWorker_{false};
    std::atomic<bool> workerEnded_{false};
    // A Reset asked for while the worker runs; the worker carries it out.
    std::atomic<bool> resetRequested_{false};
    // Counts the replacements of the image list (Rebuild) and the resets asked for.
    std::atomic<unsigned> generation_{0};
    // Pictures in the image list, as the last paint reported.
    std::atomic<int> picturesHeld_{0};
    std::int64_t pictureBudget_ = kDefaultPictureBudget;
    int minimumPictures_ = kDefaultMinimumPictures;

    std::thread worker_;
};

}  // namespace imaging
