#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <vector>

#include "usage/document_usage.h"

namespace usage {

// The usage of an entry whose document has not been read yet.
inline constexpr std::int32_t kUsageUnknown = -1;
// The usage of an entry whose document has no relationships or whose relationships were skipped:
// nothing to show.
inline constexpr std::int32_t kUsageNone = 0;

// The distinct entry usages of a catalogue, each kept once and named by a small id; most pictures
// of a set of documents share their usage with many others (slide 1 of every presentation). Not
// thread-safe: the owner guards it.
class UsagePool {
public:
    UsagePool();
    // The id of this usage (kUsageNone is reserved for "nothing to show").
    std::int32_t Intern(const EntryUsage& usage);
    // The usage of an id; an empty usage for kUsageUnknown, kUsageNone or an id not handed out.
    const EntryUsage& Get(std::int32_t id) const;
    // Every id back to kUsageNone only.
    void Clear();
    // The pool's own heap memory, roughly.
    std::size_t MemoryBytes() const;

private:
    std::vector<EntryUsage> usages_;
    std::unordered_map<std::u16string, std::int32_t> ids_;  // serialised usage -> id
    std::size_t memory_ = 0;
};

}  // namespace usage
