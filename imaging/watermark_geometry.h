#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace imaging {

// The watermark settings, as read from "m_watermark_*".
struct WatermarkSettings {
    int use = 0;             // "m_watermark_use": 0 draws nothing
    int mode = 0;            // "m_watermark_mode": 0 descending, 1 horizontal, 2 ascending; others as 0
    std::u16string text = u"COPY";
    std::u16string font = u"Tahoma";
    int bold = 1;
    int italic = 1;
    int transparent = 30;    // "m_watermark_tranparent": opacity in per cent
    int color = 0xFFFFFF;    // 0x00BBGGRR
};

// Alpha of the text: integer part of opacity x 0.01 x 255, kept within 0 to 255.
int WatermarkAlpha(int transparent);
// The brush colour as ARGB from a 0x00BBGGRR colour value and the opacity.
std::uint32_t WatermarkArgb(int color, int transparent);
// GDI+ font style bits: 1 bold, 2 italic.
int WatermarkFontStyle(const WatermarkSettings& settings);

// Size of a measured text block.
struct TextBox {
    float width = 0;
    float height = 0;
};
// Measures the text at an em size in points; nothing when no font could be made at that size.
using MeasureText = std::function<std::optional<TextBox>(int emSize)>;

// The surface transform and the point the centred text block is drawn at.
struct WatermarkPlacement {
    // Translation applied after the rotation (only mode 2 translates).
    float translateX = 0;
    float translateY = 0;
    // Rotation in degrees, positive clockwise on screen (y grows downwards).
    float rotation = 0;
    float anchorX = 0;
    float anchorY = 0;
};

// Everything DrawWatermark needs besides the surface.
struct WatermarkPlan {
    int emSize = 0;
    WatermarkPlacement placement;
    std::uint32_t argb = 0;
    int fontStyle = 0;
};

// Angle of the text in degrees: the diagonal's, or 0 in mode 1.
double WatermarkAngle(int mode, float width, float height);
// The largest em size (start H x 0.1, lowered by 2) whose rotated box fits strictly inside the
// picture; nothing when none does.
std::optional<int> FindWatermarkFontSize(float width, float height, double angleDegrees, const MeasureText& measure);
WatermarkPlacement PlaceWatermark(int mode, float width, float height);
// Where a point of the text's coordinate space lands on the picture under the placement.
void MapWatermarkPoint(const WatermarkPlacement& placement, float x, float y, float* pictureX, float* pictureY);
// The whole plan for a picture; nothing when the watermark is off, the picture has no area or no
// font size fits.
std::optional<WatermarkPlan> PlanWatermark(const WatermarkSettings& settings, float width, float height,
                                           const MeasureText& measure);

}  // namespace imaging
