/*
 * Finds rows with equal content by sorting row indices by size and CRC-32, so that rows with equal
 * keys lie next to each other. The candidate functions answer from the keys alone.
 * ConfirmedFirstRows walks the same groups and compares bytes, reading only groups of two or more.
 * All of them rely on the sort keeping equal keys in row order, which makes the first row met in a
 * group its lowest index.
 */
#include "usage/duplicates.h"

#include <algorithm>
#include <numeric>

namespace usage {

namespace {

// The row indices ordered by (size, crc), equal keys in row order.
std::vector<int> ByContentKey(std::span<const ContentKey> rows) {
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Must stay stable: keys {10,1}, {10,2}, {10,1} give the order 0, 2, 1, and row 0 has to
    // precede row 2 to become its first row.
    std::stable_sort(order.begin(), order.end(), [&rows](int a, int b) {
        const ContentKey& x = rows[static_cast<std::size_t>(a)];
        const ContentKey& y = rows[static_cast<std::size_t>(b)];
        return x.size != y.size ? x.size < y.size : x.crc < y.crc;
    });
    return order;
}

bool SameKey(const ContentKey& a, const ContentKey& b) { return a.size == b.size && a.crc == b.crc; }

}  // namespace

std::vector<int> CandidateFirstRows(std::span<const ContentKey> rows) {
    std::vector<int> first(rows.size());
    const std::vector<int> order = ByContentKey(rows);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool startsGroup =
            i == 0 || !SameKey(rows[static_cast<std::size_t>(order[i])], rows[static_cast<std::size_t>(order[i - 1])]);
        // The previous row in sorted order already has its answer, so the group's first row is
        // passed along.
        first[static_cast<std::size_t>(order[i])] = startsGroup ? order[i] : first[static_cast<std::size_t>(order[i - 1])];
    }
    return first;
}

int CandidateGroupCount(std::span<const ContentKey> rows) {
    const std::vector<int> first = CandidateFirstRows(rows);
    int groups = 0;
    // Only a group's first row points to itself, so counting those counts groups.
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first[i] == static_cast<int>(i)) ++groups;
    return groups;
}

std::vector<int> ConfirmedFirstRows(std::span<const ContentKey> rows, const ReadRowBytes& read,
                                    const std::function<bool()>& stopRequested) {
    std::vector<int> first(rows.size());
    // Rows that are alone or unreadable keep this starting value.
    std::iota(first.begin(), first.end(), 0);
    const std::vector<int> order = ByContentKey(rows);
    std::size_t start = 0;
    while (start < order.size()) {
        std::size_t end = start + 1;
        while (end < order.size() &&
               SameKey(rows[static_cast<std::size_t>(order[start])], rows[static_cast<std::size_t>(order[end])]))
            ++end;
        if (end - start > 1) {
            // Rows of one candidate group in row order; each is compared with the first row of every
            // content met so far in the group. Only those first rows' bytes are kept.
            struct Content {
                int row;
                std::vector<std::uint8_t> bytes;
            };
            std::vector<Content> contents;
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = start; i < end; ++i) {
                // Drops the results of finished groups too.
                if (stopRequested && stopRequested()) return {};
                const int row = order[i];
                bytes.clear();
                // An unreadable row is not kept as a content, so no later row can point to it.
                if (!read(row, &bytes)) continue;
                const auto same = std::find_if(contents.begin(), contents.end(),
                                               [&bytes](const Content& content) { return content.bytes == bytes; });
                if (same != contents.end()) {
                    first[static_cast<std::size_t>(row)] = same->row;
                } else {
                    contents.push_back({row, bytes});
                }
            }
        }
        start = end;
    }
    return first;
}

}  // namespace usage
