#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "imaging/thumbnail_list.h"
#include "imaging/watermark_geometry.h"
#include "platform/win32/handles.h"

namespace imaging {

// The image list view of the main dialog as the thumbnail list sees it: visibility and redraw
// through messages to the list view, the thumbnail image list it shows, and the GDI+ painter.
// The worker calls it from its own thread; the messages are sent to the list view's thread, so no
// lock of this object is held while sending.
class ListViewThumbnails : public ThumbnailListView, public ThumbnailImages {
public:
    // Gives listView the LVS_SHAREIMAGELISTS style (this object owns the image lists). watermark is read by every paint
    // and must not change once the worker runs.
    ListViewThumbnails(HWND listView, const WatermarkSettings& watermark);
    ~ListViewThumbnails() override;
    ListViewThumbnails(const ListViewThumbnails&) = delete;
    ListViewThumbnails& operator=(const ListViewThumbnails&) = delete;

    bool IsRowVisible(int row) override;
    void RedrawRow(int row) override;
    void SetViewStyle(ListViewStyle style) override;

    // OLE for the worker thread (the shell's picture sources need it), then the image list attached.
    void OnWorkerStart() override;
    void OnWorkerEnd() override;
    void Recreate(int cellSize) override;
    std::optional<PaintedThumbnail> Paint(std::u16string_view file, int cellSize) override;

    // Pictures in the image list now.
    int ImageCount();
    // The image list now (this object owns it).
    HIMAGELIST CurrentImageList();

private:
    void Attach(HIMAGELIST imageList);

    HWND listView_;
    WatermarkSettings watermark_;
    // Guards imageList_ (the handle and the adds to it).
    std::mutex imageListLock_;
    platform::ImageListHandle imageList_;
    int imageListCellSize_ = 0;
    // Whether OnWorkerStart initialised OLE (touched by the worker thread only).
    bool oleStarted_ = false;
};

// Answers the picture part of a display-info request of the image list: for LVIF_IMAGE of column 0
// the row's image-list index (-1 while there is none). Other requests are left alone. Returns 0.
LRESULT OnGetDispInfo(ThumbnailList& list, NMLVDISPINFOW* info);

}  // namespace imaging
