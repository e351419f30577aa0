// Fuzzes the archive reader: the input is a document file. It is written to one temporary file per
// process, opened, counted, listed and its first entries fetched, as the image scan and the export
// do. Checks what a caller relies on: a fetched ZIP entry has the size GetEntryInfo gave and a zero
// byte after its data, and the reader can always be closed and opened again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/archive_reader.h"

namespace {

constexpr int kMaxListed = 4096;
constexpr int kMaxFetched = 8;

const std::u16string& InputPath() {
    static const std::u16string path =
        (std::filesystem::temp_directory_path() / ("archive_reader_fuzz-" + std::to_string(::getpid()) + ".bin"))
            .u16string();
    return path;
}

// libFuzzer may end the process without running exit handlers: the file goes after every input.
void RemoveInput() {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(InputPath()), ignored);
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path(InputPath());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void Exercise(archive::ArchiveReader& reader) {
    if (!reader.Open(InputPath())) {
        if (reader.LastError().empty()) std::abort();
        return;
    }
    const int count = reader.GetEntryCount();
    const int listed = count < kMaxListed ? count : kMaxListed;
    for (int i = 0; i < listed; ++i) {
        std::uint32_t size = 0;
        std::u16string name;
        const bool known = reader.GetEntryInfo(i, &size, &name);
        // A ZIP name field holds at most 65535 bytes, which never give more UTF-16 units.
        if (name.size() > 0xFFFF && reader.Type() == archive::ArchiveType::Zip) std::abort();
        if (i >= kMaxFetched) continue;
        const std::uint8_t* data = nullptr;
        std::uint32_t fetchedSize = 0;
        int isFile = -1;
        std::u16string fetchedName;
        if (!reader.GetEntry(i, &data, &fetchedSize, &isFile, &fetchedName)) continue;
        if (data == nullptr || (isFile != 0 && isFile != 1)) std::abort();
        if (reader.Type() == archive::ArchiveType::Zip) {
            if (!known || fetchedSize != size || fetchedName != name || data[fetchedSize] != 0) std::abort();
        }
        // Every byte handed out must be readable (the sanitizer checks it).
        volatile std::uint8_t sum = 0;
        for (std::uint32_t k = 0; k < fetchedSize; ++k) sum = static_cast<std::uint8_t>(sum + data[k]);
    }
    reader.GetEntry(count, nullptr, nullptr, nullptr, nullptr);
    reader.GetEntry(-1, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20) || !WriteInput(data, size)) return 0;
    archive::ArchiveReader reader;
    Exercise(reader);
    reader.Close();
    if (!reader.LastError().empty()) std::abort();
    // A second open of the same reader behaves like the first.
    Exercise(reader);
    reader.Close();
    RemoveInput();
    return 0;
}
