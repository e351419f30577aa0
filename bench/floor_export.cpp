/*
 * Walks a directory tree, treats each regular file as a ZIP container and copies the image entries
 * out as numbered files, while counting reads, bytes and elapsed time. Control runs from
 * FloorExport through one Floor object: Document opens a file, Entries locates and walks the
 * central directory, and Entry fetches, inflates and writes one image. One set of buffers, one
 * zlib stream and one output counter serve all documents in turn. Failures are silent: the
 * affected entry or document is dropped and the run goes on, so the returned figures are the only
 * report.
 */
#include "bench/floor_export.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 as an
// int would reach the sign bit. Assembling by bytes also works at unaligned offsets.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Decides by the text after the last dot, ignoring ASCII case: "media/A.PNG" matches, while a name
// without a dot never does. Entry relies on this dot being present.
bool IsImage(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    static constexpr std::string_view kExtensions[] = {"png", "jpeg", "jpg", "jpe", "jfif", "gif", "bmp", "dib", "tiff",
                                                       "tif", "emf",  "wmf", "ico", "svg",  "wdp", "jxr", "webp"};
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

class Floor {
public:
    // Negative window bits select raw deflate, the form ZIP entries use, without a zlib header or
    // checksum.
    explicit Floor(const fs::path& target) : target_(target.string() + "/") { inflateInit2(&stream_, -MAX_WBITS); }
    ~Floor() { inflateEnd(&stream_); }

    void Document(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) Entries(fd, static_cast<std::uint64_t>(info.st_size));
        ::close(fd);
    }

    FloorFigures figures;

private:
    // Counts every call, even a failed one, but adds only bytes actually delivered. It returns the
    // raw pread result, so callers must compare it with the length they asked for.
    std::int64_t Read(int fd, std::uint64_t at, std::uint8_t* buffer, std::size_t length) {
        const ssize_t got = ::pread(fd, buffer, length, static_cast<off_t>(at));
        ++figures.reads;
        if (got > 0) figures.bytesRead += static_cast<std::uint64_t>(got);
        return got;
    }

    void Entries(int fd, std::uint64_t size) {
        // The tail: the end record and, in a small document, the central directory before it; a
        // comment after the end record (up to 64 KiB) makes a second, larger read of the tail.
        std::uint64_t tailLength = 0;
        std::uint64_t tailStart = 0;
        std::size_t end = 0;
        for (const std::uint64_t wanted : {std::uint64_t{4096}, std::uint64_t{65536 + 22}}) {
            tailLength = std::min<std::uint64_t>(size, wanted);
            tail_.resize(tailLength);
            tailStart = size - tailLength;
            if (Read(fd, tailStart, tail_.data(), tailLength) != static_cast<std::int64_t>(tailLength)) return;
            end = tailLength;
            // Searches backwards, since the end record sits last. It takes at least 22 bytes, so a
            // 4096-byte tail is first tested at 4074; a shorter file skips the loop and leaves end
            // equal to tailLength, meaning not found.
            for (std::size_t i = tailLength >= 22 ? tailLength - 22 + 1 : 0; i-- > 0;) {
                if (Le32(&tail_[i]) == 0x06054B50) {
                    end = i;
                    break;
                }
            }
            if (end != tailLength || tailLength == size) break;
        }
        if (end == tailLength) return;
        const std::uint64_t directorySize = Le32(&tail_[end + 12]);
        const std::uint64_t directoryOffset = Le32(&tail_[end + 16]);
        const std::uint16_t count = Le16(&tail_[end + 10]);
        const std::uint8_t* directory = nullptr;
        // Reuses the tail when it holds the whole directory. With size 10000, tailStart is 5904,
        // so a directory at 9000 begins 3096 bytes into tail_.
        if (directoryOffset >= tailStart && directoryOffset + directorySize <= tailStart + end) {
            directory = tail_.data() + (directoryOffset - tailStart);
        } else {
            central_.resize(directorySize);
            if (Read(fd, directoryOffset, central_.data(), directorySize) != static_cast<std::int64_t>(directorySize))
                return;
            directory = central_.data();
        }
        std::size_t at = 0;
        for (std::uint16_t i = 0; i < count && at + 46 <= directorySize; ++i) {
            const std::uint8_t* record = directory + at;
            // A wrong signature ends this document's walk; images already written stay and remain
            // counted.
            if (Le32(record) != 0x02014B50) return;
            const std::uint16_t nameLength = Le16(record + 28);
            const std::uint16_t extraLength = Le16(record + 30);
            const std::uint16_t commentLength = Le16(record + 32);
            const std::string_view name(reinterpret_cast<const char*>(record + 46), nameLength);
            if (at + 46 + nameLength > directorySize) return;
            if (IsImage(name)) {
                Entry(fd, Le16(record + 10), Le32(record + 20), Le32(record + 24), Le32(record + 42),
                      nameLength + extraLength, name);
            }
            at += 46u + nameLength + extraLength + commentLength;
        }
    }

    void Entry(int fd, std::uint16_t method, std::uint64_t compressed, std::uint64_t uncompressed, std::uint64_t header,
               std::size_t namesLength, std::string_view name) {
        if ((method != 0 && method != 8) || uncompressed > (1u << 30)) return;
        // Aims to get header, names and data in one read. The local header may carry a longer
        // extra field than the central record used for this estimate, hence the second read below.
        const std::size_t guess = 30 + namesLength + compressed;
        read_.resize(guess);
        const std::int64_t got = Read(fd, header, read_.data(), guess);
        if (got < 30 || Le32(read_.data()) != 0x04034B50) return;
        const std::size_t dataStart = 30u + Le16(&read_[26]) + Le16(&read_[28]);
        // Fetches just the missing end. With a 20-byte name, 1000 data bytes, no central extra and
        // 28 local extra bytes, the guess is 1050 but 1078 are needed, so 28 more are read.
        if (dataStart + compressed > static_cast<std::size_t>(got)) {
            read_.resize(dataStart + compressed);
            const std::size_t have = static_cast<std::size_t>(got);
            if (Read(fd, header + have, read_.data() + have, read_.size() - have) !=
                static_cast<std::int64_t>(read_.size() - have))
                return;
        }
        const std::uint8_t* data = read_.data() + dataStart;
        if (method == 8) {
            out_.resize(uncompressed);
            inflateReset(&stream_);
            stream_.next_in = const_cast<Bytef*>(data);
            stream_.avail_in = static_cast<uInt>(compressed);
            stream_.next_out = out_.data();
            stream_.avail_out = static_cast<uInt>(uncompressed);
            // Z_FINISH with the full output size expects one call to complete; data that is
            // damaged or larger than declared does not reach Z_STREAM_END and is dropped.
            if (inflate(&stream_, Z_FINISH) != Z_STREAM_END) return;
            data = out_.data();
        }
        const std::size_t dot = name.rfind('.');
        // Only the extension survives from the entry name, so equal names in different documents
        // cannot collide. The counter advances before the open, so a failed open leaves a gap in
        // the numbering.
        const std::string path = target_ + std::to_string(++counter_) + std::string(name.substr(dot));
        // O_EXCL keeps an existing file untouched; that image is then skipped and not counted.
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) return;
        if (::write(out, data, uncompressed) == static_cast<ssize_t>(uncompressed)) {
            ++figures.files;
            figures.bytes += uncompressed;
        }
        ::close(out);
    }

    std::string target_;
    z_stream stream_{};
    // The entry name passed to Entry points into tail_ or central_, so Entry must work in read_
    // and out_ only; resizing the other two would invalidate it.
    std::vector<std::uint8_t> tail_;
    std::vector<std::uint8_t> central_;
    std::vector<std::uint8_t> read_;
    std::vector<std::uint8_t> out_;
    int counter_ = 0;
};

}  // namespace

FloorFigures FloorExport(const fs::path& root, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target, error);
    std::vector<std::string> files;
    // The list is complete before extraction starts, so the walk stays outside the timing and this
    // run's output is not picked up even if target lies under root. A failed step ends the walk
    // with the files found so far.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path().string());
    }
    const auto start = std::chrono::steady_clock::now();
    Floor floor(target);
    for (const std::string& file : files) floor.Document(file);
    floor.figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return floor.figures;
}

}  // namespace bench
