#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "i18n/lzari_model.h"

namespace i18n {

// Decodes an LZARI block (LZSS matching with adaptive arithmetic coding: ring buffer 4096, longest
// match 60, shortest match 3, 15-bit coder precision) from memory into a caller's buffer.
// Block layout: the uncompressed size as 4 bytes little-endian, then the bit stream, most
// significant bit of each byte first.
//
// The memory streams belong to the object, so decodes on different objects are independent. The
// object is about 26 KB and decoding allocates nothing. Any input is safe: a damaged block decodes
// to wrong bytes, never past the source length, never at or past sink capacity - 1.
class LzariDecoder {
public:
    LzariDecoder() = default;
    virtual ~LzariDecoder() = default;
    LzariDecoder(const LzariDecoder&) = delete;
    LzariDecoder& operator=(const LzariDecoder&) = delete;

    // Number of source bytes DecodeFromMemory may read.
    void SetSourceLength(std::size_t length);
    // Size of the sink; at most capacity - 1 bytes are stored, the rest of the output is dropped.
    void SetSinkCapacity(std::size_t capacity);

    // Decodes the block at source into sink, producing as many bytes as the block declares (those
    // beyond the sink's room are dropped). Past the end of the source every bit reads as 1. A source
    // shorter than the 4-byte size field declares nothing. Always returns 0.
    int DecodeFromMemory(const std::uint8_t* source, std::uint8_t* sink);

    // The uncompressed size read by the last DecodeFromMemory.
    std::uint32_t DeclaredSize() const;

private:
    int BinarySearchSymbol(std::uint32_t x) const;
    int BinarySearchPosition(std::uint32_t x) const;
    void StartDecode();
    void Renormalise();
    int DecodeChar();
    int DecodePosition();
    int GetBit();
    void PutByte(std::uint8_t byte);

    // Memory streams.
    const std::uint8_t* source_ = nullptr;
    std::size_t sourceLength_ = 0;
    std::size_t sourcePosition_ = 0;
    std::uint8_t* sink_ = nullptr;
    std::size_t sinkCapacity_ = 0;
    std::size_t sinkPosition_ = 0;

    // Bit reader: the byte being read (all ones past the end of the source) and its next bit.
    unsigned bitBuffer_ = 0;
    unsigned bitMask_ = 0;

    // Arithmetic coder registers.
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0;
    std::uint32_t value_ = 0;

    std::uint32_t declaredSize_ = 0;

    std::array<std::uint8_t, lzari::kRingSize + lzari::kLongestMatch - 1> ringBuffer_{};
    lzari::Model model_;
};

}  // namespace i18n
