#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "imaging/watermark_geometry.h"
#include "imaging/win32/gdiplus_images.h"

namespace imaging {

// Writes the semi-transparent watermark text across rectangle of the surface, as the settings
// say; nothing when "m_watermark_use" is 0 or no font size fits. The world transform is reset on
// entry and exit; interpolation and smoothing are left at high quality. Failed GDI+ steps are
// ignored.
void DrawWatermark(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rectangle, const WatermarkSettings& settings);

// A picture painted into its thumbnail cell, as a Windows bitmap, with the source's size.
struct PaintedCell {
    GdiBitmap bitmap;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

// Largest picture painted as a thumbnail, in pixels: the painter holds up to three 32-bit copies of
// the source, so a bigger one (about 1 GiB each) counts as undecodable.
inline constexpr std::int64_t kMaxThumbnailSourcePixels = 256 << 20;

// The GDI+ way from a file to a thumbnail cell: decode (no colour management), watermark at the
// source's size, scale into a white cellSize square. Nothing when the file cannot be decoded or
// has more than maxPixels pixels.
std::optional<PaintedCell> PaintCellFromFile(std::u16string_view file, int cellSize,
                                             const WatermarkSettings& watermark,
                                             std::int64_t maxPixels = kMaxThumbnailSourcePixels);

}  // namespace imaging
