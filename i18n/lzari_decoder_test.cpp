#include "i18n/lzari_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/lzari_encoder.h"
#include "tests/test_files.h"

namespace {

using testing_files::Bytes;

constexpr std::uint8_t kGuard = 0xA5;
// Room after the sink's capacity that must stay untouched.
constexpr std::size_t kGuardLength = 64;

const char* const kVectorNames[] = {"empty", "one-byte", "hello", "random-5000", "spaces-and-runs", "pack-like-utf16"};

Bytes ReadVector(const std::string& file) {
    return testing_files::ReadBytes(
        std::filesystem::path(testing_files::DataPath(u"lzari/" + std::u16string(file.begin(), file.end()))));
}

struct Decoded {
    std::uint32_t declaredSize = 0;
    Bytes stored;  // the sink's first capacity - 1 bytes (or none)
    Bytes beyond;  // the sink's last byte and the guard after it
};

// Decodes from a heap copy of exactly sourceLength bytes, so that any read past it is an overread the
// sanitizer build reports, into a sink of capacity bytes followed by guard bytes.
Decoded Decode(const std::uint8_t* block, std::size_t sourceLength, std::size_t capacity) {
    auto source = std::make_unique<std::uint8_t[]>(sourceLength);
    if (sourceLength != 0) std::memcpy(source.get(), block, sourceLength);
    std::vector<std::uint8_t> sink(capacity + kGuardLength, kGuard);
    auto decoder = std::make_unique<i18n::LzariDecoder>();
    decoder->SetSourceLength(sourceLength);
    decoder->SetSinkCapacity(capacity);
    EXPECT_EQ(decoder->DecodeFromMemory(source.get(), sink.data()), 0);
    const std::size_t storable = capacity == 0 ? 0 : capacity - 1;
    Decoded result;
    result.declaredSize = decoder->DeclaredSize();
    result.stored.assign(sink.begin(), sink.begin() + static_cast<std::ptrdiff_t>(storable));
    result.beyond.assign(sink.begin() + static_cast<std::ptrdiff_t>(storable), sink.end());
    return result;
}

Decoded Decode(const Bytes& block, std::size_t capacity) { return Decode(block.data(), block.size(), capacity); }

bool AllGuard(const Bytes& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kGuard; });
}

Bytes Prefix(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// Guards the copies in tests/data against damage (a line-end conversion, say) before they are trusted.
TEST(LzariVectors, MatchTheirChecksums) {
    const Bytes sums = ReadVector("SHA256SUMS");
    std::istringstream lines(std::string(sums.begin(), sums.end()));
    std::string digest;
    std::string name;
    int checked = 0;
    while (lines >> digest >> name) {
        SCOPED_TRACE(name);
        const Bytes file = ReadVector(name);
        EXPECT_EQ(testing_files::Sha256Hex(file.data(), file.size()), digest);
        ++checked;
    }
    EXPECT_EQ(checked, 2 * static_cast<int>(std::size(kVectorNames)));
}

TEST(LzariDecoder, DecodesEveryVectorExactly) {
    for (const std::string name : kVectorNames) {
        SCOPED_TRACE(name);
        const Bytes plain = ReadVector(name + ".bin");
        const Bytes block = ReadVector(name + ".lzari");
        // Room for the whole text plus the one byte the sink always keeps free.
        const Decoded decoded = Decode(block, plain.size() + 1);
        EXPECT_EQ(decoded.declaredSize, plain.size());
        EXPECT_EQ(decoded.stored, plain);
        EXPECT_TRUE(AllGuard(decoded.beyond));
    }
}

TEST(LzariDecoder, ZeroSizeProducesNothing) {
    // Bytes after a zero size field are never decoded, however many there are.
    const Bytes blocks[] = {{0, 0, 0, 0}, {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A}};
    for (const Bytes& block : blocks) {
        SCOPED_TRACE(block.size());
        const Decoded decoded = Decode(block, 32);
        EXPECT_EQ(decoded.declaredSize, 0u);
        EXPECT_TRUE(AllGuard(decoded.stored));
        EXPECT_TRUE(AllGuard(decoded.beyond));
    }
}

TEST(LzariDecoder, SinkKeepsAtMostCapacityMinusOneBytes) {
    // A block that declares 20 bytes; with capacity 10 exactly its first 9 bytes arrive.
    const Bytes plain = testing_files::ToBytes("0123456789ABCDEFGHIJ");
    const Bytes block = i18n::LzariEncode(plain);
    ASSERT_EQ(block.at(0), 20);
    struct Case {
        std::size_t capacity;
        std::size_t stored;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {10, 9}, {20, 19}, {21, 20}, {22, 20}, {100, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        const Decoded decoded = Decode(block, c.capacity);
        EXPECT_EQ(decoded.declaredSize, 20u);
        const Bytes written(decoded.stored.begin(), decoded.stored.begin() + static_cast<std::ptrdiff_t>(c.stored));
        EXPECT_EQ(written, Prefix(plain, c.stored));
        // Everything from the stored bytes on, the last byte of the sink included, is untouched.
        EXPECT_TRUE(
            AllGuard(Bytes(decoded.stored.begin() + static_cast<std::ptrdiff_t>(c.stored), decoded.stored.end())));
        EXPECT_TRUE(AllGuard(decoded.beyond));
    }
}

TEST(LzariDecoder, TruncatedBlockStaysInsideSourceAndSink) {
    const Bytes block = ReadVector("hello.lzari");
    const Bytes plain = ReadVector("hello.bin");
    for (std::size_t length = 0; length <= block.size(); ++length) {
        SCOPED_TRACE(length);
        const Decoded decoded = Decode(block.data(), length, plain.size() + 1);
        // Too short for the size field: nothing is declared.
        EXPECT_EQ(decoded.declaredSize, length < 4 ? 0u : plain.size());
        if (length < 4) {
            EXPECT_TRUE(AllGuard(decoded.stored));
        }
        EXPECT_TRUE(AllGuard(decoded.beyond));
    }
    EXPECT_EQ(Decode(block, plain.size() + 1).stored, plain);
}

TEST(LzariDecoder, ExhaustedSourceReadsAsOneBits) {
    // The coder's look-ahead of one-byte.lzari runs past its last byte (an exact-size source here).
    EXPECT_EQ(Decode(ReadVector("one-byte.lzari"), 2).stored, ReadVector("one-byte.bin"));

    // Cut blocks decode as if the source went on with 0xFF bytes; zero bytes there would change the
    // result for some cuts, so the comparison does pin the end-of-source bits.
    int cutsWhereZerosDiffer = 0;
    for (const std::string name : {"one-byte", "hello", "spaces-and-runs"}) {
        const Bytes block = ReadVector(name + ".lzari");
        const std::size_t capacity = ReadVector(name + ".bin").size() + 1;
        // Every cut of the short blocks, every eighth of the long one.
        const std::size_t step = block.size() > 100 ? 8 : 1;
        for (std::size_t length = 4; length <= block.size(); length += step) {
            SCOPED_TRACE(name + " cut at " + std::to_string(length));
            const Bytes cut = Prefix(block, length);
            Bytes ones = cut;
            ones.insert(ones.end(), 8, 0xFF);
            Bytes zeros = cut;
            zeros.insert(zeros.end(), 8, 0x00);
            const Bytes decoded = Decode(cut, capacity).stored;
            EXPECT_EQ(decoded, Decode(ones, capacity).stored);
            if (Decode(zeros, capacity).stored != decoded) ++cutsWhereZerosDiffer;
        }
    }
    EXPECT_GT(cutsWhereZerosDiffer, 0);
}

TEST(LzariDecoder, HostileBlocksStayInBounds) {
    // Pseudo-random bit streams under various declared sizes: wrong bytes, but nothing read past the
    // source or written past the sink's room.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 16);
    };
    const std::uint32_t declaredSizes[] = {1, 59, 60, 61, 4096, 100000, 1u << 18};
    const std::size_t streamLengths[] = {0, 1, 3, 64, 2000};
    for (const std::uint32_t declared : declaredSizes) {
        for (const std::size_t streamLength : streamLengths) {
            SCOPED_TRACE(std::to_string(declared) + " declared, stream of " + std::to_string(streamLength));
            Bytes block = {static_cast<std::uint8_t>(declared), static_cast<std::uint8_t>(declared >> 8),
                           static_cast<std::uint8_t>(declared >> 16), static_cast<std::uint8_t>(declared >> 24)};
            for (std::size_t i = 0; i < streamLength; ++i) block.push_back(next());
            const Decoded decoded = Decode(block, 100);
            EXPECT_EQ(decoded.declaredSize, declared);
            EXPECT_TRUE(AllGuard(decoded.beyond));
        }
    }
}

TEST(LzariDecoder, StreamsBelongToEachObject) {
    const Bytes block = ReadVector("hello.lzari");
    const Bytes plain = ReadVector("hello.bin");
    i18n::LzariDecoder first;
    i18n::LzariDecoder second;
    first.SetSourceLength(block.size());
    first.SetSinkCapacity(plain.size() + 1);
    // Settings and a decode on another object leave the first one alone.
    second.SetSourceLength(5);
    second.SetSinkCapacity(1);
    std::vector<std::uint8_t> other(4, kGuard);
    const Bytes tiny = {1, 0, 0, 0, 0};
    EXPECT_EQ(second.DecodeFromMemory(tiny.data(), other.data()), 0);

    std::vector<std::uint8_t> sink(plain.size() + 1, kGuard);
    EXPECT_EQ(first.DecodeFromMemory(block.data(), sink.data()), 0);
    EXPECT_EQ(Bytes(sink.begin(), sink.end() - 1), plain);
    EXPECT_EQ(first.DeclaredSize(), plain.size());
    EXPECT_EQ(second.DeclaredSize(), 1u);
    EXPECT_TRUE(AllGuard(Bytes(other.begin(), other.end())));
}

TEST(LzariDecoder, DecodesAgainWithTheSameObject) {
    // Each decode starts from a fresh model, ring buffer and bit reader.
    auto decoder = std::make_unique<i18n::LzariDecoder>();
    for (const std::string name : {"pack-like-utf16", "hello", "spaces-and-runs", "hello"}) {
        SCOPED_TRACE(name);
        const Bytes plain = ReadVector(name + ".bin");
        const Bytes block = ReadVector(name + ".lzari");
        std::vector<std::uint8_t> sink(plain.size() + 1, kGuard);
        decoder->SetSourceLength(block.size());
        decoder->SetSinkCapacity(sink.size());
        EXPECT_EQ(decoder->DecodeFromMemory(block.data(), sink.data()), 0);
        EXPECT_EQ(Bytes(sink.begin(), sink.end() - 1), plain);
    }
}

}  // namespace
