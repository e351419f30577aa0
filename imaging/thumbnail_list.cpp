#include "imaging/thumbnail_list.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace imaging {

namespace {

constexpr auto kWorkerSleep = std::chrono::milliseconds(50);

}  // namespace

ThumbnailList::~ThumbnailList() { StopWorker(); }

void ThumbnailList::SetPictureBudget(std::int64_t bytes, int minimumPictures) {
    pictureBudget_ = bytes;
    minimumPictures_ = minimumPictures;
}

bool ThumbnailList::OverPictureBudget() const {
    const std::int64_t cell = cellSize_;
    const std::int64_t held = picturesHeld_;
    return held >= minimumPictures_ && held * cell * cell * 4 >= pictureBudget_;
}

void ThumbnailList::SetListWindow(ThumbnailListView* view, ThumbnailImages* images) {
    view_ = view;
    images_ = images;
}

void ThumbnailList::SetCellSize(int size) {
    requestedSize_ = size;
    if (!worker_.joinable()) Rebuild(size);
}

void ThumbnailList::ShowDetails() {
    if (view_ != nullptr) view_->SetViewStyle(ListViewStyle::kDetails);
    StartWorker();
}

void ThumbnailList::ShowThumbnails() {
    if (view_ != nullptr) view_->SetViewStyle(ListViewStyle::kIcons);
    StartWorker();
}

bool ThumbnailList::StartWorker() {
    if (worker_.joinable()) return true;
    try {
        stopWorker_ = false;
        workerEnded_ = false;
        worker_ = std::thread(&ThumbnailList::WorkerMain, this);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void ThumbnailList::StopWorker() {
    stopWorker_ = true;
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void ThumbnailList::Reset() {
    if (!worker_.joinable()) {
        Rebuild(cellSize_);
        return;
    }
    // Counted at once, so a picture being painted now for the rows that are gone is not kept. The
    // image list itself is replaced by the worker: replaced from two threads, the view could be
    // left holding a list the other thread had destroyed.
    ++generation_;
    resetRequested_ = true;
    cache_.Clear();
}

int ThumbnailList::GetRowImage(int row) {
    try {
        return cache_.Request(rows_.GetItemKey(row), row);
    } catch (const std::exception&) {
        return -1;
    }
}

ListModeChoice ThumbnailList::ApplyListMode(int mode) {
    const ListModeChoice choice = ChooseListMode(mode);
    if (choice.cellSize) SetCellSize(*choice.cellSize);
    if (choice.style == ListViewStyle::kDetails) {
        ShowDetails();
    } else {
        ShowThumbnails();
    }
    return choice;
}

void ThumbnailList::Rebuild(int size) {
    ++generation_;
    picturesHeld_ = 0;
    rebuilding_ = true;
    // Emptied before the new list is attached: the view asks again for the rows it shows as soon
    // as it has the new list, and those requests must stay.
    cache_.Clear();
    if (images_ != nullptr) images_->Recreate(size);
    cellSize_ = size;
    rebuilding_ = false;
}

WorkerTurn ThumbnailList::RunWorkerTurn() {
    try {
        const bool reset = resetRequested_.exchange(false);
        const int requested = requestedSize_;
        if (reset || requested != cellSize_) Rebuild(requested);
        if (rebuilding_ || cache_.Empty()) return WorkerTurn::kSleep;
        // Entries of a cache emptied meanwhile are not marked in the new one.
        const unsigned generation = generation_;
        std::optional<std::u16string> after;
        while (!stopWorker_) {
            if (rebuilding_) return WorkerTurn::kSleep;
            auto next = cache_.Next(after);
            if (!next) break;
            const auto& [key, entry] = *next;
            if (entry.state != PaintState::kPainted) {
                // Asked without the cache lock: the view's thread may be waiting for it.
                const bool visible = view_ != nullptr && view_->IsRowVisible(entry.row);
                if (visible && OverPictureBudget()) {
                    // The pictures of rows scrolled past go; the view asks again for the rows
                    // it shows.
                    Rebuild(cellSize_);
                    rows_.ResetItemImageIds();
                    return WorkerTurn::kRestart;
                }
                if (visible) PaintThumbnail(entry.row);
                if (generation_ != generation) return WorkerTurn::kRestart;
                // Painted also when the painter gave up: an undecodable file is not tried again
                // before the next rebuild.
                cache_.SetState(key, visible ? PaintState::kPainted : PaintState::kHidden);
            }
            if (resetRequested_ || requestedSize_ != cellSize_) return WorkerTurn::kRestart;
            std::this_thread::yield();
            after = key;
        }
    } catch (const std::exception&) {
        // Out of memory in a key copy: try again on a later turn.
    }
    return WorkerTurn::kSleep;
}

bool ThumbnailList::ListChangedSince(unsigned generation, int cellSize) const {
    return generation_ != generation || resetRequested_ || requestedSize_ != cellSize || cellSize_ != cellSize;
}

void ThumbnailList::PaintThumbnail(int row) {
    // Taken before the extraction, which is slow: a view change or a list reset meanwhile shows as
    // a change, and the picture is not kept.
    const unsigned generation = generation_;
    const int cellSize = cellSize_;
    // A replacement of the image list is due: nothing is painted into the old one.
    if (ListChangedSince(generation, cellSize)) return;
    if (rows_.GetItemImageId(row) != -1) return;
    const std::u16string file = rows_.GetItemFile(row);
    if (file.empty()) return;
    const bool started = !ListChangedSince(generation, cellSize);
    std::optional<PaintedThumbnail> painted;
    if (started) {
        rows_.SetItemImageId(row, -2);
        if (images_ != nullptr) painted = images_->Paint(file, cellSize);
    }
    // Done with the file before anything is stored: a row whose picture is stored has its file gone.
    rows_.ReleaseItemFile(file);
    if (!started) return;
    const bool kept = painted && !ListChangedSince(generation, cellSize);
    if (kept) {
        rows_.SetItemImageId(row, painted->countBefore);
        cache_.StorePainted(file, row, painted->index);
        if (painted->index >= 0) picturesHeld_ = painted->countBefore + 1;
        rows_.SetItemImageSize(row, painted->sourceWidth, painted->sourceHeight);
    }
    if (ListChangedSince(generation, cellSize)) {
        // The picture, or the failure to make one, belongs to the list of before: the row now in
        // this place has none yet and is painted for the new list. (What was stored in the cache
        // goes with the rebuild the change brings.)
        rows_.SetItemImageId(row, -1);
        if (kept) rows_.SetItemImageSize(row, 0, 0);
    } else if (kept && view_ != nullptr) {
        view_->RedrawRow(row);
    }
}

void ThumbnailList::WorkerMain() {
    // A thread entry point: nothing may escape it.
    try {
        if (images_ != nullptr) images_->OnWorkerStart();
        while (!stopWorker_) {
            if (RunWorkerTurn() == WorkerTurn::kSleep && !stopWorker_) std::this_thread::sleep_for(kWorkerSleep);
        }
        if (images_ != nullptr) images_->OnWorkerEnd();
    } catch (...) {
    }
    workerEnded_ = true;
}

}  // namespace imaging
