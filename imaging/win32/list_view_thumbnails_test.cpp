#include "imaging/win32/list_view_thumbnails.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/win32/gdiplus_images.h"
#include "tests/test_files.h"

namespace {

using namespace imaging;
using testing_files::DataPath;

// DestroyWindow works only on the thread that created the window, so a Window must be released on
// the test's thread.
struct WindowDeleter {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// Rows whose files are fixtures; the key is the file.
class FixtureItems : public catalogue::ThumbnailRows {
public:
    std::vector<std::u16string> files;
    std::vector<int> ids;
    std::u16string GetItemKey(int row) override { return files.at(static_cast<std::size_t>(row)); }
    std::u16string GetItemFile(int row) override { return files.at(static_cast<std::size_t>(row)); }
    void SetItemImageId(int row, int id) override { ids.at(static_cast<std::size_t>(row)) = id; }
    int GetItemImageId(int row) override { return ids.at(static_cast<std::size_t>(row)); }
    void ReleaseItemFile(std::u16string_view) override {}
    void SetItemImageSize(int, int, int) override {}
    void ResetItemImageIds() override { ids.assign(ids.size(), -1); }
};

// Members go in reverse order, the window before the GDI+ session, and both after the test body's
// locals. A ListViewThumbnails in a test can therefore still detach its image list from a live
// window.
class ListViewThumbnailsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.Started());
        // Registers the list view's window class, without which CreateWindowExW would fail.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
        ASSERT_TRUE(::InitCommonControlsEx(&controls));
        window_.reset(::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0,
                                        0, 600, 400, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
        ASSERT_NE(window_.get(), nullptr);
        LVCOLUMNW column{};
        // Only the width is marked as set, so the column has no heading text.
        column.mask = LVCF_WIDTH;
        column.cx = 300;
        ::SendMessageW(window_.get(), LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
    HWND List() const { return window_.get(); }
    // Lets the list view lay itself out, as the dialog's message loop would.
    static void PumpMessages() {
        // PeekMessageW returns at once when the queue is empty, so this ends where a GetMessageW
        // loop would wait.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

private:
    GdiPlusSession session_;
    Window window_;
};

TEST_F(ListViewThumbnailsTest, ViewStyleAndSharedImageLists) {
    ListViewThumbnails thumbnails(List(), WatermarkSettings{});
    const auto style = [&] { return ::GetWindowLongPtrW(List(), GWL_STYLE); };
    EXPECT_NE(style() & LVS_SHAREIMAGELISTS, 0);
    thumbnails.SetViewStyle(ListViewStyle::kIcons);
    // LVS_ICON is 0, so it cannot be tested as a bit; the masked type bits are compared instead.
    // The LVS_OWNERDATA check shows that a view change keeps the other style bits.
    EXPECT_EQ(style() & LVS_TYPEMASK, LVS_ICON);
    EXPECT_NE(style() & LVS_OWNERDATA, 0);
    thumbnails.SetViewStyle(ListViewStyle::kDetails);
    EXPECT_EQ(style() & LVS_TYPEMASK, LVS_REPORT);
    thumbnails.Recreate(128);
    const auto normal = reinterpret_cast<HIMAGELIST>(::SendMessageW(List(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    const auto small = reinterpret_cast<HIMAGELIST>(::SendMessageW(List(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(normal, nullptr);
    // One image list serves both sizes, so an index means the same picture in either view.
    EXPECT_EQ(normal, small);
    int width = 0, height = 0;
    ASSERT_TRUE(::ImageList_GetIconSize(normal, &width, &height));
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
}

TEST_F(ListViewThumbnailsTest, WorkerTurnPaintsVisibleRowsIntoTheImageList) {
    ListViewThumbnails thumbnails(List(), WatermarkSettings{});
    FixtureItems items;
    ThumbnailList list(items);
    items.files = {DataPath(u"images/red_16x8.jpg"), DataPath(u"images/not_a_picture.png"),
                   DataPath(u"images/green_5x7.gif")};
    items.ids.assign(items.files.size(), -1);
    ::SendMessageW(List(), LVM_SETITEMCOUNT, items.files.size(), 0);
    list.SetListWindow(&thumbnails, &thumbnails);
    list.SetCellSize(16);
    PumpMessages();
    // 400 pixels high, rows of about 17: the first rows are on screen, row 1000 is not.
    ::SendMessageW(List(), LVM_SETITEMCOUNT, 2000, 0);
    EXPECT_TRUE(thumbnails.IsRowVisible(0));
    EXPECT_TRUE(thumbnails.IsRowVisible(2));
    EXPECT_FALSE(thumbnails.IsRowVisible(1000));
    EXPECT_FALSE(thumbnails.IsRowVisible(-1));
    ::SendMessageW(List(), LVM_SETITEMCOUNT, items.files.size(), 0);
    EXPECT_FALSE(thumbnails.IsRowVisible(3));
    for (int row = 0; row < 3; ++row) list.GetRowImage(row);
    // Run on this thread: the list view's messages are then plain calls.
    list.RunWorkerTurn();
    // Painted in key order: green_5x7.gif, then not_a_picture.png (undecodable), then red_16x8.jpg.
    EXPECT_EQ(items.ids, (std::vector<int>{1, -2, 0}));
    EXPECT_EQ(thumbnails.ImageCount(), 2);
    EXPECT_EQ(list.GetRowImage(0), 1);
    EXPECT_EQ(list.GetRowImage(1), -1);
    EXPECT_EQ(list.GetRowImage(2), 0);
    // The pictures are the cells painted for 16 pixels.
    const auto imageList = reinterpret_cast<HIMAGELIST>(::SendMessageW(List(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    IMAGEINFO info{};
    ASSERT_TRUE(::ImageList_GetImageInfo(imageList, 0, &info));
    EXPECT_EQ(info.rcImage.right - info.rcImage.left, 16);
    EXPECT_EQ(info.rcImage.bottom - info.rcImage.top, 16);
    // A rebuild at another size empties the list and the cache.
    list.SetCellSize(128);
    EXPECT_EQ(thumbnails.ImageCount(), 0);
    EXPECT_TRUE(list.Cache().Empty());
}

TEST_F(ListViewThumbnailsTest, DisplayInfoAnswersOnlyTheFirstColumnsImage) {
    FixtureItems items;
    ThumbnailList list(items);
    items.files = {u"C:\\a.png", u"C:\\b.png"};
    items.ids.assign(2, -1);
    list.SetCellSize(16);
    NMLVDISPINFOW info{};
    info.item.mask = LVIF_IMAGE | LVIF_TEXT;
    info.item.iItem = 1;
    info.item.iImage = 77;
    EXPECT_EQ(OnGetDispInfo(list, &info), 0);
    EXPECT_EQ(info.item.iImage, -1);
    EXPECT_EQ(list.Cache().Find(u"C:\\b.png")->row, 1);
    info.item.iImage = 77;
    info.item.iSubItem = 1;
    OnGetDispInfo(list, &info);
    EXPECT_EQ(info.item.iImage, 77);
    info.item.iSubItem = 0;
    info.item.mask = LVIF_TEXT;
    OnGetDispInfo(list, &info);
    EXPECT_EQ(info.item.iImage, 77);
    EXPECT_EQ(list.Cache().Size(), 1u);
    EXPECT_EQ(OnGetDispInfo(list, nullptr), 0);
}

// Runs an action inside the list view's handling of the first LVM_SETIMAGELIST that attaches
// another list than `known`: the sender (the worker) then waits in SendMessage between replacing
// the list and attaching it. Counts the LVM_SETICONSPACING messages, the last ones of a
// replacement. One at a time (the window procedure reaches it through a static).
class ImageListMessages {
public:
    ImageListMessages(HWND list, HIMAGELIST known, std::function<void()> action)
        : list_(list), known_(known), action_(std::move(action)) {
        current_ = this;
        original_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ImageListMessages::Procedure)));
    }
    ~ImageListMessages() {
        ::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        current_ = nullptr;
    }
    ImageListMessages(const ImageListMessages&) = delete;
    ImageListMessages& operator=(const ImageListMessages&) = delete;
    int SpacingMessages() const { return spacing_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        ImageListMessages* self = current_;
        if (message == LVM_SETICONSPACING) ++self->spacing_;
        if (message == LVM_SETIMAGELIST && self->action_ && reinterpret_cast<HIMAGELIST>(lParam) != self->known_) {
            std::exchange(self->action_, nullptr)();
        }
        return ::CallWindowProcW(self->original_, window, message, wParam, lParam);
    }

    static inline ImageListMessages* current_ = nullptr;
    HWND list_;
    HIMAGELIST known_;
    std::function<void()> action_;
    WNDPROC original_ = nullptr;
    int spacing_ = 0;
};

// Handles the messages the worker sends until done() holds; false when it did not within a generous
// safety net (a hang then fails instead of blocking the run).
template <typename Done>
bool HandleWorkerMessagesUntil(Done&& done) {
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

// The list reset command while the worker replaced the image list for a new cell size: both
// threads swapped, attached and destroyed image lists, and the view was left holding the one the
// interface thread had destroyed.
TEST_F(ListViewThumbnailsTest, ResetWhileTheWorkerReplacesTheImageListLeavesTheViewALiveList) {
    ListViewThumbnails thumbnails(List(), WatermarkSettings{});
    FixtureItems items;
    ThumbnailList list(items);
    list.SetListWindow(&thumbnails, &thumbnails);
    list.SetCellSize(16);
    ImageListMessages messages(List(), thumbnails.CurrentImageList(), [&] { list.Reset(); });
    ASSERT_TRUE(list.StartWorker());
    list.SetCellSize(128);
    // The 128-pixel list attached (the reset ran while the worker waited for that), and a reset
    // list after it.
    const bool done = HandleWorkerMessagesUntil([&] { return messages.SpacingMessages() >= 2; });
    list.RequestWorkerStop();
    EXPECT_TRUE(HandleWorkerMessagesUntil([&] { return list.WorkerStopped(); })) << "the worker did not stop";
    list.StopWorker();
    ASSERT_TRUE(done) << "the image list was not replaced twice";

    const HIMAGELIST current = thumbnails.CurrentImageList();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(::SendMessageW(List(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0)), current);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(::SendMessageW(List(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)), current);
    int width = 0, height = 0;
    ASSERT_TRUE(::ImageList_GetIconSize(current, &width, &height));
    EXPECT_EQ(width, 128);
}

}  // namespace
