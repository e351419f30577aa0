// Fuzzes the LZARI decoder with arbitrary blocks. The declared size is cut down so that the work of one
// run grows with the block's own length (a hostile block may declare up to 4 GiB, which only costs
// time): at most 8 KiB and 16 bytes for every byte of the bit stream; for blocks with the top bit of the
// size field set at most 128 KiB and 128 bytes a stream byte, enough symbols for the model's frequency
// halving from a stream of about 260 bytes (past the end of the stream the decoder reads 1 bits, which
// decode to one literal a symbol). Every block may declare at least kMinDeclaredBound bytes. The sink is
// smaller than the largest declared sizes, so the dropping of bytes beyond its room is exercised too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "i18n/lzari_decoder.h"

namespace {

constexpr std::size_t kSinkCapacity = std::size_t{1} << 12;
constexpr std::uint32_t kMaxSmallSize = std::uint32_t{1} << 13;
constexpr std::uint32_t kMaxLargeSize = std::uint32_t{1} << 17;
constexpr std::uint32_t kSmallBytesPerSourceByte = 16;
constexpr std::uint32_t kLargeBytesPerSourceByte = 128;
constexpr std::uint32_t kMinDeclaredBound = 64;
constexpr std::size_t kGuardLength = 64;
constexpr std::uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy: any read past the source length is a heap overflow the sanitizer reports.
    auto block = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(block.get(), data, size);
    std::uint32_t declared = 0;
    if (size >= 4) {
        for (int i = 0; i < 4; ++i) declared |= std::uint32_t{block[i]} << (8 * i);
        const bool large = (declared & 0x80000000u) != 0;
        const std::uint32_t cap = large ? kMaxLargeSize : kMaxSmallSize;
        const std::uint64_t byLength =
            std::uint64_t{size - 4} * (large ? kLargeBytesPerSourceByte : kSmallBytesPerSourceByte) + kMinDeclaredBound;
        declared %= static_cast<std::uint32_t>(std::min<std::uint64_t>(cap, byLength)) + 1;
        for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(declared >> (8 * i));
    }
    // Now and then (the last byte's low bits all 0) a tiny sink picked by the first byte, down to none.
    const std::size_t capacity = size != 0 && (data[size - 1] & 0x0F) == 0 ? data[0] % 8 : kSinkCapacity;

    static auto decoder = std::make_unique<i18n::LzariDecoder>();
    std::vector<std::uint8_t> sink(capacity + kGuardLength, kGuard);
    decoder->SetSourceLength(size);
    decoder->SetSinkCapacity(capacity);
    if (decoder->DecodeFromMemory(block.get(), sink.data()) != 0) std::abort();
    if (decoder->DeclaredSize() != declared) std::abort();
    // Nothing lands at or after capacity - 1, and nothing at all when no byte was declared.
    const std::size_t firstUntouched = declared == 0 || capacity == 0 ? 0 : capacity - 1;
    for (std::size_t i = firstUntouched; i < sink.size(); ++i) {
        if (sink[i] != kGuard) std::abort();
    }
    return 0;
}
