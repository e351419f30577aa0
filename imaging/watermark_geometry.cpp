/*
 * Works out how large, at what angle and in which colour a text is laid over a picture, without
 * drawing it. PlanWatermark ties the steps together: the mode and the picture's sides give an
 * angle, the font size is searched for at that angle through the caller's measuring callback, and
 * placement, colour and style are filled in only once a size fits. No state is kept between calls.
 */
#include "imaging/watermark_geometry.h"

#include <cmath>

namespace imaging {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

int WatermarkAlpha(int transparent) {
    // The limits are applied while this is still a double, so a huge percentage never reaches the
    // int conversion.
    const double alpha = transparent * 0.01 * 255.0;
    if (alpha <= 0.0) return 0;
    if (alpha >= 255.0) return 255;
    return static_cast<int>(alpha);
}

std::uint32_t WatermarkArgb(int color, int transparent) {
    const auto value = static_cast<std::uint32_t>(color);
    const std::uint32_t red = value & 0xFF;
    const std::uint32_t green = (value >> 8) & 0xFF;
    const std::uint32_t blue = (value >> 16) & 0xFF;
    return (static_cast<std::uint32_t>(WatermarkAlpha(transparent)) << 24) | (red << 16) | (green << 8) | blue;
}

int WatermarkFontStyle(const WatermarkSettings& settings) {
    return (settings.bold != 0 ? 1 : 0) | (settings.italic != 0 ? 2 : 0);
}

double WatermarkAngle(int mode, float width, float height) {
    // The width test also keeps the division below from dividing by zero.
    if (mode == 1 || width <= 0) return 0.0;
    return std::atan(static_cast<double>(height) / width) * kDegreesPerRadian;
}

std::optional<int> FindWatermarkFontSize(float width, float height, double angleDegrees,
                                         const MeasureText& measure) {
    // Pictures come from GDI+ bitmaps, so the start size fits an int.
    if (!(width > 0) || !(height > 0) || height > 2e9f || !measure) return std::nullopt;
    // Angles from WatermarkAngle lie between 0 and 90 degrees for pictures with an area, so sine
    // and cosine are not negative and the sums below give the rotated box's full extent. Mode 2
    // turns the other way by the same angle, which needs the same room.
    const double s = std::sin(angleDegrees * kRadiansPerDegree);
    const double c = std::cos(angleDegrees * kRadiansPerDegree);
    // Start and step as the program always did; a picture under 10 pixels high starts at 0.
    const double start = height * 0.1;
    if (start < 1.0) return std::nullopt;
    for (int size = static_cast<int>(start); size > 0; size -= 2) {
        const std::optional<TextBox> box = measure(size);
        if (!box) continue;  // no font at this size: try a smaller one
        // At 36.87 degrees a box of 200 by 20 needs 20 * 0.8 + 200 * 0.6 = 136 in height and 200 *
        // 0.8 + 20 * 0.6 = 172 in width.
        if (height > box->height * c + box->width * s && width > box->width * c + box->height * s) return size;
    }
    return std::nullopt;
}

WatermarkPlacement PlaceWatermark(int mode, float width, float height) {
    WatermarkPlacement placement;
    const auto angle = static_cast<float>(WatermarkAngle(mode, width, height));
    if (mode == 2) {
        // The anchor stays at (0, 0), which this translation moves to the picture's centre.
        placement.translateX = width * 0.5f;
        placement.translateY = height * 0.5f;
        placement.rotation = -angle;
    } else if (mode == 1) {
        placement.anchorX = width * 0.5f;
        placement.anchorY = height * 0.5f;
    } else {
        // Rotated about the origin, the point (D, 0) on the text's axis is the picture's centre.
        placement.rotation = angle;
        // For 400 by 300 the diagonal is 500, so D is 250; turned by 36.87 degrees, (250, 0) lands
        // on (200, 150).
        placement.anchorX = static_cast<float>(std::sqrt(static_cast<double>(width) * width +
                                                         static_cast<double>(height) * height) * 0.5);
    }
    return placement;
}

void MapWatermarkPoint(const WatermarkPlacement& placement, float x, float y, float* pictureX, float* pictureY) {
    const double radians = placement.rotation * kRadiansPerDegree;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    *pictureX = static_cast<float>(x * c - y * s + placement.translateX);
    *pictureY = static_cast<float>(x * s + y * c + placement.translateY);
}

std::optional<WatermarkPlan> PlanWatermark(const WatermarkSettings& settings, float width, float height,
                                           const MeasureText& measure) {
    // Written as negated comparisons so that NaN is turned away too.
    if (settings.use == 0 || !(width > 0) || !(height > 0)) return std::nullopt;
    const std::optional<int> size =
        FindWatermarkFontSize(width, height, WatermarkAngle(settings.mode, width, height), measure);
    if (!size) return std::nullopt;
    WatermarkPlan plan;
    plan.emSize = *size;
    plan.placement = PlaceWatermark(settings.mode, width, height);
    plan.argb = WatermarkArgb(settings.color, settings.transparent);
    plan.fontStyle = WatermarkFontStyle(settings);
    return plan;
}

}  // namespace imaging
