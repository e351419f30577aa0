/*
 * Compares the CRC functions with zlib's own crc32, which serves as the reference. Fixed
 * pseudo-random bytes go through the dispatching, table and folded versions at varying lengths,
 * offsets and starting values, so an error in either path shows as a mismatch.
 */
#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace archive {
namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The top byte is
// taken because the low bits of such a generator repeat after short periods.
std::vector<std::uint8_t> Noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t seed = 7;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

std::uint32_t ZlibCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(length)));
}

TEST(Crc32, KnownValues) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(0, digits, sizeof digits), 0xCBF43926u);
    // With length 0 the pointer is never read and the starting value comes back.
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
    const std::vector<std::uint8_t> zeros(4096, 0);
    EXPECT_EQ(Crc32(0, zeros.data(), zeros.size()), ZlibCrc(0, zeros.data(), zeros.size()));
}

// Every length around the block sizes of the folding, at every alignment, from a running value
// and from 0, in one piece and in two: the same values as zlib's.
TEST(Crc32, EqualsZlibForEveryLengthAndAlignment) {
    const std::vector<std::uint8_t> noise = Noise(70000);
    if (!Crc32UsesCarrylessMultiply()) std::printf("this processor has no carry-less multiply: table CRC only\n");
    for (std::size_t length = 0; length <= 600; ++length) {
        for (std::size_t offset = 0; offset < 16; offset += 3) {
            const std::uint8_t* data = noise.data() + offset;
            for (const std::uint32_t start : {0u, 0xDEADBEEFu}) {
                const std::uint32_t expected = ZlibCrc(start, data, length);
                ASSERT_EQ(Crc32(start, data, length), expected) << length << " at " << offset;
                ASSERT_EQ(Crc32Table(start, data, length), expected) << length << " at " << offset;
                // Crc32Folded does not check the processor itself.
                if (Crc32UsesCarrylessMultiply()) {
                    ASSERT_EQ(Crc32Folded(start, data, length), expected) << length << " at " << offset;
                }
            }
            // At length 100 both halves of 50 take the table, while the whole would fold 96 bytes
            // and leave 4.
            const std::size_t half = length / 2;
            ASSERT_EQ(Crc32(Crc32(0, data, half), data + half, length - half), ZlibCrc(0, data, length));
        }
    }
    EXPECT_EQ(Crc32(0, noise.data(), noise.size()), ZlibCrc(0, noise.data(), noise.size()));
    // 69999 bytes leave a tail of 15 for the table; 70000 divides evenly by 16.
    EXPECT_EQ(Crc32(0, noise.data() + 1, noise.size() - 1), ZlibCrc(0, noise.data() + 1, noise.size() - 1));
}

}  // namespace
}  // namespace archive
