#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_files.h"
#include "tests/zip_builder.h"

// Small ZIP documents for the catalogue's tests, one line per entry.
namespace catalogue_tests {

struct ZipEntry {
    std::string name;
    std::string data;
    // Stored as deflated, with `data` as the compressed bytes as they stand (no deflate stream) and
    // declaredSize as the uncompressed size: nothing can inflate it.
    bool fakeDeflate = false;
    std::uint32_t declaredSize = 0;
};

inline testing_files::Bytes ZipBytes(const std::vector<ZipEntry>& entries) {
    testing_files::ZipBuilder zip;
    for (const ZipEntry& entry : entries) {
        const testing_files::Bytes data = testing_files::ToBytes(entry.data);
        if (!entry.fakeDeflate) {
            zip.AddFile(entry.name, data);
            continue;
        }
        testing_files::ZipBuilder::Entry record;
        record.name = entry.name;
        record.method = 8;
        record.crc = testing_files::Crc32(data);
        record.compressedSize = data.size();
        record.uncompressedSize = entry.declaredSize;
        zip.AddLocalRaw(&record, data);
        zip.AddCentral(record);
    }
    return zip.Finish();
}

}  // namespace catalogue_tests
