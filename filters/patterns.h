#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

// Wildcard pattern lists and the two process-wide filters built from them: the document filter
// (which files are documents) and the image filter (which image entries of a document are listed).
namespace filters {

// Lower-cased patterns without duplicates, in plain code-unit order. An empty set matches every name.
using PatternSet = std::set<std::u16string>;

// Rebuilds `set` from a list of patterns separated by ";" or ",", and replaces `text` by the list's
// normal form (the members in set order joined with ";"). A list that comes out as exactly "*"
// leaves the set empty.
void ParsePatternList(PatternSet& set, std::u16string& text);

// True when the set is empty or one of its patterns matches the part of `name` after its last "\"
// and its last "/", lower-cased. A lone pattern without "*" is a substring test; a malformed pattern
// counts as a match.
bool MatchesFilter(std::u16string_view name, const PatternSet& set);

// Matches `text` against one pattern ("*", "?", "[...]" sets and ranges, "\" escapes), comparing code
// units exactly. 1: match, 0: no match; negative for a malformed pattern: -1 a "\" at the end, -2 a
// set or range running into the end, -3 a range whose upper end is "]". A malformed part is found
// only when the matcher reaches it with text left to compare.
int WildcardMatch(std::u16string_view pattern, std::u16string_view text);

// Puts new document and image sets into effect. Any thread; a reader on another thread sees each
// set either whole before or whole after, never in the middle of its replacement. False (and the
// sets unchanged) only when memory ran out.
bool SetFilterPatterns(PatternSet documents, PatternSet images);

// The sets in effect (empty until the first SetFilterPatterns). The snapshot stays valid and
// unchanged while its holder keeps it, whatever replaces the sets meanwhile.
std::shared_ptr<const PatternSet> DocumentPatterns();
std::shared_ptr<const PatternSet> ImagePatterns();

// The document filter applied to a file path, and the image filter applied to an entry name.
bool IsDocumentName(std::u16string_view path);
bool IsImageName(std::u16string_view name);

}  // namespace filters
