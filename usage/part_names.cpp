/*
 * Turns the names and targets found in a package into part names that can be compared.
 * SourcePartOf goes from a relationship part to the part it belongs to, ResolveTarget from a
 * relationship to the part it points at, and PartKey gives the form used for lookups. The
 * functions work on text alone and never check that a part exists.
 */
#include "usage/part_names.h"

#include <string>
#include <vector>

#include "platform/utf.h"

namespace usage {

namespace {

constexpr std::u16string_view kRelsFolder = u"_rels/";
constexpr std::u16string_view kRelsExtension = u".rels";

// Leaves characters outside A to Z alone, so the result does not depend on a locale.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The text up to its first "?" or "#".
std::u16string_view WithoutQueryOrFragment(std::u16string_view text) {
    return text.substr(0, text.find_first_of(u"?#"));
}

// A colon counts only when no "/" comes before it: "mailto:x" has a scheme, "a/b:c" has none.
bool HasScheme(std::u16string_view text) {
    const std::size_t colon = text.find(u':');
    return colon != std::u16string_view::npos && text.substr(0, colon).find(u'/') == std::u16string_view::npos;
}

}  // namespace

std::optional<std::u16string> SourcePartOf(std::u16string_view relsName) {
    // At least 11 characters, which keeps the subtraction in the next check from wrapping around.
    if (relsName.size() < kRelsFolder.size() + kRelsExtension.size()) return std::nullopt;
    if (!EqualsIgnoringAsciiCase(relsName.substr(relsName.size() - kRelsExtension.size()), kRelsExtension))
        return std::nullopt;
    const std::size_t slash = relsName.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    // For "ppt/slides/_rels/slide3.xml.rels" nameStart is 17 and folderStart 11, where "_rels/"
    // begins.
    const std::size_t folderStart = nameStart >= kRelsFolder.size() ? nameStart - kRelsFolder.size() : 0;
    if (nameStart < kRelsFolder.size() ||
        !EqualsIgnoringAsciiCase(relsName.substr(folderStart, kRelsFolder.size()), kRelsFolder))
        return std::nullopt;
    // The folder must be named exactly "_rels": "my_rels/a.xml.rels" is refused here.
    if (folderStart != 0 && relsName[folderStart - 1] != u'/') return std::nullopt;
    const std::u16string_view partName =
        relsName.substr(nameStart, relsName.size() - nameStart - kRelsExtension.size());
    if (partName.empty()) {
        // "_rels/.rels" is the package's; "<folder>/_rels/.rels" names no part.
        if (folderStart != 0) return std::nullopt;
        return std::u16string(kPackageSource);
    }
    std::u16string source(relsName.substr(0, folderStart));
    source.append(partName);
    return source;
}

std::u16string PercentDecoded(std::u16string_view text) {
    if (text.find(u'%') == std::u16string_view::npos) return std::u16string(text);
    std::u16string decoded;
    std::string bytes;  // a run of decoded bytes, turned into UTF-16 as a whole
    const auto flush = [&] {
        if (bytes.empty()) return;
        decoded += platform::Utf8ToUtf16(bytes);
        bytes.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" too close to the end, as in "100%", fails this check and is copied as it is.
        if (text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // Bytes are collected first because one character may need several: "%C3%A9" is a
            // single "é".
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
            continue;
        }
        flush();
        decoded.push_back(text[i]);
    }
    flush();
    return decoded;
}

std::optional<std::u16string> ResolveTarget(std::u16string_view sourcePart, std::u16string_view target) {
    target = WithoutQueryOrFragment(target);
    if (target.empty() || HasScheme(target)) return std::nullopt;
    std::u16string path;
    // The folder keeps its final "/", so "../media/a.png" from "ppt/slides/s.xml" becomes
    // "ppt/slides/../media/a.png" before the steps are resolved.
    if (target.front() != u'/' && sourcePart != kPackageSource) {
        const std::size_t slash = sourcePart.rfind(u'/');
        if (slash != std::u16string_view::npos) path.assign(sourcePart.substr(0, slash + 1));
    }
    path.append(target);
    if (path.back() == u'/') return std::nullopt;

    std::vector<std::u16string_view> segments;
    const std::u16string_view all(path);
    std::size_t start = 0;
    // After the last segment start is size + 1, which ends the loop.
    while (start <= all.size()) {
        std::size_t end = all.find(u'/', start);
        if (end == std::u16string_view::npos) end = all.size();
        const std::u16string_view segment = all.substr(start, end - start);
        if (segment == u"..") {
            // A ".." with nothing left to remove is dropped, so the path stays at the root.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != u".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    if (segments.empty()) return std::nullopt;
    std::u16string resolved;
    for (const std::u16string_view segment : segments) {
        if (!resolved.empty()) resolved.push_back(u'/');
        resolved.append(segment);
    }
    // Decoded only now, so that an encoded "%23" or "%3F" stays part of the name instead of
    // starting a fragment or query.
    return PercentDecoded(resolved);
}

// "/PPT/Media/IMAGE1.PNG" becomes "ppt/media/image1.png". Lower-casing follows decoding so that an
// encoded letter is folded too: "%41" ends as "a".
std::u16string PartKey(std::u16string_view name) {
    while (!name.empty() && name.front() == u'/') name.remove_prefix(1);
    std::u16string key = PercentDecoded(name);
    for (char16_t& c : key) c = AsciiLower(c);
    return key;
}

}  // namespace usage
