#include "imaging/win32/watermark_renderer.h"

#include <ole2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "tests/test_files.h"

namespace {

using namespace imaging;
using testing_files::DataPath;

class WatermarkTest : public testing::Test {
protected:
    // A failed assertion here makes the test framework skip the test body, so no test of this
    // fixture draws without GDI+.
    void SetUp() override { ASSERT_TRUE(session_.Started()); }

private:
    GdiPlusSession session_;
};

BitmapPtr WhiteBitmap(int width, int height) {
    BitmapPtr bitmap = BlankBitmap(width, height);
    // The temporary Graphics ends with this statement, leaving the bitmap free to be locked. The
    // white is fully opaque, as FindMarks compares the alpha too.
    if (bitmap) Gdiplus::Graphics(bitmap.get()).Clear(Gdiplus::Color(0xFFFFFFFFu));
    return bitmap;
}

// Where the non-white pixels are.
struct Marks {
    int count = 0;
    // The starting bounds lie outside any picture tested here, so the first mark sets all four.
    // With a count of 0 they mean nothing, so check the count first.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    double sumX = 0, sumY = 0;
};

Marks FindMarks(Gdiplus::Bitmap* bitmap) {
    Marks marks;
    const int width = static_cast<int>(bitmap->GetWidth());
    const int height = static_cast<int>(bitmap->GetHeight());
    Gdiplus::BitmapData data;
    Gdiplus::Rect all(0, 0, width, height);
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return marks;
    for (int y = 0; y < height; ++y) {
        // Stride counts bytes and can be negative for a bottom-up bitmap, so the row address is
        // worked out in bytes and signed.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) +
                                                                 static_cast<std::ptrdiff_t>(y) * data.Stride);
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0xFFFFFFFFu) continue;
            ++marks.count;
            marks.minX = std::min(marks.minX, x);
            marks.maxX = std::max(marks.maxX, x);
            marks.minY = std::min(marks.minY, y);
            marks.maxY = std::max(marks.maxY, y);
            marks.sumX += x;
            marks.sumY += y;
        }
    }
    bitmap->UnlockBits(&data);
    return marks;
}

Marks Watermarked(int width, int height, const WatermarkSettings& settings) {
    const BitmapPtr bitmap = WhiteBitmap(width, height);
    if (!bitmap) return {};
    {
        Gdiplus::Graphics graphics(bitmap.get());
        DrawWatermark(graphics,
                      Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height)),
                      settings);
    }
    return FindMarks(bitmap.get());
}

WatermarkSettings On(int mode) {
    WatermarkSettings settings;
    settings.use = 1;
    // By the tests below, 0 runs downwards to the right, 1 is level and 2 runs upwards.
    settings.mode = mode;
    settings.text = u"WATERMARK";
    settings.color = 0x0000FF;
    settings.transparent = 100;
    return settings;
}

TEST_F(WatermarkTest, OffDrawsNothing) {
    WatermarkSettings settings = On(0);
    settings.use = 0;
    EXPECT_EQ(Watermarked(400, 300, settings).count, 0);
}

TEST_F(WatermarkTest, TooSmallPictureGetsNoMark) {
    // Eight rows are too few for any em size, so the plan comes back empty and nothing is drawn.
    EXPECT_EQ(Watermarked(400, 8, On(1)).count, 0);
}

TEST_F(WatermarkTest, EveryModeIsCentredAndDiagonalsSpanMoreRows) {
    const Marks horizontal = Watermarked(400, 300, On(1));
    const Marks descending = Watermarked(400, 300, On(0));
    const Marks ascending = Watermarked(400, 300, On(2));
    const Marks unknownFace = [] {
        WatermarkSettings settings = On(1);
        // MakeFont falls back to the generic sans-serif family here, so the text still appears.
        settings.font = u"No Such Face At All";
        return Watermarked(400, 300, settings);
    }();
    for (const Marks* marks : {&horizontal, &descending, &ascending, &unknownFace}) {
        ASSERT_GT(marks->count, 50);
        const int centreX = (marks->minX + marks->maxX) / 2;
        const int centreY = (marks->minY + marks->maxY) / 2;
        EXPECT_NEAR(centreX, 200, 20);
        EXPECT_NEAR(centreY, 150, 20);
    }
    EXPECT_LT(horizontal.maxY - horizontal.minY, 100);
    EXPECT_GT(descending.maxY - descending.minY, horizontal.maxY - horizontal.minY);
    EXPECT_GT(ascending.maxY - ascending.minY, horizontal.maxY - horizontal.minY);
    // The direction of the diagonals: the left half of the text is higher in mode 0, lower in mode 2.
    const auto leftHalfMeanY = [](int mode) {
        const BitmapPtr bitmap = WhiteBitmap(400, 300);
        Gdiplus::Graphics graphics(bitmap.get());
        DrawWatermark(graphics, Gdiplus::RectF(0, 0, 400, 300), On(mode));
        const BitmapPtr left = BitmapPtr(bitmap->Clone(0, 0, 200, 300, PixelFormat32bppARGB));
        const Marks marks = FindMarks(left.get());
        // With no marks the mean is the middle row, which fails both checks below: 150 is neither
        // under 140 nor over 160.
        return marks.count == 0 ? 150.0 : marks.sumY / marks.count;
    };
    EXPECT_LT(leftHalfMeanY(0), 140.0);
    EXPECT_GT(leftHalfMeanY(2), 160.0);
}

TEST_F(WatermarkTest, TwoLinesAreStackedAndCentred) {
    WatermarkSettings settings = On(1);
    const Marks one = Watermarked(400, 300, settings);
    settings.text = u"WATERMARK\r\nWATERMARK";
    const Marks two = Watermarked(400, 300, settings);
    ASSERT_GT(one.count, 0);
    ASSERT_GT(two.count, 0);
    // Two lines span one line spacing plus one letter height. With letters 20 rows high, the block
    // must exceed 30 rows.
    EXPECT_GT(two.maxY - two.minY, (one.maxY - one.minY) * 3 / 2);
    EXPECT_NEAR((two.minY + two.maxY) / 2, 150, 20);
}

TEST_F(WatermarkTest, PaintCellFromFileFitsAndKeepsTheSourceSize) {
    const auto painted = PaintCellFromFile(DataPath(u"images/red_16x8.jpg"), 128, WatermarkSettings{});
    ASSERT_TRUE(painted.has_value());
    EXPECT_EQ(painted->sourceWidth, 16);
    EXPECT_EQ(painted->sourceHeight, 8);
    const BitmapPtr cell = BitmapFromHBITMAP(painted->bitmap.get());
    const auto size = BitmapSize(cell.get());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 128);
    EXPECT_EQ(size->height, 128);
    Gdiplus::Color colour;
    // The 16 by 8 picture grows eightfold to 128 by 64 and fills rows 32 to 95 of the cell, so
    // (64, 64) lies inside it. The colour limits are loose because JPEG is lossy.
    ASSERT_EQ(cell->GetPixel(64, 64, &colour), Gdiplus::Ok);
    EXPECT_GT(colour.GetR(), 230);
    EXPECT_LT(colour.GetG(), 30);
    ASSERT_EQ(cell->GetPixel(64, 10, &colour), Gdiplus::Ok);  // above the 128 by 64 picture: white
    // The alpha is forced to full before comparing, since a Windows bitmap need not carry it.
    EXPECT_EQ(colour.GetValue() | 0xFF000000u, 0xFFFFFFFFu);
    EXPECT_FALSE(PaintCellFromFile(DataPath(u"images/not_a_picture.png"), 128, WatermarkSettings{}).has_value());
    EXPECT_FALSE(PaintCellFromFile(DataPath(u"images/no_such_file.png"), 128, WatermarkSettings{}).has_value());
    // The pixel cap: 16 by 8 is 128 pixels.
    EXPECT_TRUE(PaintCellFromFile(DataPath(u"images/red_16x8.jpg"), 16, WatermarkSettings{}, 128).has_value());
    // The cap is inclusive: 128 pixels pass a limit of 128 and fail one of 127.
    EXPECT_FALSE(PaintCellFromFile(DataPath(u"images/red_16x8.jpg"), 16, WatermarkSettings{}, 127).has_value());
}

}  // namespace

namespace {

using imaging::BitmapSource;
using imaging::GdiBitmap;

GdiBitmap SolidBitmap(int width, int height) {
    const platform::WindowDc screen(nullptr);
    return GdiBitmap(CreateCompatibleBitmap(screen.get(), width, height));
}

TEST(ThumbnailSources, FirstSourceThatYieldsABitmapWinsAndFailingOnesArePassedOver) {
    std::vector<int> asked;
    const std::vector<BitmapSource> sources = {
        [&](std::u16string_view, int size) {
            asked.push_back(1);
            EXPECT_EQ(size, 256);
            return GdiBitmap();
        },
        [&](std::u16string_view, int) -> GdiBitmap {
            asked.push_back(2);
            throw std::runtime_error("shell failure");
        },
        [&](std::u16string_view, int) {
            asked.push_back(3);
            return SolidBitmap(40, 30);
        },
        [&](std::u16string_view, int) {
            asked.push_back(4);
            return SolidBitmap(1, 1);
        },
    };
    const auto painted = imaging::PaintCellFromSources(sources, u"C:\\any.png", 256, imaging::WatermarkSettings{});
    ASSERT_TRUE(painted.has_value());
    // The throw from the second source must not stop the search, and the fourth is not reached
    // once the third has answered.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(painted->sourceWidth, 40);
    EXPECT_EQ(painted->sourceHeight, 30);

    asked.clear();
    EXPECT_FALSE(imaging::PaintCellFromSources({sources[0]}, u"C:\\any.png", 256, imaging::WatermarkSettings{}));
    EXPECT_EQ(asked, std::vector<int>{1});
}

TEST_F(WatermarkTest, SystemSourcesPaintARealFileAndNothingForAnUndecodableOne) {
    // The shell's sources need OLE on the thread, as the thumbnail worker has it.
    const HRESULT ole = OleInitialize(nullptr);
    const std::vector<BitmapSource> sources = imaging::SystemBitmapSources(imaging::kMaxThumbnailSourcePixels);
    ASSERT_EQ(sources.size(), 3u);
    // Which of the three sources answers depends on the system, so only the cell's width and a
    // broad green are checked. A 5 by 7 picture becomes about 91 by 128, so column 64 is inside
    // it.
    const auto painted =
        imaging::PaintCellFromSources(sources, DataPath(u"images/green_5x7.gif"), 128, imaging::WatermarkSettings{});
    ASSERT_TRUE(painted.has_value());
    const BitmapPtr cell = BitmapFromHBITMAP(painted->bitmap.get());
    const auto size = BitmapSize(cell.get());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 128);
    Gdiplus::Color colour;
    ASSERT_EQ(cell->GetPixel(64, 64, &colour), Gdiplus::Ok);
    EXPECT_GT(colour.GetG(), 100);
    EXPECT_LT(colour.GetR(), 60);
    EXPECT_FALSE(imaging::PaintCellFromSources(sources, DataPath(u"images/not_a_picture.png"), 128,
                                               imaging::WatermarkSettings{}));
    // A path without a folder gives the shell's extractor nothing to parse.
    EXPECT_FALSE(imaging::ThumbnailFromExtractor(u"loose.png", 128));
    if (SUCCEEDED(ole)) OleUninitialize();
}

}  // namespace
