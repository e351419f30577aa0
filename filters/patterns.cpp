#include "filters/patterns.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

#include "platform/text.h"

namespace filters {
namespace {

// Matches one "[...]" set against the text character c. `p` stands just after the "[" and is moved
// past the closing "]". 1: the element matched, 0: it failed, negative: malformed set.
int MatchSet(std::u16string_view pattern, std::size_t& p, char16_t c) {
    bool negated = false;
    if (p < pattern.size() && pattern[p] == u'^') {
        negated = true;
        ++p;
    }
    bool hit = false;
    // The whole set is read even after a hit: the caller continues after its "]".
    for (;;) {
        if (p >= pattern.size()) return -2;
        char16_t low = pattern[p++];
        if (low == u']') break;  // "[]" is an empty set, "[^]" matches any character
        if (low == u'\\') {
            if (p >= pattern.size()) return -2;
            low = pattern[p++];
        }
        if (p < pattern.size() && pattern[p] == u'-') {
            ++p;
            if (p >= pattern.size()) return -2;
            char16_t high = pattern[p++];
            if (high == u']') return -3;
            if (high == u'\\') {
                if (p >= pattern.size()) return -2;
                high = pattern[p++];
            }
            // Ranges compare the low 8 bits only, so "[a-z]" also takes U+0161 (low byte 0x61), and
            // the ends may come in either order.
            unsigned first = low & 0xFFu;
            unsigned last = high & 0xFFu;
            if (first > last) std::swap(first, last);
            const unsigned code = c & 0xFFu;
            if (code >= first && code <= last) hit = true;
        } else if (low == c) {
            hit = true;
        }
    }
    return hit != negated ? 1 : 0;
}

// Compares the pattern segment at `p` (up to the next "*" or the end) with the text at `t`, one text
// character per pattern element. On 1 both positions have moved past the segment; on 0 or a negative
// result they are unchanged. Running out of text before the segment ends gives 0, even when the
// rest of the segment is malformed.
int MatchSegment(std::u16string_view pattern, std::size_t& p, std::u16string_view text, std::size_t& t) {
    std::size_t pi = p;
    std::size_t ti = t;
    while (pi < pattern.size() && pattern[pi] != u'*') {
        if (ti >= text.size()) return 0;
        const char16_t c = text[ti];
        const char16_t element = pattern[pi++];
        bool matched = false;
        if (element == u'\\') {
            if (pi >= pattern.size()) return -1;
            matched = pattern[pi++] == c;
        } else if (element == u'?') {
            matched = true;
        } else if (element == u'[') {
            const int set = MatchSet(pattern, pi, c);
            if (set < 0) return set;
            matched = set == 1;
        } else {
            matched = element == c;
        }
        if (!matched) return 0;
        ++ti;
    }
    p = pi;
    t = ti;
    return 1;
}

// The part of a path or entry name after its last "\" and then after its last "/".
std::u16string_view BaseName(std::u16string_view name) {
    if (const std::size_t slash = name.rfind(u'\\'); slash != std::u16string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (const std::size_t slash = name.rfind(u'/'); slash != std::u16string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    return name;
}

// The filters in effect. A published set is never changed again: replacing a filter swaps the
// pointer, so a reader copies the pointer under the lock and matches with the lock released.
struct FilterSets {
    // filterSetsLock guards documents and images (the two pointers, replaced together).
    std::mutex filterSetsLock;
    std::shared_ptr<const PatternSet> documents = std::make_shared<const PatternSet>();
    std::shared_ptr<const PatternSet> images = std::make_shared<const PatternSet>();
};

FilterSets& Filters() {
    static FilterSets filters;
    return filters;
}

}  // namespace

void ParsePatternList(PatternSet& set, std::u16string& text) {
    try {
        std::replace(text.begin(), text.end(), u',', u';');
        set.clear();
        const std::u16string_view list = text;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = list.find(u';', start);
            // No trimming: a blank belongs to the pattern.
            const std::u16string_view field = list.substr(start, end == std::u16string_view::npos ? end : end - start);
            if (!field.empty()) set.insert(platform::LowerCase(field));
            if (end == std::u16string_view::npos) break;
            start = end + 1;
        }
        std::u16string normal;
        for (const std::u16string& pattern : set) {
            if (!normal.empty()) normal.push_back(u';');
            normal += pattern;
        }
        // A lone "*" means everything, which the empty set says faster.
        if (normal == u"*") set.clear();
        text = std::move(normal);
    } catch (...) {
        // Out of memory: an empty set and list, which let everything through.
        set.clear();
        text.clear();
    }
}

bool MatchesFilter(std::u16string_view name, const PatternSet& set) {
    const std::u16string_view base = BaseName(name);
    if (set.empty()) return true;
    try {
        const std::u16string lower = platform::LowerCase(base);
        // A lone pattern without a star is a substring test. With two or more patterns none is widened.
        if (set.size() == 1 && set.begin()->find(u'*') == std::u16string::npos) {
            return WildcardMatch(u"*" + *set.begin() + u"*", lower) != 0;
        }
        // A malformed pattern (negative result) counts as a match.
        return std::any_of(set.begin(), set.end(),
                           [&lower](const std::u16string& pattern) { return WildcardMatch(pattern, lower) != 0; });
    } catch (...) {
        return false;  // out of memory: a name that cannot be tested is not taken
    }
}

// Segments are taken from left to right, each at the first text position where it matches; no
// segment is ever retried, so the work is bounded by pattern length times text length and the
// matcher keeps no stack. The last segment is compared with the end of the text instead.
int WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    if (pattern.empty() || pattern[0] != u'*') {
        const int first = MatchSegment(pattern, p, text, t);
        if (first != 1) return first;
    }
    while (p < pattern.size()) {
        while (p < pattern.size() && pattern[p] == u'*') ++p;
        if (p >= pattern.size()) return 1;
        if (t >= text.size()) return 0;
        const std::size_t segment = p;
        for (std::size_t at = t;; ++at) {
            if (at >= text.size()) return 0;
            std::size_t segmentEnd = segment;
            std::size_t textEnd = at;
            const int result = MatchSegment(pattern, segmentEnd, text, textEnd);
            if (result < 0) return result;
            if (result == 0) continue;
            if (segmentEnd == pattern.size() && textEnd < text.size()) {
                // Every element takes one character, so the last segment has a fixed length n and
                // must cover the last n characters of the text.
                std::size_t lastStart = segment;
                std::size_t tail = text.size() - (textEnd - at);
                return MatchSegment(pattern, lastStart, text, tail);
            }
            p = segmentEnd;
            t = textEnd;
            break;
        }
    }
    return t == text.size() ? 1 : 0;
}

bool SetFilterPatterns(PatternSet documents, PatternSet images) {
    try {
        // Built before the lock is taken: the lock is held only for the two pointer swaps.
        std::shared_ptr<const PatternSet> newDocuments = std::make_shared<const PatternSet>(std::move(documents));
        std::shared_ptr<const PatternSet> newImages = std::make_shared<const PatternSet>(std::move(images));
        FilterSets& filters = Filters();
        {
            const std::lock_guard<std::mutex> lock(filters.filterSetsLock);
            filters.documents.swap(newDocuments);
            filters.images.swap(newImages);
        }
        // The old sets are freed here, outside the lock, unless a reader still holds them.
        return true;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<const PatternSet> DocumentPatterns() {
    FilterSets& filters = Filters();
    const std::lock_guard<std::mutex> lock(filters.filterSetsLock);
    return filters.documents;
}

std::shared_ptr<const PatternSet> ImagePatterns() {
    FilterSets& filters = Filters();
    const std::lock_guard<std::mutex> lock(filters.filterSetsLock);
    return filters.images;
}

bool IsDocumentName(std::u16string_view path) { return MatchesFilter(path, *DocumentPatterns()); }

bool IsImageName(std::u16string_view name) { return MatchesFilter(name, *ImagePatterns()); }

}  // namespace filters
