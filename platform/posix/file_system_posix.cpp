/*
 * Reads and writes whole files through POSIX calls, with paths converted by NativePath at each
 * entry point. Both public read functions lead to ReadAll and differ only in the open flags, which
 * also decide whether the owner's write bit is required. Descriptor holds the open file, so early
 * returns need no cleanup of their own.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // The result of close, which reports a write that did not reach the file.
    bool Close() {
        // The member is cleared before closing, so the destructor does not close the same number
        // again after another open may have reused it.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Gives "a" for "a/b.ini", "/" for "/b.ini", and "." for a bare name, which lies in the current
// folder.
std::string FolderOf(const std::string& native) {
    const std::size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

// Windows tells a missing file in an existing folder from a missing folder; so does this.
FileReadStatus MissingOrFailed(const std::string& native) {
    const std::string folder = FolderOf(native);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FileReadStatus::kMissing;
    return FileReadStatus::kFailed;
}

FileReadStatus ReadAll(std::u16string_view path, int flags, std::size_t maxBytes, std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    const std::string native = NativePath(path);
    Descriptor file(::open(native.c_str(), flags | O_CLOEXEC));
    // errno must be read before another system call can change it; MissingOrFailed calls stat
    // itself.
    if (file.get() < 0) return errno == ENOENT ? MissingOrFailed(native) : FileReadStatus::kFailed;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileReadStatus::kFailed;
    // The access mode is a field, not a single bit, so it is masked out before the comparison.
    if ((flags & O_ACCMODE) == O_RDWR && (info.st_mode & S_IWUSR) == 0) return FileReadStatus::kFailed;
    // Checked before the resize, so an oversized file never causes a large allocation.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return FileReadStatus::kFailed;
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // read may deliver less than asked, so the loop goes on from done until the size seen at
    // opening is reached. Bytes appended meanwhile are not read.
    while (done < bytes->size()) {
        const ssize_t n = ::read(file.get(), bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes->clear();
            return FileReadStatus::kFailed;
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    // If 10 bytes were expected and the file ended after 6, the 4 unused ones are cut off and the
    // read still counts as kOk.
    bytes->resize(done);
    return FileReadStatus::kOk;
}

}  // namespace

FileReadStatus ReadWholeFile(std::u16string_view path, std::size_t maxBytes, std::vector<std::uint8_t>* bytes) {
    return ReadAll(path, O_RDONLY, maxBytes, bytes);
}

FileReadStatus ReadWholeFileForUpdate(std::u16string_view path, std::size_t maxBytes,
                                      std::vector<std::uint8_t>* bytes) {
    return ReadAll(path, O_RDWR, maxBytes, bytes);
}

bool WriteWholeFile(std::u16string_view path, std::span<const std::uint8_t> bytes) {
    const std::string native = NativePath(path);
    struct stat info {};
    // This must come before the open, whose O_TRUNC would already empty the file. When stat fails,
    // as for a new file, open decides.
    if (::stat(native.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)) return false;
    Descriptor file(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure too; otherwise the loop could run forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return file.Close();
}

// mkdir creates only the last folder of the path, so the parent must exist.
bool CreateFolder(std::u16string_view path) { return ::mkdir(NativePath(path).c_str(), 0777) == 0; }

bool IsExistingFile(std::u16string_view path) {
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace platform
