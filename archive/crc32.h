#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

// The CRC-32 of ZIP entries (as zlib's crc32: start with 0, feed the pieces in order, each call
// continuing from the value of the one before). Uses the processor's carry-less multiply where it
// has one, zlib's table CRC elsewhere; both give the same values.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// Whether Crc32 can use the carry-less multiply on this processor.
bool Crc32UsesCarrylessMultiply();

// The two ways of Crc32, for the tests that compare them. Crc32Folded must only be called where
// Crc32UsesCarrylessMultiply() is true.
std::uint32_t Crc32Table(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
std::uint32_t Crc32Folded(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

}  // namespace archive
