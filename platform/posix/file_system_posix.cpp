/*
 * Reads, replaces and creates files through POSIX calls on paths converted by NativePath. Both
 * read functions share ReadAll and differ in their open flags. For a rewrite, CreateNew hands out
 * a SyncedFile and Move renames the finished file over the target; Close has to come before Move,
 * since only Close forces the data to disk.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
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
        const int fd = fd_;
        // Cleared before closing, so the destructor does not close the number again when it may
        // already belong to another file.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// "a/b.ini" gives "a", "/b.ini" gives "/" and "b.ini" gives ".".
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
    // ENOENT is reported for a missing folder as well as for a missing file, so the folder is
    // looked up separately.
    if (file.get() < 0) return errno == ENOENT ? MissingOrFailed(native) : FileReadStatus::kFailed;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileReadStatus::kFailed;
    // Root can open a file whose owner's write bit is off, so the bit is tested here. The access
    // mode is compared under its mask because O_RDONLY, O_WRONLY and O_RDWR are values, not
    // separate flags.
    if ((flags & O_ACCMODE) == O_RDWR && (info.st_mode & S_IWUSR) == 0) return FileReadStatus::kFailed;
    // Tested before the resize, so no buffer larger than the limit is requested.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return FileReadStatus::kFailed;
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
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
    // Cuts off the zero bytes that the resize put in and the read did not fill.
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

namespace {

// A new file whose Close writes its data through to the disk before closing it.
class SyncedFile final : public OutputFile {
public:
    explicit SyncedFile(int fd) : file_(fd) {}
    std::int64_t Write(const void* buffer, std::size_t length) override {
        ssize_t n;
        do {
            n = ::write(file_.get(), buffer, length);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    bool Close() override {
        const bool synced = ::fsync(file_.get()) == 0;
        // The descriptor is closed first in this expression, so a failed sync does not leave it
        // open.
        return file_.Close() && synced;
    }

private:
    Descriptor file_;
};

class PosixReplaceSteps final : public FileReplaceSteps {
public:
    bool MayReplace(std::u16string_view path) override {
        struct stat info {};
        // A path that cannot be looked up is let through, as a file yet to be created has to be; a
        // missing folder then shows itself in CreateNew.
        if (::stat(NativePath(path).c_str(), &info) != 0) return true;
        return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
    }
    std::unique_ptr<OutputFile> CreateNew(std::u16string_view path, bool* taken) override {
        int fd;
        do {
            // O_EXCL makes the test for the name and the creation one step, so two writers cannot
            // both get the same temporary file.
            fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        *taken = fd < 0 && errno == EEXIST;
        if (fd < 0) return nullptr;
        return std::make_unique<SyncedFile>(fd);
    }
    bool Move(std::u16string_view from, std::u16string_view to) override {
        // Rename works only within one file system, which holds for a temporary file placed beside
        // its target.
        return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
    }
    bool Remove(std::u16string_view path) override { return ::unlink(NativePath(path).c_str()) == 0; }
};

}  // namespace

FileReplaceSteps& SystemFileReplaceSteps() {
    static PosixReplaceSteps steps;
    return steps;
}

// An existing name of any kind makes mkdir fail, so false does not tell that case from a missing
// parent.
bool CreateFolder(std::u16string_view path) { return ::mkdir(NativePath(path).c_str(), 0777) == 0; }

bool IsExistingFile(std::u16string_view path) {
    struct stat info {};
    // Anything but a directory counts, so a device would pass too; a link is followed to what it
    // names.
    return ::stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace platform
