/*
 * Reads regular files through POSIX descriptors, with paths converted by NativePath. OpenInputFile
 * checks the opened descriptor and hands it to a PosixInputFile, which owns it from then on and
 * closes it when destroyed. Read and Seek work on the descriptor's own offset, while ReadAt leaves
 * that offset alone.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/native_path.h"

namespace platform {
namespace {

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~PosixInputFile() override { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::int64_t Read(void* buffer, std::size_t length) override {
        ssize_t n;
        do {
            // A signal can interrupt the call before any byte is read; that is no error, so it is
            // repeated.
            n = ::read(fd_, buffer, length);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    bool Seek(std::uint64_t offset) override {
        return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
    }
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        ssize_t n;
        do {
            n = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        return n;
    }
    // The size found at opening; later growth or shrinking does not show.
    std::uint64_t Size() const override { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<InputFile> OpenInputFile(std::u16string_view path) {
    const std::string narrow = NativePath(path);
    const int fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Checking the descriptor and not the path makes the answer hold for the very file that was
    // opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

bool IsWritableFile(std::u16string_view path) {
    // A file without its owner's write bit counts as read-only even for root, as the read-only
    // attribute does on Windows, so both builds treat such a file alike.
    const std::string native = NativePath(path);
    struct stat info {};
    return ::access(native.c_str(), W_OK) == 0 && ::stat(native.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

}  // namespace platform
