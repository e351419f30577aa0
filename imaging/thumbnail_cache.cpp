/*
 * Keeps the map of thumbnail entries behind one mutex, which each operation holds just for its own
 * map access. Lookups hand out copies, so a result stays valid after the entry changes or goes. A
 * sequence of calls is not atomic: entries may change between two of them.
 */
#include "imaging/thumbnail_cache.h"

namespace imaging {

int ThumbnailCache::Request(const std::u16string& key, int row) {
    std::lock_guard<std::mutex> lock(cacheLock_);
    auto [it, inserted] = entries_.try_emplace(key);
    it->second.row = row;
    return it->second.imageIndex;
}

void ThumbnailCache::StorePainted(const std::u16string& key, int row, int imageIndex) {
    std::lock_guard<std::mutex> lock(cacheLock_);
    auto [it, inserted] = entries_.try_emplace(key);
    // An existing row may come from a newer Request, so the painter's row must not replace it.
    if (inserted) it->second.row = row;
    it->second.state = PaintState::kPainted;
    it->second.imageIndex = imageIndex;
}

bool ThumbnailCache::SetState(const std::u16string& key, PaintState state) {
    std::lock_guard<std::mutex> lock(cacheLock_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    it->second.state = state;
    return true;
}

std::optional<std::pair<std::u16string, CacheEntry>> ThumbnailCache::Next(
    const std::optional<std::u16string>& after) const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    // upper_bound needs no entry at the key itself, so a walk goes on even if that entry was
    // erased.
    auto it = after ? entries_.upper_bound(*after) : entries_.begin();
    if (it == entries_.end()) return std::nullopt;
    return *it;
}

std::optional<CacheEntry> ThumbnailCache::Find(const std::u16string& key) const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void ThumbnailCache::Clear() {
    std::lock_guard<std::mutex> lock(cacheLock_);
    entries_.clear();
}

std::size_t ThumbnailCache::Size() const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    return entries_.size();
}

bool ThumbnailCache::Empty() const {
    // Size takes the lock; locking here too would lock a non-recursive mutex twice.
    return Size() == 0;
}

}  // namespace imaging
