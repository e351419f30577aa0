#pragma once

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

#include "imaging/win32/gdiplus_images.h"

// The ways from an image file to a Windows bitmap for its thumbnail, in the order the painter
// tries them: the Windows thumbnail cache, the shell's image extractor, GDI+ decoding.
namespace imaging {

// A bitmap of about `size` pixels for the file (its own size for GDI+), or none.
using BitmapSource = std::function<GdiBitmap(std::u16string_view file, int size)>;

// The Windows thumbnail cache (IThumbnailCache), forced extraction scaled to the requested size.
// Tried only once the process-wide cache object exists; it is created on the first call and kept
// (on a system without one, Wine among them, this source never answers).
GdiBitmap ThumbnailFromCache(std::u16string_view file, int size);

// The shell's image extractor of the file's folder (IExtractImage), size by size, 32-bit colour.
GdiBitmap ThumbnailFromExtractor(std::u16string_view file, int size);

// GDI+ decoding without colour management, refused above maxPixels pixels.
GdiBitmap ThumbnailFromDecoder(std::u16string_view file, std::int64_t maxPixels);

// The three sources in their order.
std::vector<BitmapSource> SystemBitmapSources(std::int64_t maxPixels);

// The first bitmap a source yields, or none.
GdiBitmap FirstBitmap(const std::vector<BitmapSource>& sources, std::u16string_view file, int size);

}  // namespace imaging
