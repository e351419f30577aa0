/*
 * Keeps each distinct usage once and names it by its index in usages_. Intern turns a usage into a
 * text key and looks that up in ids_; Get goes back from id to usage. Slot 0 is filled by Clear,
 * which the constructor calls, so the first interned usage gets id 1.
 */
#include "usage/usage_pool.h"

namespace usage {

namespace {

// Get returns a reference, so its empty answer needs an object that outlives the call.
const EntryUsage kEmpty;

// A text that two usages share exactly when they are equal: every field closed by a zero unit.
std::u16string Serialised(const EntryUsage& usage) {
    std::u16string text;
    for (const std::u16string& source : usage.sources) text.append(source).push_back(u'\0');
    // Ends the sources, so that a source is not taken for a place.
    text.push_back(u'\1');
    for (const Place& place : usage.places) {
        // The offset moves the kinds 0 and 1 off the two marks.
        text.push_back(static_cast<char16_t>(static_cast<int>(place.kind) + 2));
        // The number is split into two units: 70000 (0x11170) gives 0x1170 and 0x1.
        text.push_back(static_cast<char16_t>(place.number & 0xFFFF));
        text.push_back(static_cast<char16_t>((place.number >> 16) & 0xFFFF));
        text.append(place.name).push_back(u'\0');
    }
    return text;
}

}  // namespace

UsagePool::UsagePool() { Clear(); }

std::int32_t UsagePool::Intern(const EntryUsage& usage) {
    std::u16string key = Serialised(usage);
    const auto found = ids_.find(key);
    if (found != ids_.end()) return found->second;
    const auto id = static_cast<std::int32_t>(usages_.size());
    // The key's size counts twice, for the key and for the similar text inside the stored usage.
    memory_ += 2 * key.size() * sizeof(char16_t) + sizeof(EntryUsage) + 64;
    usages_.push_back(usage);
    ids_.emplace(std::move(key), id);
    return id;
}

// The reference lasts only until the next Intern or Clear, which may move or replace the elements.
const EntryUsage& UsagePool::Get(std::int32_t id) const {
    if (id <= kUsageNone || static_cast<std::size_t>(id) >= usages_.size()) return kEmpty;
    return usages_[static_cast<std::size_t>(id)];
}

void UsagePool::Clear() {
    usages_.assign(1, EntryUsage{});  // kUsageNone
    ids_.clear();
    memory_ = 0;
}

std::size_t UsagePool::MemoryBytes() const { return memory_; }

}  // namespace usage
