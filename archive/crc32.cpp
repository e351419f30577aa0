#include "archive/crc32.h"

#include <zlib.h>

#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVASTO_CRC_FOLDING 1
#endif

namespace archive {
namespace {

// zlib's crc32 takes 32-bit lengths on some builds: larger pieces go in parts.
std::uint32_t TableCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    constexpr std::size_t kPiece = 1u << 30;
    while (length > 0) {
        const std::size_t piece = length < kPiece ? length : kPiece;
        crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(piece)));
        data += piece;
        length -= piece;
    }
    return crc;
}

#ifdef KELVASTO_CRC_FOLDING

// The folding needs 64 bytes to start with; shorter pieces and the last few bytes take the table.
constexpr std::size_t kFoldMinimum = 64;

// CRC-32 (the reflected polynomial 0x04C11DB7) of a multiple of 16 bytes, at least 64, by folding
// 128-bit blocks with carry-less multiplication and a Barrett reduction at the end. The constants
// are powers of x modulo the polynomial in the reflected domain: x^(4*128+32) and x^(4*128-32) to
// fold four blocks at a time, x^(128+32) and x^(128-32) to fold one, x^64 for the last 64 bits, and
// the polynomial with its Barrett constant. `crc` is the running value without zlib's inversions.
// One block folded 128 bits forward onto the next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldInto(__m128i x, __m128i next, __m128i k3k4) {
    const __m128i low = _mm_clmulepi64_si128(x, k3k4, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k3k4, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, next), low);
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldBlocks(const std::uint8_t* data, std::size_t length,
                                                                  std::uint32_t crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };

    __m128i x1 = load(data);
    __m128i x2 = load(data + 16);
    __m128i x3 = load(data + 32);
    __m128i x4 = load(data + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    data += 64;
    length -= 64;
    while (length >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), load(data));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), load(data + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), load(data + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), load(data + 48));
        data += 64;
        length -= 64;
    }
    // Four blocks into one, then the remaining single blocks.
    x1 = FoldInto(x1, x2, k3k4);
    x1 = FoldInto(x1, x3, k3k4);
    x1 = FoldInto(x1, x4, k3k4);
    while (length >= 16) {
        x1 = FoldInto(x1, load(data), k3k4);
        data += 16;
        length -= 16;
    }
    // 128 bits to 64.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x);
    x = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
    x1 = _mm_xor_si128(x1, x);
    // Barrett reduction to 32 bits.
    x = _mm_and_si128(x1, mask32);
    x = _mm_clmulepi64_si128(x, poly, 0x10);
    x = _mm_and_si128(x, mask32);
    x = _mm_clmulepi64_si128(x, poly, 0x00);
    x1 = _mm_xor_si128(x1, x);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HaveFolding() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return have;
}

#endif

}  // namespace

std::uint32_t Crc32Table(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return TableCrc(crc, data, length);
}

#ifdef KELVASTO_CRC_FOLDING

bool Crc32UsesCarrylessMultiply() { return HaveFolding(); }

std::uint32_t Crc32Folded(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    if (length >= kFoldMinimum) {
        const std::size_t blocks = length & ~static_cast<std::size_t>(15);
        crc = ~FoldBlocks(data, blocks, ~crc);
        data += blocks;
        length -= blocks;
    }
    return length > 0 ? TableCrc(crc, data, length) : crc;
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return HaveFolding() ? Crc32Folded(crc, data, length) : TableCrc(crc, data, length);
}

#else

bool Crc32UsesCarrylessMultiply() { return false; }

std::uint32_t Crc32Folded(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return TableCrc(crc, data, length);
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return TableCrc(crc, data, length);
}

#endif

}  // namespace archive
