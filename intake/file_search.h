#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace intake {

// One entry of a folder as a find-first/find-next search reports it.
struct FolderEntry {
    std::u16string name;  // the name alone, without the folder
    bool isFolder = false;
};

// What a find-first search on one path tells about it.
struct PathInfo {
    bool found = false;
    bool isFolder = false;
};

// A running search over the entries of one folder; the search ends when the object goes.
class FolderSearch {
public:
    virtual ~FolderSearch() = default;
    // The next entry; false when there is none left or the search failed.
    virtual bool FindNext(FolderEntry& entry) = 0;
};

// Find-first/find-next over folders. Entries come in the order the system delivers them, "." and
// ".." included where the system lists them. Links to folders (reparse points on Windows, symbolic
// links elsewhere) are left out of a folder's entries, so that a walk cannot loop through them.
class FileSearch {
public:
    virtual ~FileSearch() = default;
    // Starts a search over every entry of `folder` (a path ending in "\") and gives the first entry;
    // null when the search cannot start (no such folder, no access, nothing to deliver).
    virtual std::unique_ptr<FolderSearch> FindFirst(std::u16string_view folder, FolderEntry& first) = 0;
    // Looks up the path itself as a find-first search on it does; not found for an empty path.
    virtual PathInfo LookUp(std::u16string_view path) = 0;
};

// The system's file search: FindFirstFileW/FindNextFileW on Windows, opendir/readdir elsewhere.
// Process-wide and stateless; any thread, each search is an object of its own.
FileSearch& SystemFileSearch();

}  // namespace intake
