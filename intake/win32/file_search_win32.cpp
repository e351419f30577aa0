#include "intake/file_search.h"

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide.h"

namespace intake {
namespace {

// A folder that is a reparse point (a junction, a folder symbolic link, a mount point) is left
// out of a folder's entries: a junction to an ancestor would otherwise make the walk go round until
// its path bound, and two of them in one folder would make it endless.
bool LeftOut(const WIN32_FIND_DATAW& data) {
    constexpr DWORD kLinkedFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return (data.dwFileAttributes & kLinkedFolder) == kLinkedFolder;
}

void Fill(const WIN32_FIND_DATAW& data, FolderEntry& entry) {
    entry.name = platform::FromWide(data.cFileName);
    entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class Win32FolderSearch final : public FolderSearch {
public:
    explicit Win32FolderSearch(platform::FindHandle handle) : handle_(std::move(handle)) {}

    bool FindNext(FolderEntry& entry) override {
        WIN32_FIND_DATAW data;
        while (::FindNextFileW(handle_.get(), &data)) {
            if (LeftOut(data)) continue;
            Fill(data, entry);
            return true;
        }
        return false;
    }

private:
    platform::FindHandle handle_;
};

class Win32FileSearch final : public FileSearch {
public:
    std::unique_ptr<FolderSearch> FindFirst(std::u16string_view folder, FolderEntry& first) override {
        const std::wstring pattern = platform::LongPath(folder) + L"*.*";
        WIN32_FIND_DATAW data;
        platform::FindHandle handle(::FindFirstFileW(pattern.c_str(), &data));
        if (!handle) return nullptr;
        auto search = std::make_unique<Win32FolderSearch>(std::move(handle));
        if (!LeftOut(data)) {
            Fill(data, first);
            return search;
        }
        if (!search->FindNext(first)) return nullptr;
        return search;
    }

    PathInfo LookUp(std::u16string_view path) override {
        PathInfo info;
        if (path.empty()) return info;
        const std::wstring wide = platform::LongPath(path);
        WIN32_FIND_DATAW data;
        const platform::FindHandle handle(::FindFirstFileW(wide.c_str(), &data));
        if (!handle) return info;
        info.found = true;
        info.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return info;
    }
};

}  // namespace

FileSearch& SystemFileSearch() {
    static Win32FileSearch search;
    return search;
}

}  // namespace intake
