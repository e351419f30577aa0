#include "imaging/win32/list_view_thumbnails.h"

#include <ole2.h>

#include <utility>

#include "imaging/win32/watermark_renderer.h"
#include "platform/win32/handles.h"

namespace imaging {

namespace {

HIMAGELIST CreateCellImageList(int cellSize) {
    // 32-bit colour, no mask, initial capacity 0, growth 1, on white.
    HIMAGELIST imageList = ::ImageList_Create(cellSize, cellSize, ILC_COLOR32, 0, 1);
    if (imageList != nullptr) ::ImageList_SetBkColor(imageList, RGB(255, 255, 255));
    return imageList;
}

// Room around a thumbnail cell in the icon view's grid, in pixels.
constexpr int kIconMargin = 24;

// The height of one line of the list view's label text.
int LabelLineHeight(HWND listView) {
    int height = 16;
    const platform::WindowDc dc(listView);
    if (!dc) return height;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(listView, WM_GETFONT, 0, 0));
    const platform::SelectedObject selected(dc.get(), font);
    TEXTMETRICW metrics{};
    if (::GetTextMetricsW(dc.get(), &metrics)) height = metrics.tmHeight;
    return height;
}

}  // namespace

ListViewThumbnails::ListViewThumbnails(HWND listView, const WatermarkSettings& watermark)
    : listView_(listView), watermark_(watermark) {
    // The image lists are ours: without this style the list view would destroy the attached one
    // when it goes, and our destructor would destroy it a second time.
    const LONG_PTR style = ::GetWindowLongPtrW(listView_, GWL_STYLE);
    if ((style & LVS_SHAREIMAGELISTS) == 0) ::SetWindowLongPtrW(listView_, GWL_STYLE, style | LVS_SHAREIMAGELISTS);
}

ListViewThumbnails::~ListViewThumbnails() {
    // The view lets go of the list before imageList_ destroys it.
    if (imageList_ && ::IsWindow(listView_)) {
        ::SendMessageW(listView_, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        ::SendMessageW(listView_, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    }
}

bool ListViewThumbnails::IsRowVisible(int row) {
    if (row < 0) return false;
    if (::SendMessageW(listView_, LVM_ISITEMVISIBLE, static_cast<WPARAM>(row), 0) != 0) return true;
    // Wine 8 answers LVM_ISITEMVISIBLE with 0 for every row of an owner-data list; the row's
    // rectangle against the client area gives the same answer on both.
    RECT item{};
    item.left = LVIR_BOUNDS;
    if (::SendMessageW(listView_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) == 0) {
        return false;
    }
    RECT client{};
    RECT overlap{};
    return ::GetClientRect(listView_, &client) && ::IntersectRect(&overlap, &item, &client);
}

void ListViewThumbnails::RedrawRow(int row) {
    ::SendMessageW(listView_, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
}

void ListViewThumbnails::SetViewStyle(ListViewStyle style) {
    const LONG_PTR old = ::GetWindowLongPtrW(listView_, GWL_STYLE);
    LONG_PTR wanted = old & ~static_cast<LONG_PTR>(LVS_REPORT | LVS_SMALLICON);
    if (style == ListViewStyle::kDetails) wanted |= LVS_REPORT;
    // Writing the style costs the list view a full re-layout: only when it changes.
    if (wanted != old) ::SetWindowLongPtrW(listView_, GWL_STYLE, wanted);
}

void ListViewThumbnails::OnWorkerStart() {
    oleStarted_ = SUCCEEDED(::OleInitialize(nullptr));
    HIMAGELIST current = nullptr;
    {
        std::lock_guard<std::mutex> lock(imageListLock_);
        current = imageList_.get();
    }
    if (current != nullptr) Attach(current);
}

void ListViewThumbnails::OnWorkerEnd() {
    if (oleStarted_) ::OleUninitialize();
    oleStarted_ = false;
}

void ListViewThumbnails::Attach(HIMAGELIST imageList) {
    ::SendMessageW(listView_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList));
    ::SendMessageW(listView_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(imageList));
}

void ListViewThumbnails::Recreate(int cellSize) {
    platform::ImageListHandle created(cellSize > 0 ? CreateCellImageList(cellSize) : nullptr);
    const HIMAGELIST fresh = created.get();
    platform::ImageListHandle old;
    {
        std::lock_guard<std::mutex> lock(imageListLock_);
        old = std::exchange(imageList_, std::move(created));
        imageListCellSize_ = fresh != nullptr ? cellSize : 0;
    }
    // The new list is attached before the old one goes, so the view never paints from a
    // destroyed list; sent without the lock (the view's thread may be painting through us).
    Attach(fresh);
    old.reset();
    // The grid for the new cell: the list view keeps the item size it had when its view last
    // changed (Wine), so it is told the spacing outright: the cell, its margins and two lines of
    // label text.
    if (fresh != nullptr) {
        const int spacingX = cellSize + kIconMargin;
        const int spacingY = cellSize + kIconMargin + 2 * LabelLineHeight(listView_);
        ::SendMessageW(listView_, LVM_SETICONSPACING, 0, MAKELPARAM(spacingX, spacingY));
        if ((::GetWindowLongPtrW(listView_, GWL_STYLE) & LVS_TYPEMASK) == LVS_ICON) {
            ::SendMessageW(listView_, LVM_ARRANGE, LVA_DEFAULT, 0);
        }
    }
    // The cache went with the old list: the view asks again for the rows it shows.
    ::InvalidateRect(listView_, nullptr, FALSE);
}

std::optional<PaintedThumbnail> ListViewThumbnails::Paint(std::u16string_view file, int cellSize) {
    // The thumbnail cache and the shell's extractor where the system has them, GDI+ always.
    static const std::vector<BitmapSource> sources = SystemBitmapSources(kMaxThumbnailSourcePixels);
    std::optional<PaintedCell> cell = PaintCellFromSources(sources, file, cellSize, watermark_);
    if (!cell) return std::nullopt;
    PaintedThumbnail painted;
    painted.sourceWidth = cell->sourceWidth;
    painted.sourceHeight = cell->sourceHeight;
    std::lock_guard<std::mutex> lock(imageListLock_);
    if (!imageList_) return painted;
    painted.countBefore = ::ImageList_GetImageCount(imageList_.get());
    // A cell painted for a size the list no longer has would be cut into pieces: not added.
    if (imageListCellSize_ == cellSize) painted.index = ::ImageList_Add(imageList_.get(), cell->bitmap.get(), nullptr);
    return painted;
}

int ListViewThumbnails::ImageCount() {
    std::lock_guard<std::mutex> lock(imageListLock_);
    return imageList_ ? ::ImageList_GetImageCount(imageList_.get()) : 0;
}

HIMAGELIST ListViewThumbnails::CurrentImageList() {
    std::lock_guard<std::mutex> lock(imageListLock_);
    return imageList_.get();
}

LRESULT OnGetDispInfo(ThumbnailList& list, NMLVDISPINFOW* info) {
    if (info == nullptr) return 0;
    LVITEMW& item = info->item;
    if ((item.mask & LVIF_IMAGE) != 0 && item.iSubItem == 0) item.iImage = list.GetRowImage(item.iItem);
    return 0;
}

}  // namespace imaging
