#include "intake/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/native_path.h"
#include "platform/utf.h"

namespace intake {
namespace {

enum class Kind { kFolder, kOther, kLeftOut };

// A symbolic link to a folder is left out: followed, a link to an ancestor would make the walk go
// round until its path bound, and two such links in one folder would make it endless. A link to a
// file (or a broken one) is an ordinary entry.
Kind KindOf(int folderFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return Kind::kFolder;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return Kind::kOther;
    struct stat info {};
    if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kOther;
    if (S_ISDIR(info.st_mode)) return Kind::kFolder;
    if (!S_ISLNK(info.st_mode)) return Kind::kOther;
    if (::fstatat(folderFd, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) return Kind::kLeftOut;
    return Kind::kOther;
}

class PosixFolderSearch final : public FolderSearch {
public:
    explicit PosixFolderSearch(DIR* folder) : folder_(folder) {}
    ~PosixFolderSearch() override { ::closedir(folder_); }
    PosixFolderSearch(const PosixFolderSearch&) = delete;
    PosixFolderSearch& operator=(const PosixFolderSearch&) = delete;

    bool FindNext(FolderEntry& entry) override {
        while (const dirent* found = ::readdir(folder_)) {
            const Kind kind = KindOf(::dirfd(folder_), *found);
            if (kind == Kind::kLeftOut) continue;
            entry.name = platform::Utf8ToUtf16(found->d_name);
            entry.isFolder = kind == Kind::kFolder;
            return true;
        }
        return false;
    }

private:
    DIR* folder_;
};

class PosixFileSearch final : public FileSearch {
public:
    std::unique_ptr<FolderSearch> FindFirst(std::u16string_view folder, FolderEntry& first) override {
        const std::string native = platform::NativePath(folder);
        DIR* opened = ::opendir(native.c_str());
        if (!opened) return nullptr;
        auto search = std::make_unique<PosixFolderSearch>(opened);
        if (!search->FindNext(first)) return nullptr;
        return search;
    }

    PathInfo LookUp(std::u16string_view path) override {
        PathInfo info;
        if (path.empty()) return info;
        const std::string native = platform::NativePath(path);
        struct stat status {};
        if (::lstat(native.c_str(), &status) != 0) return info;
        info.found = true;
        // A path named directly is taken as what it leads to: a link to a folder is walked, and
        // the links inside it are left out as usual.
        if (S_ISLNK(status.st_mode) && ::stat(native.c_str(), &status) != 0) return info;
        info.isFolder = S_ISDIR(status.st_mode);
        return info;
    }
};

}  // namespace

FileSearch& SystemFileSearch() {
    static PosixFileSearch search;
    return search;
}

}  // namespace intake
