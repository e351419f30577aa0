#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "imaging/watermark_geometry.h"
#include "imaging/win32/gdiplus_images.h"
#include "imaging/win32/shell_thumbnails.h"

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

// From a file to a thumbnail cell: the first bitmap the sources yield, the watermark at that
// bitmap's size, scaled into a white cellSize square. Nothing when no source yields one.
std::optional<PaintedCell> PaintCellFromSources(const std::vector<BitmapSource>& sources, std::u16string_view file,
                                                int cellSize, const WatermarkSettings& watermark);

// The same with GDI+ decoding alone (no colour management); nothing when the file cannot be
// decoded or has more than maxPixels pixels.
std::optional<PaintedCell> PaintCellFromFile(std::u16string_view file, int cellSize, const WatermarkSettings& watermark,
                                             std::int64_t maxPixels = kMaxThumbnailSourcePixels);

}  // namespace imaging
