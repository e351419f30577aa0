#include "imaging/win32/gdiplus_images.h"

#include <wrl/client.h>

#include <cstring>
#include <new>
#include <vector>

#include "imaging/cell_fit.h"
#include "imaging/property_ids.h"
#include "platform/file.h"
#include "platform/win32/wide.h"

namespace imaging {

GdiPlusSession::GdiPlusSession() {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread on
    started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
}

GdiPlusSession::~GdiPlusSession() {
    if (started_) Gdiplus::GdiplusShutdown(token_);
}

bool StartGdiPlus() {
    // The token is not kept: GDI+ stays started until the process ends.
    static const bool started = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

std::optional<ImageSize> BitmapSize(Gdiplus::Bitmap* bitmap) {
    if (bitmap == nullptr) return std::nullopt;
    // A failed decode leaves a null native image, on which every call fails and sizes read 0.
    const UINT width = bitmap->GetWidth();
    const UINT height = bitmap->GetHeight();
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

// GDI+'s wrappers allocate with GdipAlloc through their own operator new, which answers null
// instead of throwing.

BitmapPtr LoadBitmapFromFile(std::u16string_view path, bool useColourManagement) {
    const std::wstring widePath = platform::ToWide(path);
    return BitmapPtr(new Gdiplus::Bitmap(widePath.c_str(), useColourManagement ? TRUE : FALSE));
}

MemoryBitmap LoadBitmapFromMemory(std::span<const std::uint8_t> bytes) {
    // A zero-size block cannot be locked.
    if (bytes.empty() || bytes.size() > kMaxImageBytes) return {};
    platform::GlobalMemory block(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!block) return {};
    void* data = ::GlobalLock(block.get());
    if (data == nullptr) return {};
    std::memcpy(data, bytes.data(), bytes.size());
    ::GlobalUnlock(block.get());
    Microsoft::WRL::ComPtr<IStream> stream;
    // The stream does not own the block: MemoryBitmap frees it after the bitmap.
    if (FAILED(::CreateStreamOnHGlobal(block.get(), FALSE, &stream))) return {};
    BitmapPtr bitmap(new Gdiplus::Bitmap(stream.Get(), TRUE));
    if (!bitmap) return {};
    return MemoryBitmap(std::move(block), std::move(bitmap));
}

MemoryBitmap LoadBitmapFromFileBytes(std::u16string_view path) {
    std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(path);
    if (!file) return {};
    const std::uint64_t size = file->Size();
    if (size == 0 || size > kMaxImageBytes) return {};
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::int64_t got = file->Read(bytes.data() + filled, bytes.size() - filled);
        if (got <= 0) return {};  // the file shrank or could not be read
        filled += static_cast<std::size_t>(got);
    }
    return LoadBitmapFromMemory(bytes);
}

BitmapPtr BitmapFromHBITMAP(HBITMAP bitmap) {
    if (bitmap == nullptr) return nullptr;
    // FromHBITMAP allocates the wrapper with GDI+'s allocator; the pixels are copied.
    return BitmapPtr(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
}

BitmapPtr BlankBitmap(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    BitmapPtr bitmap(new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB));
    if (!BitmapSize(bitmap.get())) return nullptr;
    return bitmap;
}

GdiBitmap BitmapToHBITMAP(Gdiplus::Bitmap* bitmap) {
    if (!BitmapSize(bitmap)) return GdiBitmap();
    HBITMAP handle = nullptr;
    // Transparent black as background: transparent pixels come out black.
    if (bitmap->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &handle) != Gdiplus::Ok) return GdiBitmap();
    return GdiBitmap(handle);
}

BitmapPtr ScaleIntoCell(Gdiplus::Bitmap* source, int cellSize) {
    const std::optional<ImageSize> size = BitmapSize(source);
    if (!size) return nullptr;
    const std::optional<CellPlacement> placement = FitIntoCell(size->width, size->height, cellSize);
    if (!placement) return nullptr;
    BitmapPtr cell = BlankBitmap(cellSize, cellSize);
    if (!cell) return nullptr;
    Gdiplus::Graphics graphics(cell.get());
    // A failed step leaves the cell white or empty; painting goes on.
    graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // Clamped edges: the picture's border is not blended with the transparent outside.
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(source, Gdiplus::Rect(placement->x, placement->y, placement->width, placement->height), 0, 0,
                       size->width, size->height, Gdiplus::UnitPixel, &attributes);
    return cell;
}

std::vector<std::uint32_t> PropertyTagIds(Gdiplus::Bitmap* bitmap) {
    std::vector<std::uint32_t> ids;
    if (!BitmapSize(bitmap)) return ids;
    UINT totalSize = 0;
    UINT count = 0;
    if (bitmap->GetPropertySize(&totalSize, &count) != Gdiplus::Ok || count == 0) return ids;
    constexpr UINT kMaxPropertyBytes = 16u << 20;
    if (totalSize > kMaxPropertyBytes || static_cast<std::uint64_t>(count) * sizeof(Gdiplus::PropertyItem) > totalSize) {
        return ids;
    }
    try {
        // PropertyItem holds pointers: the buffer is 8-byte aligned.
        std::vector<std::uint64_t> buffer((totalSize + 7) / 8);
        auto* items = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
        if (bitmap->GetAllPropertyItems(totalSize, count, items) != Gdiplus::Ok) return ids;
        ids.reserve(count);
        for (UINT i = 0; i < count; ++i) ids.push_back(items[i].id);
    } catch (const std::bad_alloc&) {
        ids.clear();
    }
    return ids;
}

void ShowPropertyItemIds(std::u16string_view path) {
    std::u16string text;
    {
        const BitmapPtr bitmap = LoadBitmapFromFile(path, false);
        try {
            text = FormatPropertyTagIds(PropertyTagIds(bitmap.get()));
        } catch (const std::bad_alloc&) {
            text.clear();
        }
    }
    const std::wstring wide = platform::ToWide(text);
    ::MessageBoxW(nullptr, wide.c_str(), nullptr, MB_OK);
}

}  // namespace imaging
