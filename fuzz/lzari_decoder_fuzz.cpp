// Fuzzes the LZARI decoder with arbitrary blocks. The declared size is cut down so that one run stays
// short (a hostile block may declare up to 4 GiB, which only costs time): most blocks declare at most
// 8 KiB, those with the top bit of the size field set up to 128 KiB, enough symbols for the model's
// frequency halving. The sink is smaller than that, so the dropping of bytes beyond its room is
// exercised too.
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
        declared %= ((declared & 0x80000000u) != 0 ? kMaxLargeSize : kMaxSmallSize) + 1;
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
