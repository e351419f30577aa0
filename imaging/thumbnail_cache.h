#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace imaging {

enum class PaintState { kPending = 0, kPainted = 1, kHidden = 2 };

// What the thumbnail list knows about one thumbnail key.
struct CacheEntry {
    // Position of the picture in the image list; -1 when there is none.
    int imageIndex = -1;
    // The list row that last asked for this key.
    int row = 0;
    PaintState state = PaintState::kPending;

    bool operator==(const CacheEntry&) const = default;
};

// The thumbnail cache: thumbnail key -> entry, in plain code-unit order of the keys. Every
// operation takes the cache lock for itself only, so callers never hold it across other work.
class ThumbnailCache {
public:
    // The list view asks for row's picture: the entry for key (created pending when absent)
    // records row; answers its image index.
    int Request(const std::u16string& key, int row);
    // The painter stored a picture: the entry for key (created when absent, with row) is painted
    // with that image index.
    void StorePainted(const std::u16string& key, int row, int imageIndex);
    // Sets the state of an existing entry; false when there is none.
    bool SetState(const std::u16string& key, PaintState state);
    // The first entry after key in key order (the first of all without a key): the walk step of
    // the worker, which therefore tolerates entries added or removed meanwhile.
    std::optional<std::pair<std::u16string, CacheEntry>> Next(const std::optional<std::u16string>& after) const;
    std::optional<CacheEntry> Find(const std::u16string& key) const;
    void Clear();
    std::size_t Size() const;
    bool Empty() const;

private:
    // Guards entries_.
    mutable std::mutex cacheLock_;
    std::map<std::u16string, CacheEntry> entries_;
};

}  // namespace imaging
