// Fuzzes the wildcard matcher and the pattern-list parser. The input is UTF-8 text: a pattern (or
// pattern list), a line feed, then the name to test. Without a line feed the input is the pattern
// and also the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "filters/patterns.h"
#include "platform/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Matching costs pattern length times name length; names and lists in the program are far shorter.
    if (size > 16384) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::u16string pattern = platform::Utf8ToUtf16(input.substr(0, split));
    const std::u16string text =
        split == std::string_view::npos ? pattern : platform::Utf8ToUtf16(input.substr(split + 1));

    const int result = filters::WildcardMatch(pattern, text);
    if (result < -3 || result > 1) std::abort();
    // "*" and "**..." match everything; a pattern of plain characters matches itself.
    if (filters::WildcardMatch(u"*", text) != 1) std::abort();
    if (pattern.find_first_of(u"*?[\\") == std::u16string::npos && filters::WildcardMatch(pattern, pattern) != 1) {
        std::abort();
    }

    filters::PatternSet set;
    std::u16string list = pattern;
    filters::ParsePatternList(set, list);
    // The normal form parses back into the same set and the same text.
    filters::PatternSet again;
    std::u16string normal = list;
    filters::ParsePatternList(again, normal);
    if (again != set || normal != list) std::abort();
    for (const std::u16string& member : set) {
        if (member.empty() || member.find_first_of(u";,") != std::u16string::npos) std::abort();
    }
    filters::MatchesFilter(text, set);
    return 0;
}
