/*
 * Reads INI bytes into a list of sections and keys, answers lookups and edits on that list, and
 * turns it back into bytes. A read goes from the whole file through Parse and Find to
 * CopyProfileValue, which cuts the result to the caller's capacity. The writing functions share
 * UpdateFile, which parses the file, applies one change and saves the result only if the change
 * reports that it altered something. Nothing is kept between calls, so the file itself is the only
 * shared state. Sections and keys stay in file order, because the first match decides most
 * lookups.
 */
#include "settings/ini_file.h"

#include <algorithm>

#include "platform/ansi.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace settings {
namespace {

// The profile functions take C strings: a name or value ends at its first zero character.
std::u16string_view CString(std::u16string_view text) {
    // The result is a view into the caller's text, like those of the trim helpers below, so it
    // must not outlive that text.
    const std::size_t end = text.find(u'\0');
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}

std::u16string_view TrimLeft(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsProfileBlank(text[start])) ++start;
    return text.substr(start);
}

std::u16string_view TrimRight(std::u16string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsProfileBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::u16string_view Trim(std::u16string_view text) { return TrimRight(TrimLeft(text)); }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Wine compares names without regard to the case of ASCII letters only; "Ä" and "ä" differ.
bool SameName(std::u16string_view a, std::u16string_view b) {
    // Equal lengths are needed for b[i] to stay in range below; they also mean that a name never
    // matches a mere prefix of another.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Rounding the count up makes room for an odd last byte, whose missing partner is taken as 0. The
// little-endian bytes 41 00 42 give U+0041 and U+0042; the big-endian bytes 00 41 42 give U+0041
// and U+4200.
std::u16string DecodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    // An odd last byte still counts, as the low byte (little-endian) of a character of its own.
    std::u16string text((bytes.size() + 1) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = 2 * i + 1 < bytes.size() ? bytes[2 * i + 1] : 0;
        text[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
    }
    return text;
}

// Writes each 16-bit unit as it stands, so surrogates, even unpaired ones, pass through unchanged.
void AppendUtf16(std::u16string_view text, bool bigEndian, std::vector<std::uint8_t>* bytes) {
    for (const char16_t c : text) {
        const auto low = static_cast<std::uint8_t>(c & 0xFF);
        const auto high = static_cast<std::uint8_t>(c >> 8);
        bytes->push_back(bigEndian ? high : low);
        bytes->push_back(bigEndian ? low : high);
    }
}

}  // namespace

bool IsProfileBlank(char16_t c) {
    // TAB, LF, VT, FF, CR, Ctrl-Z and space, measured with Wine 8: no other character (not U+00A0,
    // U+3000, U+FEFF, ...) is trimmed. CR and LF matter only at the start of a value written.
    return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == u' ';
}

// Picks the encoding from the first bytes, decodes everything to UTF-16, then splits it into
// lines. No input is rejected: a line that is not a section header becomes a key. Blank lines and
// surrounding blanks are not recorded, so Serialize cannot bring them back.
IniDocument IniDocument::Parse(std::span<const std::uint8_t> bytes) {
    IniDocument document;
    std::u16string text;
    // The mark is cut off before decoding and remembered only as encoding_; left in, it would
    // become part of the first line. Serialize puts it back.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        document.encoding_ = IniEncoding::kUtf8;
        const auto rest = bytes.subspan(3);
        text = platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        document.encoding_ = IniEncoding::kUtf16Le;
        text = DecodeUtf16(bytes.subspan(2), false);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        document.encoding_ = IniEncoding::kUtf16Be;
        text = DecodeUtf16(bytes.subspan(2), true);
    } else {
        text = platform::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // The section without a name always comes first, even if it stays empty, so keys ahead of any
    // header have a place to go.
    document.sections_.push_back(Section{});
    Section* section = &document.sections_.back();
    // Whether the section's last key so far has no name.
    bool previousUnnamed = false;
    const std::u16string_view all(text);
    std::size_t start = 0;
    while (start < all.size()) {
        // CR LF needs no handling of its own: the CR ends the line, and the LF then ends an empty
        // one, which is skipped below.
        std::size_t end = all.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = all.size();
        const std::u16string_view line = Trim(all.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;

        // A line that starts with "[" but has no "]" falls through and is read as a key: "[a=1" is
        // key "[a" with value "1".
        if (line[0] == u'[') {
            // The last "]" of the line closes the name: "[a]b]" is section "a]b".
            const std::size_t close = line.rfind(u']');
            if (close != std::u16string_view::npos && close > 0) {
                document.sections_.push_back(Section{std::u16string(CString(Trim(line.substr(1, close - 1)))), {}});
                // push_back may move the sections to new memory, so the pointer must be taken
                // again after each one.
                section = &document.sections_.back();
                previousUnnamed = false;
                continue;
            }
        }

        Key key;
        // The first "=" splits the line: "a=b=c" is key "a" with value "b=c". The line is already
        // trimmed, so only the sides next to the "=" still need it. "a=" has an empty value, while
        // "a" has none.
        const std::size_t equals = line.find(u'=');
        if (equals != std::u16string_view::npos) {
            key.name = CString(TrimRight(line.substr(0, equals)));
            key.value = std::u16string(CString(TrimLeft(line.substr(equals + 1))));
        } else {
            key.name = CString(line);
        }
        // Wine keeps a key without a name only when the key before it in the section has a name.
        if (key.name.empty() && previousUnnamed) continue;
        // Skipped keys do not reach this line, so of "=1", "=2", "=3" in a row only "=1" stays;
        // after a named key another unnamed one is accepted.
        previousUnnamed = key.name.empty();
        section->keys.push_back(std::move(key));
    }
    return document;
}

// Writes the byte-order mark once, then every section in order.
std::vector<std::uint8_t> IniDocument::Serialize() const {
    std::vector<std::uint8_t> bytes;
    switch (encoding_) {
        case IniEncoding::kAnsi:
            break;
        case IniEncoding::kUtf8:
            bytes = {0xEF, 0xBB, 0xBF};
            break;
        case IniEncoding::kUtf16Le:
            bytes = {0xFF, 0xFE};
            break;
        case IniEncoding::kUtf16Be:
            bytes = {0xFE, 0xFF};
            break;
    }
    std::u16string text;
    for (const Section& section : sections_) {
        text.clear();
        if (!section.name.empty()) text.append(u"[").append(section.name).append(u"]\r\n");
        for (const Key& key : section.keys) {
            text.append(key.name);
            // Keeps the difference between a key without a value, written "key", and one with an
            // empty value, written "key=".
            if (key.value) text.append(u"=").append(*key.value);
            text.append(u"\r\n");
        }
        // Each section is converted on its own, as Wine does.
        switch (encoding_) {
            case IniEncoding::kAnsi: {
                const std::string narrow = platform::WideToAnsi(text);
                bytes.insert(bytes.end(), narrow.begin(), narrow.end());
                break;
            }
            case IniEncoding::kUtf8: {
                const std::string narrow = platform::Utf16ToUtf8(text);
                bytes.insert(bytes.end(), narrow.begin(), narrow.end());
                break;
            }
            case IniEncoding::kUtf16Le:
                AppendUtf16(text, false, &bytes);
                break;
            case IniEncoding::kUtf16Be:
                AppendUtf16(text, true, &bytes);
                break;
        }
    }
    return bytes;
}

// The pointer leads into this document and is no longer valid once the key is changed or removed,
// or its section's list grows.
const std::u16string* IniDocument::Find(std::u16string_view section, std::u16string_view key) const {
    const std::u16string_view sectionName = Trim(CString(section));
    const std::u16string_view keyName = Trim(CString(key));
    for (const Section& candidate : sections_) {
        if (!SameName(candidate.name, sectionName)) continue;
        for (const Key& entry : candidate.keys) {
            if (SameName(entry.name, keyName)) return entry.value ? &*entry.value : nullptr;
        }
        // Ends the search at the first section of the name, so a key that stands only in a later
        // section of that name is not found.
        return nullptr;
    }
    return nullptr;
}

// Names are trimmed on both sides for comparing, but a new name is stored with only its leading
// blanks removed. The trailing ones therefore reach the file and vanish when it is next parsed.
bool IniDocument::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    const std::u16string_view text = TrimLeft(CString(value));
    const std::u16string_view sectionName = Trim(CString(section));
    const std::u16string_view keyName = Trim(CString(key));
    // New names keep their trailing blanks, as Wine writes them.
    Key added{std::u16string(TrimLeft(CString(key))), std::u16string(text)};
    for (Section& candidate : sections_) {
        if (!SameName(candidate.name, sectionName)) continue;
        for (Key& entry : candidate.keys) {
            if (!SameName(entry.name, keyName)) continue;
            // Returning false here is what spares the file a rewrite. The comparison is exact,
            // including case. A key without a value does not stop here even for an empty text: "k"
            // becomes "k=".
            if (entry.value && *entry.value == text) return false;
            entry.value = std::u16string(text);
            return true;
        }
        // Reached when the first section of the name lacks the key. Later sections of that name
        // are not looked at, which matches Find: the new value is the one a read will see.
        candidate.keys.push_back(std::move(added));
        return true;
    }
    sections_.push_back(Section{std::u16string(TrimLeft(CString(section))), {}});
    sections_.back().keys.push_back(std::move(added));
    return true;
}

// Unlike Find and Set, this goes on to later sections of the same name. With "[A] x=1" followed by
// another "[A] y=2", Find does not see y, yet deleting y removes it from the second section.
bool IniDocument::DeleteKey(std::u16string_view section, std::u16string_view key) {
    const std::u16string_view sectionName = CString(section);
    const std::u16string_view keyName = CString(key);
    for (Section& candidate : sections_) {
        if (!SameName(candidate.name, sectionName)) continue;
        const auto found = std::find_if(candidate.keys.begin(), candidate.keys.end(),
                                        [&](const Key& entry) { return SameName(entry.name, keyName); });
        if (found != candidate.keys.end()) {
            candidate.keys.erase(found);
            return true;
        }
    }
    return false;
}

// Takes the section's keys along with it. If another section of the same name follows, it becomes
// the first and is the one found from then on.
bool IniDocument::DeleteSection(std::u16string_view section) {
    const std::u16string_view sectionName = CString(section);
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& candidate) { return SameName(candidate.name, sectionName); });
    if (found == sections_.end()) return false;
    sections_.erase(found);
    return true;
}

std::u16string CopyProfileValue(std::u16string_view value, std::size_t capacity) {
    // Must come first: capacity - 1 would wrap around to a huge number for 0.
    if (capacity == 0) return {};
    std::u16string_view text = CString(value);
    bool quoted = false;
    // At least two characters are required, so that a lone quote is not taken as its own closing
    // partner.
    if (text.size() >= 2 && (text[0] == u'"' || text[0] == u'\'') && text.back() == text[0]) {
        quoted = true;
        text.remove_prefix(1);
    }
    std::u16string copy(text.substr(0, std::min(text.size(), capacity - 1)));
    // Wine drops the last character copied whenever the rest of the value (closing quote included)
    // is not longer than the buffer, so a quoted value that only just fits loses a character too.
    if (quoted && capacity >= text.size() && !copy.empty()) copy.pop_back();
    return copy;
}

// The default can come back in two forms: unchanged but for length when the read fails, or through
// CopyProfileValue, which strips its quotes, when the file was read or counts as empty.
std::size_t IniReadString(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                          std::u16string_view defaultValue, std::size_t capacity, std::u16string* text) {
    text->clear();
    if (capacity == 0) return 0;
    // Trailing spaces (not other blanks) leave the default; its first character always stays.
    std::u16string_view fallback = CString(defaultValue);
    while (fallback.size() > 1 && fallback.back() == u' ') fallback.remove_suffix(1);

    std::vector<std::uint8_t> bytes;
    const platform::FileReadStatus status = platform::ReadWholeFile(path, kMaxIniFileBytes, &bytes);
    if (status == platform::FileReadStatus::kFailed) {
        // A file that cannot be opened gives the default as it is, quotes and all.
        *text = fallback.substr(0, std::min(fallback.size(), capacity - 1));
        return text->size();
    }
    const IniDocument document = status == platform::FileReadStatus::kOk ? IniDocument::Parse(bytes) : IniDocument();
    // Null covers both a missing key and a key without "=", and both give the default. "key=" is
    // not null and gives an empty text.
    const std::u16string* value = document.Find(section, key);
    *text = CopyProfileValue(value != nullptr ? std::u16string_view(*value) : fallback, capacity);
    return text->size();
}

namespace {

// Runs one read, change and write cycle; change gets the document and returns whether it altered
// it. A status other than kOk and kFailed starts from an empty document, so a write then creates
// the content while a delete finds nothing and saves nothing.
template <typename Change>
bool UpdateFile(std::u16string_view path, Change change) {
    std::vector<std::uint8_t> bytes;
    const platform::FileReadStatus status = platform::ReadWholeFileForUpdate(path, kMaxIniFileBytes, &bytes);
    // Checked before the change is tried, so a failed read gives false even for a call that would
    // have changed nothing.
    if (status == platform::FileReadStatus::kFailed) return false;
    IniDocument document = status == platform::FileReadStatus::kOk ? IniDocument::Parse(bytes) : IniDocument();
    // Having nothing to change counts as success, so deleting a key or section that is not there
    // returns true.
    if (!change(document)) return true;
    return platform::WriteWholeFile(path, document.Serialize());
}

}  // namespace

bool IniWriteString(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                    std::u16string_view value) {
    return UpdateFile(path, [&](IniDocument& document) { return document.Set(section, key, value); });
}

bool IniDeleteKey(std::u16string_view path, std::u16string_view section, std::u16string_view key) {
    return UpdateFile(path, [&](IniDocument& document) { return document.DeleteKey(section, key); });
}

bool IniDeleteSection(std::u16string_view path, std::u16string_view section) {
    return UpdateFile(path, [&](IniDocument& document) { return document.DeleteSection(section); });
}

}  // namespace settings
