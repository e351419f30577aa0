#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Which catalogue rows hold the same picture: candidates by the archive directory's CRC-32 and
// size, confirmed by comparing the bytes.
namespace usage {

struct ContentKey {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// For every row, the first row (lowest index) with the same CRC-32 and size; the row itself when
// none comes before it.
std::vector<int> CandidateFirstRows(std::span<const ContentKey> rows);

// The number of different (CRC-32, size) pairs among the rows.
int CandidateGroupCount(std::span<const ContentKey> rows);

// Reads the bytes of a row; false when they cannot be read.
using ReadRowBytes = std::function<bool(int row, std::vector<std::uint8_t>* bytes)>;

// For every row, the first row whose bytes are equal to its own; the row itself when none comes
// before it or its bytes cannot be read. Only rows that share CRC-32 and size with another are
// read. stopRequested (may be empty) is asked between reads; true ends the work and answers
// nothing.
std::vector<int> ConfirmedFirstRows(std::span<const ContentKey> rows, const ReadRowBytes& read,
                                    const std::function<bool()>& stopRequested = {});

}  // namespace usage
