/*
 * Checks the buffered reader and its minizip adapter against files whose bytes are known in
 * advance. Generated content goes into a scratch folder, is opened through ZipInput or through the
 * callback table of ZipFileFunctions, and is compared with the bytes still held in memory. The
 * callback test calls the table's pointers directly, as minizip would, while the directory test
 * lets minizip drive them and then looks at the system call counters. Those counters belong to the
 * open stream, so they have to be read before the handle is closed.
 */
#include "archive/zip_file_functions.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <memory>
#include <string>

#include "tests/test_files.h"
#include "tests/zip_builder.h"

namespace archive {
namespace {

using testing_files::Bytes;
using testing_files::ScratchFolder;

// A linear congruential generator with a fixed seed, so the same size gives the same bytes in each
// run. The byte comes from bits 16 to 23 because the lowest bits of such a generator repeat after
// a few steps. Bytes exactly 65536 apart differ in their lowest bit, so data served from the wrong
// window cannot pass for the right data.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t seed = 7;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// Reads at positions around the window's edges give exactly the file's bytes.
TEST(ZipInput, ReadsMatchTheFile) {
    // Three full windows and a short fourth: 3 * 65536 + 1234 = 197842 bytes.
    const Bytes file = Pattern(3 * kZipReadWindow + 1234);
    ScratchFolder folder;
    std::unique_ptr<ZipInput> input = ZipInput::Open(folder.Write(u"data.bin", file));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Size(), file.size());
    const std::uint64_t w = kZipReadWindow;
    // All rows run on one ZipInput, so each read starts with the window the earlier ones left
    // behind. {w - 2, 4} crosses the first window edge (bytes 65534 to 65537), {10, w} is as long
    // as a window without being aligned to one, and {5, 2 * w + 17} is longer than the window. The
    // last rows cover a read cut short by the end, reads at and past the end, and an empty read.
    const struct {
        std::uint64_t offset;
        std::size_t length;
    } reads[] = {
        {0, 4},
        {2, 46},
        {w - 2, 4},
        {w, 1},
        {10, w},
        {5, 2 * w + 17},
        {file.size() - 22, 22},
        {file.size() - 1028, 1028},
        {w + 100, 16384},
        {file.size() - 3, 10},
        {file.size(), 4},
        {file.size() + 5000, 4},
        {100, 0},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(testing::Message() << "offset " << r.offset << " length " << r.length);
        ASSERT_TRUE(input->Seek(r.offset));
        // One byte more than is asked for, so a guard byte exists even when the length is 0 or the
        // read is complete.
        Bytes got(r.length + 1, 0xEE);
        const std::size_t done = input->Read(got.data(), r.length);
        // The offset is compared first because the unsigned subtraction would wrap for a position
        // past the end. Three bytes before the end, a request for 10 gives 3.
        const std::size_t available =
            r.offset >= file.size() ? 0 : std::min<std::size_t>(r.length, file.size() - r.offset);
        ASSERT_EQ(done, available);
        EXPECT_EQ(input->Tell(), r.offset + done);
        // The clamp keeps the iterator within the file for offsets past its end; there `done` is 0
        // and nothing is compared.
        EXPECT_TRUE(
            std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(done),
                       file.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(r.offset, file.size()))));
        EXPECT_EQ(got[done], 0xEE);  // nothing written past what was read
    }
    // Reads cut short by the end of the file must not count as errors.
    EXPECT_FALSE(input->HasError());

    // ReadAt leaves the position alone.
    ASSERT_TRUE(input->Seek(777));
    std::uint8_t four[4];
    EXPECT_TRUE(input->ReadAt(w + 3, four, sizeof four));
    EXPECT_TRUE(std::equal(four, four + 4, file.begin() + static_cast<std::ptrdiff_t>(w + 3)));
    EXPECT_EQ(input->Tell(), 777u);
    // Two of the four bytes exist, and ReadAt reports success for a complete read only.
    EXPECT_FALSE(input->ReadAt(file.size() - 2, four, sizeof four));
}

// A file taken over after the caller read from it is read from where each read asks, its start
// included, whatever its own read pointer stood at.
TEST(ZipInput, AdoptedFileReadsFromItsStart) {
    const Bytes file = Pattern(1000);
    ScratchFolder folder;
    const std::u16string path = folder.Write(u"data.bin", file);
    // Four bytes leave the read pointer inside the file; the full size leaves it at the end, where
    // a read that did not move it back would give nothing.
    for (const std::size_t consumed : {std::size_t{4}, file.size()}) {
        SCOPED_TRACE(consumed);
        std::unique_ptr<platform::InputFile> opened = platform::OpenInputFile(path);
        ASSERT_NE(opened, nullptr);
        Bytes head(consumed);
        ASSERT_EQ(opened->Read(head.data(), head.size()), static_cast<std::int64_t>(consumed));
        std::unique_ptr<ZipInput> input = ZipInput::Adopt(std::move(opened));
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->Size(), file.size());
        Bytes got(file.size());
        EXPECT_EQ(input->Read(got.data(), got.size()), file.size());
        EXPECT_EQ(got, file);
        EXPECT_FALSE(input->HasError());
    }
    EXPECT_EQ(ZipInput::Adopt(nullptr), nullptr);
}

// Nothing is written to the folder, so the path names no file and Open has to answer null.
TEST(ZipInput, MissingFile) {
    ScratchFolder folder;
    EXPECT_EQ(ZipInput::Open(testing_files::ToProgramPath(folder.Path() / "missing.zip")), nullptr);
}

// minizip's seek and tell are 64-bit: positions past 4 GiB survive, and a read there is empty.
TEST(ZipFileFunctions, SeekAndTellAre64Bit) {
    ScratchFolder folder;
    const std::u16string path = folder.Write(u"small.bin", Pattern(100));
    ZipFileFunctions functions;
    zlib_filefunc64_def* f = functions.Definition();
    voidpf stream = f->zopen64_file(f->opaque, path.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    ASSERT_NE(stream, nullptr);
    // The handle given to minizip is the address of the ZipInput itself.
    EXPECT_EQ(functions.Input(), stream);
    // Cut to 32 bits this would be 3, a valid position in the 100-byte file, so a narrowing
    // anywhere would show both in the position and in the read below.
    const std::uint64_t far = (std::uint64_t{5} << 32) + 3;
    EXPECT_EQ(f->zseek64_file(f->opaque, stream, far, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(f->ztell64_file(f->opaque, stream), far);
    EXPECT_EQ(f->zseek64_file(f->opaque, stream, 7, ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(f->ztell64_file(f->opaque, stream), far + 7);
    char byte = 0;
    EXPECT_EQ(f->zread_file(f->opaque, stream, &byte, 1), 0u);
    EXPECT_EQ(f->zseek64_file(f->opaque, stream, 0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(f->ztell64_file(f->opaque, stream), 100u);
    // The position is 100 here; adding 2^64 - 1 would wrap round to 99, so the seek must be
    // refused instead.
    EXPECT_EQ(f->zseek64_file(f->opaque, stream, ~std::uint64_t{0}, ZLIB_FILEFUNC_SEEK_CUR), -1);
    EXPECT_EQ(f->zseek64_file(f->opaque, stream, 0, 99), -1);
    // Neither the refused seeks nor the empty read past the end may leave the stream in error.
    EXPECT_EQ(f->zerror_file(f->opaque, stream), 0);
    EXPECT_EQ(f->zclose_file(f->opaque, stream), 0);
    EXPECT_EQ(functions.Input(), nullptr);
    // Read only: no writing, no write mode.
    EXPECT_EQ(f->zopen64_file(f->opaque, path.c_str(), ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE), nullptr);
}

// The whole directory of a document is read with a few system calls, however many small reads
// minizip makes.
TEST(ZipFileFunctions, DirectoryWalkCostsFewSystemCalls) {
    const struct {
        const char* what;
        std::size_t entries;
        std::size_t entrySize;
        std::uint64_t maxReads;
    } cases[] = {
        {"small document", 200, 40, 1},  // the whole file fits the window
        // A directory of about 90 KiB: the end window, then the directory in two windows.
        {"large document", 1200, 2000, 3},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_files::ZipBuilder zip;
        for (std::size_t i = 0; i < c.entries; ++i) {
            zip.AddFile("xl/worksheets/sheet" + std::to_string(i) + ".xml", Pattern(c.entrySize));
        }
        const std::u16string path = folder.Write(u"walk.zip", zip.Finish());
        ZipFileFunctions functions;
        unzFile handle = unzOpen2_64(path.c_str(), functions.Definition());
        ASSERT_NE(handle, nullptr);
        std::size_t walked = 0;
        char name[256];
        unz_file_info64 info{};
        for (int result = unzGoToFirstFile(handle); result == UNZ_OK; result = unzGoToNextFile(handle)) {
            ASSERT_EQ(unzGetCurrentFileInfo64(handle, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
            EXPECT_EQ(info.uncompressed_size, c.entrySize);
            ++walked;
        }
        EXPECT_EQ(walked, c.entries);
        // Closing the handle makes Input() null, so the counters are checked before unzClose.
        ASSERT_NE(functions.Input(), nullptr);
        EXPECT_LE(functions.Input()->SystemReads(), c.maxReads);
        EXPECT_LE(functions.Input()->SystemSeeks(), c.maxReads);
        unzClose(handle);
    }
}

}  // namespace
}  // namespace archive
