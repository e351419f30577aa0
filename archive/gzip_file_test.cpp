/*
 * Checks GzipFile end to end against files on disk: reading plain and compressed data, refusing
 * damaged, cut or oversized streams, and writing data that reads back. Helpers build predictable
 * content and wrap it with zlib's deflate directly, so the reader can be tested on input that
 * GzipFile did not produce. A test typically puts such bytes in its own scratch folder and passes
 * the path to a helper that opens, reads and closes the file, then compares the result with the
 * original content. Tests of modes, permissions and closing drive a GzipFile object themselves,
 * because there the order of calls is what matters.
 */
#include "archive/gzip_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "archive/tar.h"
#include "tests/test_files.h"

namespace archive {
namespace {

namespace fs = std::filesystem;
using testing_files::Bytes;
using testing_files::ScratchFolder;
using testing_files::ToBytes;

// The implementation keeps its own mode constants in an unnamed namespace, so the numbers are
// repeated here and have to change together with the ones Open compares against.
constexpr int kWrite = 1;
constexpr int kRead = 2;

// One gzip member holding `repeat` copies of `piece`, made with zlib's deflate.
Bytes GzipPieces(const Bytes& piece, std::uint32_t repeat, int level = Z_DEFAULT_COMPRESSION) {
    z_stream stream{};
    // Window bits of 15 select the 32 KiB window, and adding 16 makes deflate write a gzip header
    // and trailer instead of the zlib ones.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    Bytes out;
    std::uint8_t buffer[16384];
    // Runs one round more than there are pieces. The extra round has no input and passes Z_FINISH,
    // which flushes what deflate still holds and writes the trailer. With repeat = 1, round 0
    // feeds the piece and round 1 finishes.
    for (std::uint32_t i = 0; i <= repeat; ++i) {
        const bool last = i == repeat;
        stream.next_in = last ? nullptr : const_cast<std::uint8_t*>(piece.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(piece.size());
        int result = Z_OK;
        // A completely filled output buffer means deflate may have more to hand over, so it is
        // called again with the buffer emptied. The last round goes on until Z_STREAM_END. In
        // earlier rounds the result is not looked at, so an empty piece on which deflate makes no
        // progress does no harm.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

Bytes Gzip(const Bytes& content) { return GzipPieces(content, 1); }

// The first argument is taken by value, so appending changes a copy and the caller's bytes can be
// used again.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes that compress well yet show any chunk that lands in the wrong place: runs of 4 KiB.
Bytes Runs(std::size_t size) {
    Bytes bytes(size);
    // The first byte of a run is one higher than the rest, which marks the run's start: index 8192
    // gives 2 + 1 = 3, index 8193 gives 2. The largest value is 250 + 1, which fits a byte. A 64
    // KiB chunk holds 16 runs, and the pattern repeats only after 251, so neighbouring chunks
    // differ.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i / 4096) % 251 + (i % 4096 == 0));
    return bytes;
}

// Bytes that hardly compress.
Bytes Noise(std::size_t size) {
    Bytes bytes(size);
    // The fixed seed makes the bytes the same in each run, and a shorter result is a prefix of a
    // longer one. The first byte is 0xA7 (state 3554416254, shifted right by 23 gives 423, cut to
    // 8 bits 167), so the content cannot be mistaken for a gzip header when it is stored plain.
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    return bytes;
}

// Builds a tar of two regular files by hand: for each a header block, 448 bytes of content and the
// padding to a full block.
Bytes TinyTar() {
    Bytes tar;
    for (const char* name : {"a.txt", "b.bin"}) {
        Bytes header(kTarBlockSize, 0);
        std::copy_n(name, 5, header.begin());
        // Tar stores sizes as octal digits: 700 octal is 7 * 64 = 448.
        const std::string size = "00000000700";  // 448 bytes
        std::copy(size.begin(), size.end(), header.begin() + 124);
        header[156] = '0';
        // The checksum counts its own eight bytes as spaces. They are still zero while the header
        // is summed, so the sum starts at 8 * 32 = 256 in their place.
        std::uint32_t sum = 8 * 32;
        for (std::size_t i = 0; i < kTarBlockSize; ++i) sum += header[i];
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%06o", static_cast<unsigned>(sum));
        // Seven bytes are six octal digits and the terminating zero from snprintf; the space set
        // next fills the eighth byte of the field.
        std::copy_n(checksum, 7, header.begin() + 148);
        header[155] = ' ';
        tar.insert(tar.end(), header.begin(), header.end());
        const Bytes content = Noise(448);
        tar.insert(tar.end(), content.begin(), content.end());
        // 448 + 64 = 512, so the next header starts on a block boundary.
        tar.resize(tar.size() + 64, 0);
    }
    // Two blocks of zeros mark the end of a tar archive.
    tar.resize(tar.size() + 2 * kTarBlockSize, 0);
    return tar;
}

// Opens a file for reading and reads it whole; nothing when either fails. A failed read must leave
// no buffer and a length of 0 behind.
std::optional<Bytes> ReadWhole(const std::u16string& path, std::optional<std::uint32_t> maxBytes = std::nullopt) {
    GzipFile file;
    if (!file.Open(path, kRead)) {
        // A failed open is recorded as a test failure of its own. Otherwise a test that expects a
        // failed read would also pass on a file that never opened.
        ADD_FAILURE() << "Open failed";
        return std::nullopt;
    }
    // Buffer and length start with values that a failed read must clear; starting from null and 0,
    // the checks below would pass even if nothing were reset.
    auto buffer = std::make_unique<std::uint8_t[]>(1);
    std::uint32_t length = 77;
    const bool read = maxBytes ? file.ReadAllBounded(*maxBytes, &buffer, &length) : file.ReadAll(&buffer, &length);
    if (!read) {
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0u);
        return std::nullopt;
    }
    return Bytes(buffer.get(), buffer.get() + length);
}

TEST(GzipFile, ReadsPlainFileUnchanged) {
    ScratchFolder folder;
    // Around the smallest chunk (64 KiB) and larger files, which are read in one chunk of their size.
    for (const std::size_t size : {1u, 2u, 100u, 65535u, 65536u, 65537u, 131072u, 300001u}) {
        SCOPED_TRACE(size);
        const Bytes content = Noise(size);
        const auto path = folder.Write(u"plain.bin", content);
        EXPECT_EQ(ReadWhole(path), content);
    }
}

TEST(GzipFile, ReadsGzipOfTarAsThatTar) {
    ScratchFolder folder;
    const Bytes tar = TinyTar();
    ASSERT_EQ(TarCount(tar.data(), tar.size()), 2u);
    const auto path = folder.Write(u"archive.tar.gz", Gzip(tar));
    const auto read = ReadWhole(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, tar);
    EXPECT_EQ(TarCount(read->data(), read->size()), 2u);
}

TEST(GzipFile, ReadsStreamsThatInflateFarBeyondTheFile) {
    ScratchFolder folder;
    // Many chunks of 64 KiB; exact multiples end with a full chunk, then a read that finds nothing.
    for (const std::size_t size : {40u * 65536u - 1, 40u * 65536u, 40u * 65536u + 1, 5u << 20}) {
        SCOPED_TRACE(size);
        const Bytes content = Runs(size);
        const Bytes gzip = Gzip(content);
        // The chunk size is the larger of 64 KiB and the file's length, so a compressed file below
        // 64 KiB is what makes the sizes above fall on chunk edges. With one byte over 40 chunks,
        // the probe byte is all that chunk 41 holds.
        ASSERT_LT(gzip.size(), 65536u);
        EXPECT_EQ(ReadWhole(folder.Write(u"runs.gz", gzip)), content);
    }
}

TEST(GzipFile, ReadsConcatenatedMembersAsOneStream) {
    ScratchFolder folder;
    const Bytes first = ToBytes("first member, ");
    const Bytes second = Runs(200000);
    // The empty member in the middle checks that a member without data does not end the stream
    // early.
    const Bytes joined = Join(Join(Gzip(first), Gzip({})), Gzip(second));
    EXPECT_EQ(ReadWhole(folder.Write(u"joined.gz", joined)), Join(first, second));
}

TEST(GzipFile, TruncatedGzipFails) {
    ScratchFolder folder;
    // A cut stream used to read as a shorter document: zlib ends the read early and only gzerror()
    // tells that the member was incomplete.
    const Bytes small = Gzip(ToBytes("<w:document>" + std::string(300, 'x') + "text that is not repeated 0123"));
    // A gzip header takes 10 bytes and the trailer 8, so beyond 30 bytes the cuts below also fall
    // inside the compressed data. Cuts within the trailer matter too: all the text has been
    // inflated by then, yet the read must fail.
    ASSERT_GT(small.size(), 30u);
    // A single byte 1F is not taken for the start of a gzip header, but read as plain data.
    for (std::size_t length = 2; length < small.size(); ++length) {
        SCOPED_TRACE(length);
        const auto path = folder.Write(u"cut.gz", Bytes(small.begin(), small.begin() + length));
        EXPECT_EQ(ReadWhole(path), std::nullopt);
    }

    // Cut after many chunks have been read, and cut inside a second member.
    const Bytes big = Gzip(Runs(3u << 20));
    const Bytes halfBig(big.begin(), big.begin() + big.size() / 2);
    EXPECT_EQ(ReadWhole(folder.Write(u"half.gz", halfBig)), std::nullopt);
    // Three missing bytes fall in the second member's length field, so both texts inflate
    // completely and only the unfinished trailer gives the cut away.
    const Bytes secondCut = Join(Gzip(ToBytes("complete")), Bytes(small.begin(), small.begin() + small.size() - 3));
    EXPECT_EQ(ReadWhole(folder.Write(u"second.gz", secondCut)), std::nullopt);
}

TEST(GzipFile, DamagedGzipFails) {
    ScratchFolder folder;
    const Bytes good = Gzip(Noise(5000));
    // The undamaged file has to read first, so that a failure below can only come from the flipped
    // bit.
    ASSERT_TRUE(ReadWhole(folder.Write(u"good.gz", good)));
    // The trailer is the CRC in 4 bytes followed by the length in 4, hence the offsets 8 and 1
    // from the end. A flipped bit in the deflate data may still inflate; then the CRC no longer
    // matches.
    const struct {
        const char* what;
        std::size_t offset;
        std::uint8_t mask;
    } damages[] = {
        {"compression method", 2, 0x01},
        {"deflate data", good.size() / 2, 0x10},
        {"CRC", good.size() - 8, 0x01},
        {"length", good.size() - 1, 0x80},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        Bytes bad = good;
        bad[damage.offset] ^= damage.mask;
        EXPECT_EQ(ReadWhole(folder.Write(u"bad.gz", bad)), std::nullopt);
    }
}

TEST(GzipFile, EmptyFileOpensButYieldsNothing) {
    ScratchFolder folder;
    const auto empty = folder.Write(u"empty.bin", {});
    GzipFile file;
    ASSERT_TRUE(file.Open(empty, kRead));
    EXPECT_EQ(file.FileLength(), 0u);
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t length = 5;
    EXPECT_FALSE(file.ReadAll(&buffer, &length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);

    // A gzip file of an empty stream is not empty on disk, but yields no bytes either.
    EXPECT_EQ(ReadWhole(folder.Write(u"nothing.gz", Gzip({}))), std::nullopt);
}

TEST(GzipFile, StreamBeyondTheBoundFails) {
    ScratchFolder folder;
    const Bytes small = Noise(1000);
    const Bytes large = Runs(300000);  // several chunks before the bound is reached
    const struct {
        const char* what;
        Bytes file;
        std::uint32_t streamLength;
    } cases[] = {
        {"plain", small, 1000},
        {"gzip", Gzip(small), 1000},
        {"gzip, many chunks", Gzip(large), 300000},
        {"two members", Join(Gzip(large), Gzip(small)), 301000},
    };
    // The bound is tried one below, at and one above the stream's length. For 300000 bytes and a
    // bound of 299999, four chunks of 65536 are followed by one of 37856, and the total of 300000
    // exceeds the bound. With a bound of 300000 the last chunk has room for 37857 bytes, comes
    // back one short, and the read succeeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder.Write(u"bounded.bin", c.file);
        EXPECT_EQ(ReadWhole(path, c.streamLength - 1), std::nullopt);
        const auto exact = ReadWhole(path, c.streamLength);
        ASSERT_TRUE(exact);
        EXPECT_EQ(exact->size(), c.streamLength);
        EXPECT_TRUE(ReadWhole(path, c.streamLength + 1));
    }
}

TEST(GzipFile, ReadAllRefusesMoreThanMaxStreamBytes) {
    ScratchFolder folder;
    // kMaxStreamBytes of zeros in one member, then a member with one byte more.
    const Bytes mebibyte(1u << 20, 0);
    // 256 pieces of 1 MiB reach the limit exactly while only one piece is held in memory as input.
    // Putting the extra byte in a second member shows that the limit covers the whole stream, not
    // a single member.
    const Bytes bomb = Join(GzipPieces(mebibyte, kMaxStreamBytes >> 20, 1), Gzip({1}));
    ASSERT_LT(bomb.size(), 2u << 20);
    EXPECT_EQ(ReadWhole(folder.Write(u"bomb.gz", bomb)), std::nullopt);
}

TEST(GzipFile, RefusesFilesOf4GiBOrMore) {
    const struct {
        std::uint64_t size;
        bool opens;
    } cases[] = {{0xFFFFFFFFull, true}, {0x100000000ull, false}, {0x100000400ull, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ScratchFolder folder;
        const auto path = folder.Write(u"big.bin", ToBytes("x"));
        std::error_code error;
        fs::resize_file(folder.Path() / "big.bin", c.size, error);  // sparse: no disk space taken
        if (error) GTEST_SKIP() << "cannot make a sparse file of " << c.size << " bytes: " << error.message();
        GzipFile file;
        EXPECT_EQ(file.Open(path, kRead), c.opens);
        EXPECT_EQ(file.FileLength(), c.opens ? 0xFFFFFFFFu : 0u);
    }
}

TEST(GzipFile, MissingOrReadOnlyFileDoesNotOpenForReading) {
    ScratchFolder folder;
    GzipFile file;
    EXPECT_FALSE(file.Open(testing_files::ToProgramPath(folder.Path() / "missing.gz"), kRead));

    const auto path = folder.Write(u"locked.txt", ToBytes("read me"));
    const fs::path locked = folder.Path() / "locked.txt";
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Both builds read the permission as a read-only attribute: Windows has it, and the native build
    // treats a file without its owner's write bit so, also for root.
    EXPECT_FALSE(file.Open(path, kRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Mode(), 0);
    // Writable again, the same file opens: the refusal came from the permission.
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(file.Open(path, kRead));
}

TEST(GzipFile, WritesTextThatReadsBack) {
    ScratchFolder folder;
    const auto path = testing_files::ToProgramPath(folder.Path() / "text.gz");
    GzipFile file;
    ASSERT_TRUE(file.Open(path, kWrite));
    EXPECT_EQ(file.Mode(), kWrite);
    EXPECT_EQ(file.ApplyParams(), Z_OK);
    // The code units are 0048, 00E4, 0416 and 2713, stored low byte first. With the single byte
    // written after them the stream has 9 bytes, an odd length that shows text and raw bytes share
    // one stream without padding.
    EXPECT_TRUE(file.WriteText(u"H\u00E4\u0416\u2713"));
    EXPECT_TRUE(file.WriteText(u""));
    EXPECT_TRUE(file.Write("!", 1));
    // Closing writes the data zlib still buffers and the gzip trailer, so the file is complete on
    // disk only after this call.
    EXPECT_TRUE(file.Close());

    const Bytes onDisk = testing_files::ReadBytes(folder.Path() / "text.gz");
    ASSERT_GE(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0], 0x1F);
    EXPECT_EQ(onDisk[1], 0x8B);

    // The same object opens again once closed; the text is UTF-16LE without a terminating zero.
    ASSERT_TRUE(file.Open(path, kRead));
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t length = 0;
    ASSERT_TRUE(file.ReadAll(&buffer, &length));
    EXPECT_EQ(Bytes(buffer.get(), buffer.get() + length), (Bytes{'H', 0, 0xE4, 0, 0x16, 0x04, 0x13, 0x27, '!'}));
}

TEST(GzipFile, DestructorClosesAndFinishesTheFile) {
    ScratchFolder folder;
    const auto path = testing_files::ToProgramPath(folder.Path() / "unclosed.gz");
    {
        GzipFile file;
        ASSERT_TRUE(file.Open(path, kWrite));
        ASSERT_TRUE(file.Write("abc", 3));
    }
    // The read succeeds only if the destructor wrote the trailer; without it the stream would
    // count as truncated.
    EXPECT_EQ(ReadWhole(path), ToBytes("abc"));
}

TEST(GzipFile, HandlesUnicodePaths) {
    ScratchFolder folder;
    const auto path = testing_files::ToProgramPath(folder.Path() / fs::path(u"Gr\u00FC\u00DFe \u0416 \u65E5\u672C.gz"));
    GzipFile writer;
    ASSERT_TRUE(writer.Open(path, kWrite));
    ASSERT_TRUE(writer.Write("unicode", 7));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadWhole(path), ToBytes("unicode"));
}

TEST(GzipFile, OperationsNeedTheModeTheyWorkIn) {
    ScratchFolder folder;
    const auto path = folder.Write(u"ten.txt", ToBytes("0123456789"));
    std::uint8_t bytes[100];
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t length = 0;

    GzipFile file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 0);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.WriteText(u"x"));
    EXPECT_FALSE(file.ReadAll(&buffer, &length));
    EXPECT_EQ(file.ApplyParams(), 0);
    // A refused mode leaves the object closed with mode 0, so the same object can be tried again
    // and opened below.
    for (const int mode : {0, 3, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(file.Open(path, mode));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Mode(), 0);
    }

    ASSERT_TRUE(file.Open(path, kRead));
    EXPECT_EQ(file.FileLength(), 10u);
    EXPECT_FALSE(file.Open(path, kRead)) << "already open";
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.WriteText(u"x"));
    EXPECT_EQ(file.ApplyParams(), 1) << "not writing: whether the file is open";
    EXPECT_EQ(file.Read(bytes, 4), 4);
    // Asks for 96 bytes with 6 left: a short count, not an error, is how the end of the data first
    // shows.
    EXPECT_EQ(file.Read(bytes + 4, sizeof bytes - 4), 6);
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 0);
    EXPECT_EQ(Bytes(bytes, bytes + 10), ToBytes("0123456789"));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Mode(), kRead) << "Close leaves the mode as it was";
    EXPECT_FALSE(file.Close());
    // The mode still says reading here, so it is the missing handle that makes Read return 0.
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 0);

    const auto written = testing_files::ToProgramPath(folder.Path() / "out.gz");
    ASSERT_TRUE(file.Open(written, kWrite));
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 0);
    EXPECT_FALSE(file.ReadAll(&buffer, &length));
    // The refused reads never reached zlib, so the handle carries no error and closing succeeds.
    EXPECT_TRUE(file.Close());
}

TEST(GzipFile, ReadReportsDamageAsMinusOne) {
    ScratchFolder folder;
    Bytes bad = Gzip(Noise(5000));
    bad[2] ^= 0x01;  // unknown compression method
    GzipFile file;
    // Opening does not look at the gzip header, so the damage appears only with the first read.
    ASSERT_TRUE(file.Open(folder.Write(u"bad.gz", bad), kRead));
    std::uint8_t bytes[256];
    EXPECT_EQ(file.Read(bytes, sizeof bytes), -1);
}

}  // namespace
}  // namespace archive
