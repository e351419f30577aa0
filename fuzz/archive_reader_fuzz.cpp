// Fuzzes the archive reader: the input is a document file. It is opened, counted, listed and its first
// entries fetched whole (GetEntry, as the thumbnails and the image scan take them) and streamed in
// pieces (ExtractEntry, as the export writes them), twice: first read from memory through a file
// handed to the reader (as the image scan opens a document it has already read from), then by its path
// (as the export opens it). The gzip and tar reading always opens the path, which is one file per
// process, written for every input in a RAM-backed folder where there is one. Checks what a caller
// relies on: a fetched ZIP entry has the size GetEntryInfo gave and a zero byte after its data; an
// entry that can be fetched streams to the same bytes, and one that streams within the memory bound
// can be fetched; no piece is larger than the chunk size; and the reader can always be closed and
// opened again.
//
// The work is bounded by the input's own length, since a few hundred bytes may declare and inflate to
// megabytes, which costs time and finds nothing a smaller entry does not: a fetched entry may take
// kEntryBytesPerInputByte for every input byte (never less than kMinEntryMemoryLimit), and an entry
// beyond that takes the reader's path for an allocation that fails; the sink of a streamed entry
// refuses what goes beyond kStreamBytesPerInputByte for every input byte (never less than
// kMinStreamBound, four pieces of the smallest chunk size), which takes the reader's path for a sink
// that fails.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "platform/file.h"

namespace {

constexpr int kMaxListed = 4096;
constexpr int kMaxFetched = 8;
constexpr std::uint64_t kEntryBytesPerInputByte = 16;
constexpr std::uint64_t kMinEntryMemoryLimit = std::uint64_t{64} << 10;
constexpr std::uint64_t kStreamBytesPerInputByte = 64;
constexpr std::uint64_t kMinStreamBound = std::uint64_t{256} << 10;
// SetExtractChunkSize raises anything smaller to the reader's smallest chunk, 64 KiB.
constexpr std::size_t kChunkSize = std::size_t{64} << 10;

// Keeps the streamed bytes up to a bound and refuses a piece beyond it or larger than the chunk size.
class BoundedSink final : public archive::EntrySink {
public:
    explicit BoundedSink(std::uint64_t bound) : bound_(bound) {}

    bool Write(const std::uint8_t* data, std::size_t length) override {
        if (length > kChunkSize) std::abort();
        if (length > bound_ - bytes_.size()) {
            refused_ = true;
            return false;
        }
        bytes_.insert(bytes_.end(), data, data + length);
        return true;
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    bool Refused() const { return refused_; }

private:
    std::uint64_t bound_;
    std::vector<std::uint8_t> bytes_;
    bool refused_ = false;
};

struct Bounds {
    std::uint64_t entryMemory;
    std::uint64_t stream;
};

// The input itself as an open file.
class MemoryFile final : public platform::InputFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::int64_t Read(void* buffer, std::size_t length) override {
        const std::size_t left = position_ < size_ ? size_ - position_ : 0;
        const std::size_t count = length < left ? length : left;
        if (count != 0) std::memcpy(buffer, data_ + position_, count);
        position_ += count;
        return static_cast<std::int64_t>(count);
    }
    bool Seek(std::uint64_t offset) override {
        position_ = offset;
        return true;
    }
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        if (offset >= size_) return 0;
        const std::size_t left = static_cast<std::size_t>(size_ - offset);
        const std::size_t count = length < left ? length : left;
        if (count != 0) std::memcpy(buffer, data_ + offset, count);
        return static_cast<std::int64_t>(count);
    }
    std::uint64_t Size() const override { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

std::filesystem::path InputFolder() {
    std::error_code ignored;
    const std::filesystem::path shm("/dev/shm");
    if (std::filesystem::is_directory(shm, ignored) && ::access(shm.c_str(), W_OK) == 0) return shm;
    return std::filesystem::temp_directory_path();
}

const std::u16string& InputPath() {
    static const std::u16string path =
        (InputFolder() / ("archive_reader_fuzz-" + std::to_string(::getpid()) + ".bin")).u16string();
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

void Exercise(archive::ArchiveReader& reader, std::unique_ptr<platform::InputFile> file, const Bounds& bounds) {
    if (!(file ? reader.Open(InputPath(), std::move(file)) : reader.Open(InputPath()))) {
        if (reader.LastError().empty()) std::abort();
        return;
    }
    const bool zip = reader.Type() == archive::ArchiveType::Zip;
    const int count = reader.GetEntryCount();
    const int listed = count < kMaxListed ? count : kMaxListed;
    for (int i = 0; i < listed; ++i) {
        std::uint32_t size = 0;
        std::u16string name;
        const bool known = reader.GetEntryInfo(i, &size, &name);
        // A ZIP name field holds at most 65535 bytes, which never give more UTF-16 units.
        if (name.size() > 0xFFFF && zip) std::abort();
        if (i >= kMaxFetched) continue;
        const std::uint8_t* data = nullptr;
        std::uint32_t fetchedSize = 0;
        int isFile = -1;
        std::u16string fetchedName;
        std::vector<std::uint8_t> fetched;
        const bool fetchedWhole = reader.GetEntry(i, &data, &fetchedSize, &isFile, &fetchedName);
        if (fetchedWhole) {
            if (data == nullptr || (isFile != 0 && isFile != 1)) std::abort();
            if (zip && (!known || fetchedSize != size || fetchedName != name || data[fetchedSize] != 0)) std::abort();
            // Every byte handed out must be readable (the sanitizer checks it).
            fetched.assign(data, data + fetchedSize);
        }

        BoundedSink sink(bounds.stream);
        const bool streamed = reader.ExtractEntry(i, sink);
        if (streamed && sink.Refused()) std::abort();
        if (fetchedWhole && fetchedSize <= bounds.stream && (!streamed || sink.Bytes() != fetched)) std::abort();
        if (streamed && zip && (!known || sink.Bytes().size() != size)) std::abort();
        if (streamed && !fetchedWhole && known && std::uint64_t{size} + 10 <= bounds.entryMemory) std::abort();
    }
    reader.GetEntry(count, nullptr, nullptr, nullptr, nullptr);
    reader.GetEntry(-1, nullptr, nullptr, nullptr, nullptr);
    // A gzip stream answers every index, a tar archive takes -1 for its first entry; a ZIP archive
    // has nothing outside 0 .. count - 1.
    BoundedSink outside(bounds.stream);
    if (zip && (reader.ExtractEntry(count, outside) || reader.ExtractEntry(-1, outside))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20) || !WriteInput(data, size)) return 0;
    const Bounds bounds{std::max(kMinEntryMemoryLimit, kEntryBytesPerInputByte * size),
                        std::max(kMinStreamBound, kStreamBytesPerInputByte * size)};
    archive::ArchiveReader reader;
    reader.SetEntryMemoryLimit(bounds.entryMemory);
    reader.SetExtractChunkSize(kChunkSize);
    Exercise(reader, std::make_unique<MemoryFile>(data, size), bounds);
    reader.Close();
    if (!reader.LastError().empty()) std::abort();
    // A second open of the same reader behaves like the first.
    Exercise(reader, nullptr, bounds);
    reader.Close();
    RemoveInput();
    return 0;
}
