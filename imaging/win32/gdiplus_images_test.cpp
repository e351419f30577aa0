/*
 * Checks decoding, conversion, scaling and tag listing against the real GDI+, with fixture
 * pictures from disk and small BMP and JPEG byte blocks built here. A bitmap is loaded, its size
 * read with BitmapSize, and single pixels compared as ARGB values, exactly or within a tolerance
 * where decoding or scaling may round. The failure tests separate two outcomes that callers must
 * not confuse: no bitmap object at all, and an object whose decode failed and therefore has no
 * size. The fixture holds the GDI+ session, so GDI+ is running for the whole body of a test.
 */
#include "imaging/win32/gdiplus_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace {

using namespace imaging;
using testing_files::Bytes;
using testing_files::DataPath;
using testing_files::ScratchFolder;

// The session is a member, so it ends only after the test body's locals are gone. A bitmap kept
// beyond that point would be freed after GDI+ shut down.
class GdiPlusTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no GDI+ call is made
    // without a session.
    void SetUp() override { ASSERT_TRUE(session_.Started()); }

private:
    GdiPlusSession session_;
};

// Gives the pixel as 0xAARRGGBB. A failed read returns a marker colour, so the caller's comparison
// fails instead of passing on an unset value. bitmap must not be null.
std::uint32_t Pixel(Gdiplus::Bitmap* bitmap, int x, int y) {
    Gdiplus::Color color;
    if (bitmap->GetPixel(x, y, &color) != Gdiplus::Ok) return 0x12345678u;  // no such colour in the fixtures
    return color.GetValue();
}

// Each channel within tolerance (JPEG is lossy).
void ExpectColour(std::uint32_t actual, std::uint32_t expected, int tolerance, bool withAlpha = true) {
    // Starting at 24 compares alpha first; starting at 16 leaves it out. With 0xFFFF0000 the
    // shifts 24, 16, 8, 0 give 255, 255, 0, 0. shift has to be signed, because the loop ends at
    // -8.
    for (int shift = withAlpha ? 24 : 16; shift >= 0; shift -= 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), tolerance) << std::hex << "actual " << actual << " expected " << expected;
    }
}

// Appends the low byte first: PutLe(bytes, 54, 4) adds 0x36, 0, 0, 0. size may be at most 4, since
// shifting a 32-bit value by 32 is undefined.
void PutLe(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 24-bit BMP, 3 by 2: top row red, green, blue; bottom row white, black, grey (0x80).
Bytes TinyBmp() {
    const int stride = 12;  // 9 bytes of pixels padded to 4
    Bytes bytes{'B', 'M'};
    // File size: 14 bytes of file header, 40 of info header and two rows of 12, so 78 in all. The
    // pixels start at 54, which TruncatedBmpNeverCrashesAndAHeaderCutGivesNothing relies on.
    PutLe(bytes, 54 + stride * 2, 4);
    PutLe(bytes, 0, 4);
    PutLe(bytes, 54, 4);
    PutLe(bytes, 40, 4);
    PutLe(bytes, 3, 4);
    PutLe(bytes, 2, 4);  // positive height: bottom row first
    PutLe(bytes, 1, 2);
    PutLe(bytes, 24, 2);
    PutLe(bytes, 0, 4);
    PutLe(bytes, stride * 2, 4);
    PutLe(bytes, 2835, 4);
    PutLe(bytes, 2835, 4);
    PutLe(bytes, 0, 4);
    PutLe(bytes, 0, 4);
    // The last three zeros of each row are padding, not a black pixel: 3 pixels take 9 bytes and
    // the stride is 12.
    const std::uint8_t bottom[] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0};
    const std::uint8_t top[] = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};  // blue, green, red order per pixel
    bytes.insert(bytes.end(), std::begin(bottom), std::end(bottom));
    bytes.insert(bytes.end(), std::begin(top), std::end(top));
    return bytes;
}

TEST_F(GdiPlusTest, DecodesPngJpegGifFromFileAndFromMemory) {
    // One expected result: the picture's size, one pixel to probe and the colour it must have,
    // with the allowed difference per channel.
    struct Case {
        const char16_t* file;
        int width, height;
        int x, y;
        std::uint32_t argb;
        int tolerance;
    };
    const Case cases[] = {
        {u"images/blue_6x4_transparent_corner.png", 6, 4, 3, 2, 0xFF0000FFu, 0},
        {u"images/blue_6x4_transparent_corner.png", 6, 4, 0, 0, 0x000000FFu, 0},  // alpha 0
        {u"images/red_16x8.jpg", 16, 8, 8, 4, 0xFFFF0000u, 8},
        {u"images/green_5x7.gif", 5, 7, 4, 6, 0xFF00FF00u, 0},
    };
    for (const Case& c : cases) {
        const std::u16string path = DataPath(c.file);
        // Way 0 lets GDI+ open the file without colour management, way 1 with it, and way 2
        // decodes from a memory copy. All three must agree on size and colour.
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(std::u16string(c.file)) << " way " << way);
            // Both owners live outside the branches because bitmap is only a borrowed pointer; an
            // owner declared inside a branch would free the picture before the checks.
            BitmapPtr fromFile;
            MemoryBitmap fromMemory;
            Gdiplus::Bitmap* bitmap = nullptr;
            if (way < 2) {
                fromFile = LoadBitmapFromFile(path, way == 1);
                bitmap = fromFile.get();
            } else {
                fromMemory = LoadBitmapFromFileBytes(path);
                bitmap = fromMemory.get();
            }
            ASSERT_NE(bitmap, nullptr);
            const auto size = BitmapSize(bitmap);
            ASSERT_TRUE(size.has_value());
            EXPECT_EQ(size->width, c.width);
            EXPECT_EQ(size->height, c.height);
            ExpectColour(Pixel(bitmap, c.x, c.y), c.argb, c.tolerance);
        }
    }
}

TEST_F(GdiPlusTest, DecodesABmpBuiltInMemory) {
    // The temporary byte vector dies at the end of this statement. The bitmap stays usable because
    // the loader copies the bytes into a block that MemoryBitmap keeps.
    const MemoryBitmap bitmap = LoadBitmapFromMemory(TinyBmp());
    ASSERT_TRUE(bitmap);
    const auto size = BitmapSize(bitmap.get());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 3);
    EXPECT_EQ(size->height, 2);
    EXPECT_EQ(Pixel(bitmap.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bitmap.get(), 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(bitmap.get(), 2, 0), 0xFF0000FFu);
    // Row 1 comes from the bytes stored first, so a decoder that ignored the bottom-up order would
    // fail here. A 24-bit file has no alpha, hence 0xFF in the top byte.
    EXPECT_EQ(Pixel(bitmap.get(), 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(bitmap.get(), 1, 1), 0xFF000000u);
    EXPECT_EQ(Pixel(bitmap.get(), 2, 1), 0xFF808080u);
}

TEST_F(GdiPlusTest, UndecodableFilesGiveNoSizeAndNoWindowsBitmap) {
    ScratchFolder folder;
    const std::u16string text = DataPath(u"images/not_a_picture.png");
    // A text named .png: the object exists, the decode failed.
    const BitmapPtr fromFile = LoadBitmapFromFile(text, false);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_FALSE(BitmapSize(fromFile.get()).has_value());
    EXPECT_FALSE(BitmapToHBITMAP(fromFile.get()));
    EXPECT_EQ(ScaleIntoCell(fromFile.get(), 128), nullptr);
    const MemoryBitmap fromBytes = LoadBitmapFromFileBytes(text);
    // True only says that a bitmap object exists. Whether it was decoded is known from BitmapSize
    // alone.
    ASSERT_TRUE(fromBytes);
    EXPECT_FALSE(BitmapSize(fromBytes.get()).has_value());
    EXPECT_FALSE(BitmapToHBITMAP(fromBytes.get()));
    // A zero-byte file and a missing file give no bitmap at all.
    EXPECT_FALSE(LoadBitmapFromFileBytes(folder.Write(u"empty.png", {})));
    // The name is the path of the file just written with more text appended, so it lies in the
    // scratch folder but was never created.
    EXPECT_FALSE(LoadBitmapFromFileBytes(folder.Write(u"x", {}) + u"missing.png"));
    EXPECT_FALSE(LoadBitmapFromMemory({}));
    const BitmapPtr missing = LoadBitmapFromFile(folder.Write(u"y", {}) + u"missing.png", false);
    // BitmapSize accepts null too, so this holds whether or not GDI+ could allocate the object.
    EXPECT_FALSE(BitmapSize(missing.get()).has_value());
    EXPECT_FALSE(BitmapToHBITMAP(nullptr));
    EXPECT_EQ(BitmapFromHBITMAP(nullptr), nullptr);
}

TEST_F(GdiPlusTest, TruncatedBmpNeverCrashesAndAHeaderCutGivesNothing) {
    const Bytes whole = TinyBmp();
    // Tries each length from 0 to 77. Length 0 yields an empty MemoryBitmap, whose null pointer
    // BitmapSize and BitmapToHBITMAP both accept.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const MemoryBitmap bitmap = LoadBitmapFromMemory(cut);
        // Below 54 bytes a header is incomplete and no size may come out. From 54 on some pixel
        // data may be missing, and either outcome is accepted.
        if (length < 54) {
            EXPECT_FALSE(BitmapSize(bitmap.get()).has_value());
        }
        // Whatever decoded converts or fails cleanly.
        BitmapToHBITMAP(bitmap.get());
    }
}

TEST_F(GdiPlusTest, TransparentPixelsTurnBlackInAWindowsBitmap) {
    const BitmapPtr png = LoadBitmapFromFile(DataPath(u"images/blue_6x4_transparent_corner.png"), false);
    const GdiBitmap handle = BitmapToHBITMAP(png.get());
    ASSERT_TRUE(handle);
    const BitmapPtr back = BitmapFromHBITMAP(handle.get());
    ASSERT_NE(back, nullptr);
    const auto size = BitmapSize(back.get());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 6);
    EXPECT_EQ(size->height, 4);
    // The source pixel is 0x000000FF, blue with alpha 0, so black here shows that the background
    // replaced it. Alpha is left out, as only the colour is under test after the round trip.
    ExpectColour(Pixel(back.get(), 0, 0), 0xFF000000u, 0, false);
    ExpectColour(Pixel(back.get(), 5, 3), 0xFF0000FFu, 0, false);
}

// A solid picture of a colour, drawn with GDI+.
BitmapPtr SolidBitmap(int width, int height, std::uint32_t argb) {
    BitmapPtr bitmap = BlankBitmap(width, height);
    if (!bitmap) return nullptr;
    // The bitmap has to outlive this object, which draws into it. On return it does: the caller's
    // pointer holds the bitmap before graphics is destroyed.
    Gdiplus::Graphics graphics(bitmap.get());
    graphics.Clear(Gdiplus::Color(argb));
    return bitmap;
}

TEST_F(GdiPlusTest, ScaleIntoCellCentresOnWhite) {
    // 1000 by 100 in 128: drawn 128 by 12 at y = 57.
    const BitmapPtr wide = SolidBitmap(1000, 100, 0xFFFF0000u);
    ASSERT_NE(wide, nullptr);
    const BitmapPtr cell = ScaleIntoCell(wide.get(), 128);
    ASSERT_NE(cell, nullptr);
    const auto size = BitmapSize(cell.get());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 128);
    EXPECT_EQ(size->height, 128);
    // The picture covers rows 57 to 68. The red probes stay one pixel inside its edges, at rows 58
    // and 67; the white ones at rows 56 and 70 lie just outside. expected runs parallel to this
    // array.
    const struct {
        int x, y;
    } probes[] = {{64, 63}, {1, 58}, {126, 67}, {64, 20}, {64, 56}, {64, 70}, {0, 0}, {127, 127}};
    const std::uint32_t expected[] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFFFFFFu,
                                      0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        SCOPED_TRACE(testing::Message() << probes[i].x << "," << probes[i].y);
        ExpectColour(Pixel(cell.get(), probes[i].x, probes[i].y), expected[i], 2);
    }
    // A small picture is enlarged to fill the cell.
    const BitmapPtr small = SolidBitmap(16, 16, 0xFF00FF00u);
    const BitmapPtr filled = ScaleIntoCell(small.get(), 256);
    ASSERT_NE(filled, nullptr);
    // Positions 2 and 253 are near opposite corners, where an edge blended with the outside would
    // no longer be pure green.
    for (const int at : {2, 128, 253}) {
        SCOPED_TRACE(at);
        ExpectColour(Pixel(filled.get(), at, at), 0xFF00FF00u, 2);
    }
    EXPECT_EQ(ScaleIntoCell(small.get(), 0), nullptr);
    EXPECT_EQ(BlankBitmap(0, 5), nullptr);
}

// The JPEG fixture with an EXIF block naming a camera maker (tag 0x010F) put in after its SOI.
Bytes JpegWithMaker() {
    Bytes jpeg = testing_files::ReadBytes(testing_files::DataPath(u"images/red_16x8.jpg"));
    // The segment length 0x0022 is 34: the 36 bytes here without the two marker bytes. It is
    // stored high byte first, while the part after 'I', 'I' is low byte first, so 0x0F, 0x01 is
    // tag 0x010F. Adding bytes means changing the length.
    const Bytes exif{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                     'I', 'I', 0x2A, 0, 8, 0, 0, 0,                 // TIFF header, IFD0 at 8
                     1, 0,                                          // one entry
                     0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'A', 'b', 'c', 0,  // Make, ASCII, 4, inline
                     0, 0, 0, 0};                                   // no next IFD
    // Without two bytes the insert position would be past the end. The empty result then fails the
    // size assertion in PropertyTagIds.
    if (jpeg.size() < 2) return {};
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

bool RunsUnderWine() {
    // Wine's ntdll exports wine_get_version and Windows' does not. GetModuleHandleW takes no
    // reference, so nothing is released.
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(GdiPlusTest, PropertyTagIds) {
    // The PNG fixture carries gAMA and cHRM chunks: gamma 0x0301, white point 0x013E.
    const BitmapPtr png = LoadBitmapFromFile(DataPath(u"images/blue_6x4_transparent_corner.png"), false);
    const std::vector<std::uint32_t> pngIds = PropertyTagIds(png.get());
    EXPECT_TRUE(Contains(pngIds, 0x0301u)) << testing::PrintToString(pngIds);
    EXPECT_TRUE(Contains(pngIds, 0x013Eu)) << testing::PrintToString(pngIds);
    const Bytes jpeg = JpegWithMaker();
    const MemoryBitmap exif = LoadBitmapFromMemory(jpeg);
    // Asserted on both systems, so skipping the tag check under Wine cannot hide a JPEG broken by
    // the inserted block.
    ASSERT_TRUE(BitmapSize(exif.get()).has_value());
    const std::vector<std::uint32_t> exifIds = PropertyTagIds(exif.get());
    // Wine 8's GDI+ reads no EXIF block from a JPEG; Windows lists the camera maker tag.
    if (!RunsUnderWine()) {
        EXPECT_TRUE(Contains(exifIds, 0x010Fu)) << testing::PrintToString(exifIds);
    }
    const BitmapPtr text = LoadBitmapFromFile(DataPath(u"images/not_a_picture.png"), false);
    EXPECT_TRUE(PropertyTagIds(text.get()).empty());
    EXPECT_TRUE(PropertyTagIds(nullptr).empty());
}

}  // namespace
