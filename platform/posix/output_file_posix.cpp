/*
 * Implements OutputFile on a POSIX descriptor. CreateOutputFile turns the mode into open flags and
 * passes the descriptor to a PosixOutputFile, which owns it until Close or destruction. After
 * Close the descriptor is -1, so a further Write gives -1 and a further Close gives false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/output_file.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    std::int64_t Write(const void* buffer, std::size_t length) override {
        if (fd_ < 0) return -1;
        ssize_t n;
        do {
            n = ::write(fd_, buffer, length);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    bool Close() override {
        if (fd_ < 0) return false;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(std::u16string_view path, CreateMode mode, CreateStatus* status) {
    CreateStatus ignored;
    // Lets the rest of the function set the status without testing for null each time.
    if (!status) status = &ignored;
    *status = CreateStatus::kFailed;
    const std::string native = NativePath(path);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == CreateMode::kNew) {
        // With O_EXCL the existence test and the creation are one step, so two programs cannot
        // both create the same name.
        flags |= O_EXCL;
    } else {
        struct stat info {};
        // Tested before opening, because O_TRUNC would empty the file at once.
        if (::stat(native.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)) {
            return nullptr;
        }
        flags |= O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only the O_EXCL of kNew leads to EEXIST, so kReplace does not report kExists.
        if (errno == EEXIST) *status = CreateStatus::kExists;
        return nullptr;
    }
    *status = CreateStatus::kCreated;
    return std::make_unique<PosixOutputFile>(fd);
}

// A path that stat cannot examine, for example for lack of access, counts as absent.
bool PathExists(std::u16string_view path) {
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) == 0;
}

}  // namespace platform
