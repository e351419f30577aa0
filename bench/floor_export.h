#pragma once

#include <cstdint>
#include <filesystem>

// The floor of the export: the least work that gets every image out of a tree of documents. Every
// file below the root is opened, its end record and central directory are read with one positioned
// read of the file's tail and parsed in place; each image entry (by the extension list of the
// minimal loops) is read with one positioned read of its local header and data, inflated with raw
// inflate where deflated, and written with one write into a file created exclusively under a
// counter name. No checks beyond what the parsing needs: no CRC, no overlap test.
namespace bench {

struct FloorFigures {
    double seconds = 0;
    int files = 0;                // files written
    std::uint64_t bytes = 0;      // bytes written
    std::uint64_t bytesRead = 0;  // bytes the positioned reads gave
    std::uint64_t reads = 0;      // positioned reads
};

FloorFigures FloorExport(const std::filesystem::path& root, const std::filesystem::path& target);

}  // namespace bench
