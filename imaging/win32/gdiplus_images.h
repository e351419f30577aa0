#pragma once

#include <windows.h>
// objidl.h before gdiplus.h: GDI+ names IStream in its declarations.
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/win32/handles.h"

// The program's layer over GDI+: start-up, decoding from a file or from memory, conversion to and
// from Windows bitmaps, and scaling into a thumbnail cell. Safe on any thread once GDI+ is started.
namespace imaging {

// A Windows bitmap handle, deleted with DeleteObject.
using GdiBitmap = platform::GdiObject<HBITMAP>;

// GDI+ bitmaps are freed with GDI+'s own allocator through the wrapper's operator delete.
using BitmapPtr = std::unique_ptr<Gdiplus::Bitmap>;

// GDI+ started for the lifetime of the object (tests, tools).
class GdiPlusSession {
public:
    GdiPlusSession();
    ~GdiPlusSession();
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;
    bool Started() const { return started_; }

private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

// Starts GDI+ once for the process and leaves it started until the process ends: the thumbnail
// worker may still draw while the process goes down. Later calls do nothing. True when started.
bool StartGdiPlus();

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size of a decoded bitmap; nothing for no bitmap or one GDI+ could not decode.
std::optional<ImageSize> BitmapSize(Gdiplus::Bitmap* bitmap);

// GDI+ decodes the file itself. The object exists also when decoding failed (BitmapSize then
// gives nothing); null only when GDI+ could not allocate it.
BitmapPtr LoadBitmapFromFile(std::u16string_view path, bool useColourManagement);

// A bitmap decoded from a memory stream with colour management on, with the memory block it
// reads from (GDI+ may read it lazily, so the block goes after the bitmap).
class MemoryBitmap {
public:
    MemoryBitmap() = default;
    MemoryBitmap(platform::GlobalMemory block, BitmapPtr bitmap) : block_(std::move(block)), bitmap_(std::move(bitmap)) {}
    Gdiplus::Bitmap* get() const { return bitmap_.get(); }
    explicit operator bool() const { return bitmap_ != nullptr; }

private:
    platform::GlobalMemory block_;  // declared first: destroyed after the bitmap
    BitmapPtr bitmap_;
};

// Decodes bytes from memory. Empty (no bitmap) for no bytes, more than kMaxImageBytes, or a failed
// allocation or stream; a bitmap that failed to decode is returned like LoadBitmapFromFile's.
MemoryBitmap LoadBitmapFromMemory(std::span<const std::uint8_t> bytes);
// Reads the whole file and decodes it from memory. Empty when the file cannot be read or is empty.
MemoryBitmap LoadBitmapFromFileBytes(std::u16string_view path);
// Largest image file decoded from memory.
inline constexpr std::uint64_t kMaxImageBytes = 256u << 20;

// A copy of a Windows bitmap (no palette); the handle stays the caller's.
BitmapPtr BitmapFromHBITMAP(HBITMAP bitmap);
// An empty 32-bit ARGB bitmap to draw into; null for no area.
BitmapPtr BlankBitmap(int width, int height);
// A Windows bitmap of a GDI+ bitmap; transparent pixels become black. Null when the bitmap is
// missing or was not decoded.
GdiBitmap BitmapToHBITMAP(Gdiplus::Bitmap* bitmap);

// A cellSize square, opaque white, with source drawn centred at its fit (aspect kept, enlarged or
// reduced to span the cell's width or height), high-quality bicubic. Null when source is not
// decoded or cellSize is not positive.
BitmapPtr ScaleIntoCell(Gdiplus::Bitmap* source, int cellSize);

// The property tag ids of a decoded bitmap in GDI+'s order; empty for none, for a bitmap that was
// not decoded, or when the items would take more than 16 MiB.
std::vector<std::uint32_t> PropertyTagIds(Gdiplus::Bitmap* bitmap);

// Developer diagnostic "Properity GDI+ (Beta)": a message box (no owner, default caption) listing
// the property tag ids of the picture at path, one per line; empty when it cannot be decoded.
void ShowPropertyItemIds(std::u16string_view path);

}  // namespace imaging
