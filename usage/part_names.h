#pragma once

#include <optional>
#include <string>
#include <string_view>

// Part names of a document package: which part a relationship part belongs to, and where a
// relationship's target points.
namespace usage {

// The name the package's own relationship part "_rels/.rels" is shown with.
inline constexpr std::u16string_view kPackageSource = u"/";

// The source part of a relationship part, as the relationship part's own name gives it:
// "ppt/slides/_rels/slide3.xml.rels" -> "ppt/slides/slide3.xml", "_rels/.rels" -> "/"
// (kPackageSource). Nothing for an entry that is no relationship part. Letter case is ignored in
// "_rels" and ".rels" and kept in the answer.
std::optional<std::u16string> SourcePartOf(std::u16string_view relsName);

// The part a relationship of sourcePart ("/" for the package) points at: a target beginning with
// "/" is taken from the package root, any other from the source part's folder; "." and ".." steps
// are resolved (never above the root), a query or fragment is dropped and the percent-encoding
// decoded (as UTF-8). The answer has no leading "/". Nothing for an empty target, a target with a
// URI scheme, or one that names no part (ends with "/").
std::optional<std::u16string> ResolveTarget(std::u16string_view sourcePart, std::u16string_view target);

// Percent-encoding (%XX) decoded as UTF-8 (a byte sequence that is no UTF-8 becomes U+FFFD); a "%"
// without two hexadecimal digits stays as it is.
std::u16string PercentDecoded(std::u16string_view text);

// The form part names are compared in: leading "/" removed, percent-encoding decoded, ASCII letters
// lower-cased (part names are equal up to ASCII letter case).
std::u16string PartKey(std::u16string_view name);

}  // namespace usage
