/*
 * Draws a text across a picture and turns picture files into thumbnail cells that carry it.
 * DrawWatermark works in two phases: a planner gets a callback that measures the text at a given
 * em size and returns size, place and colour, and the text is then drawn by that plan.
 * PaintCellFromSources marks the obtained bitmap at its own size and only then scales it into the
 * cell, so the mark shrinks or grows with the picture. PaintCellFromFile takes the same path with
 * the GDI+ decoder as its only source.
 */
#include "imaging/win32/watermark_renderer.h"

#include <memory>
#include <string>

#include "platform/win32/wide.h"

namespace imaging {

namespace {

// The generic sans-serif family, made once on first use and kept for the process.
const Gdiplus::FontFamily* SansSerifFamily() {
    static const Gdiplus::FontFamily* family = Gdiplus::FontFamily::GenericSansSerif();
    return family;
}

// A font of the face at an em size in points, falling back to the generic sans-serif family when
// the face or the font cannot be made. Null when even that fails.
std::unique_ptr<Gdiplus::Font> MakeFont(const std::wstring& face, int emSize, int style) {
    if (emSize <= 0) return nullptr;
    Gdiplus::FontFamily family(face.c_str());
    // GDI+ constructors report failure only through GetLastStatus. A face can exist and still lack
    // the wanted style, so the font is checked apart from its family.
    if (family.GetLastStatus() == Gdiplus::Ok) {
        auto font =
            std::make_unique<Gdiplus::Font>(&family, static_cast<Gdiplus::REAL>(emSize), style, Gdiplus::UnitPoint);
        if (font->GetLastStatus() == Gdiplus::Ok) return font;
    }
    const Gdiplus::FontFamily* generic = SansSerifFamily();
    if (generic == nullptr) return nullptr;
    auto font = std::make_unique<Gdiplus::Font>(generic, static_cast<Gdiplus::REAL>(emSize), style, Gdiplus::UnitPoint);
    if (font->GetLastStatus() != Gdiplus::Ok) return nullptr;
    return font;
}

}  // namespace

void DrawWatermark(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rectangle, const WatermarkSettings& settings) {
    if (settings.use == 0) return;
    const float width = rectangle.Width;
    const float height = rectangle.Height;
    graphics.ResetTransform();
    Gdiplus::StringFormat format(0, LANG_NEUTRAL);
    // Centred both ways: with the empty layout rectangles used below, the text lies centred on the
    // rectangle's point and is not wrapped.
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const std::wstring face = platform::ToWide(settings.font);
    const std::wstring text = platform::ToWide(settings.text);
    const int style = WatermarkFontStyle(settings);
    // GDI+ takes the length as an int, so a longer text is cut to the largest one.
    const int length = text.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(text.size());
    // A CR LF in the text starts a new line; the measured box holds all lines.
    const MeasureText measure = [&](int emSize) -> std::optional<TextBox> {
        // Made by the same function as the font for drawing, so a fallback face is measured as it
        // will be drawn.
        const std::unique_ptr<Gdiplus::Font> font = MakeFont(face, emSize, style);
        if (!font) return std::nullopt;
        Gdiplus::RectF box;
        if (graphics.MeasureString(text.c_str(), length, font.get(), Gdiplus::RectF(0, 0, 0, 0), &format, &box) !=
            Gdiplus::Ok) {
            return std::nullopt;
        }
        return TextBox{box.Width, box.Height};
    };
    const std::optional<WatermarkPlan> plan = PlanWatermark(settings, width, height, measure);
    if (!plan) return;
    const std::unique_ptr<Gdiplus::Font> font = MakeFont(face, plan->emSize, style);
    if (!font) return;
    const WatermarkPlacement& placement = plan->placement;
    // Both steps are prepended, so a point is first turned about the origin and then moved. With a
    // turn of 90 degrees and a shift of (200, 150), the point (10, 0) goes to (0, 10) and then to
    // (200, 160). In the other order the shift itself would be turned.
    if (placement.translateX != 0 || placement.translateY != 0) {
        graphics.TranslateTransform(placement.translateX, placement.translateY, Gdiplus::MatrixOrderPrepend);
    }
    graphics.RotateTransform(placement.rotation, Gdiplus::MatrixOrderPrepend);
    Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(plan->argb)));
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.DrawString(text.c_str(), length, font.get(), Gdiplus::RectF(placement.anchorX, placement.anchorY, 0, 0),
                        &format, &brush);
    graphics.ResetTransform();
}

std::optional<PaintedCell> PaintCellFromFile(std::u16string_view file, int cellSize, const WatermarkSettings& watermark,
                                             std::int64_t maxPixels) {
    return PaintCellFromSources(
        {[maxPixels](std::u16string_view path, int) { return ThumbnailFromDecoder(path, maxPixels); }}, file, cellSize,
        watermark);
}

std::optional<PaintedCell> PaintCellFromSources(const std::vector<BitmapSource>& sources, std::u16string_view file,
                                                int cellSize, const WatermarkSettings& watermark) {
    const GdiBitmap sourceHandle = FirstBitmap(sources, file, cellSize);
    if (!sourceHandle) return std::nullopt;
    const BitmapPtr source = BitmapFromHBITMAP(sourceHandle.get());
    const std::optional<ImageSize> size = BitmapSize(source.get());
    if (!size) return std::nullopt;
    {
        // The block ends the Graphics before the bitmap is read for scaling, so no drawing is
        // still pending. If no Graphics can be made, the cell is painted without the mark.
        Gdiplus::Graphics graphics(source.get());
        if (graphics.GetLastStatus() == Gdiplus::Ok) {
            DrawWatermark(
                graphics,
                Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(size->width), static_cast<Gdiplus::REAL>(size->height)),
                watermark);
        }
    }
    const BitmapPtr cell = ScaleIntoCell(source.get(), cellSize);
    PaintedCell painted;
    painted.bitmap = BitmapToHBITMAP(cell.get());
    if (!painted.bitmap) return std::nullopt;
    // This is the size of the bitmap that was obtained: from a shell source it is the thumbnail's
    // size, which can differ from the file's.
    painted.sourceWidth = size->width;
    painted.sourceHeight = size->height;
    return painted;
}

}  // namespace imaging
