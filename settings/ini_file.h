#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// An INI reader and writer that follows the profile functions of Windows (GetPrivateProfileStringW,
// WritePrivateProfileStringW) as Wine implements them, byte for byte:
//
// - A file is ANSI text unless it starts with a byte-order mark (EF BB BF, FF FE or FE FF); it is
//   written back in the encoding it was read in, and a new file is ANSI.
// - CR and LF each end a line. Blanks (TAB, VT, FF, Ctrl-Z, space) around a line, a section name,
//   a key and a value do not count. "[name]" opens a section (the last "]" of the line closes the
//   name; text after it is ignored); other lines are keys, "key=value" or just "key" (which has no
//   value). Keys before the first section belong to the section without a name. A name or value
//   ends at a zero character.
// - Section and key names compare without regard to ASCII letter case; the first section of a name
//   is the only one searched, and the first key of a name in it wins.
// - Every call reads the file anew. (Wine keeps a file it has not seen change for 2.1 seconds in
//   memory instead, which differs only for names and values written with trailing blanks.)
// - A write that changes nothing leaves the file untouched. Any change writes the whole file anew:
//   "[name]" CR LF, then "key=value" CR LF per key, no blank lines, every line trimmed; a second
//   key with an empty name right after one is dropped; a section named "" loses its header.
// - A value read is copied with one pair of enclosing quotes (" or ') removed, into capacity - 1
//   characters.
namespace settings {

enum class IniEncoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

// Settings files are small; a larger one is treated as unreadable rather than held in memory.
inline constexpr std::size_t kMaxIniFileBytes = 1u << 20;

// The blanks of the profile functions.
bool IsProfileBlank(char16_t c);

class IniDocument {
public:
    // The document of a file that does not exist yet: ANSI, no sections.
    IniDocument() = default;
    static IniDocument Parse(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> Serialize() const;
    IniEncoding Encoding() const { return encoding_; }

    // The value of a key; null when the key is missing or has no "=". Names are trimmed first.
    const std::u16string* Find(std::u16string_view section, std::u16string_view key) const;
    // Sets a value (leading blanks dropped); a missing key is appended to the first section of the
    // name, a missing section to the end. True when the document changed.
    bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    // Removes the first key of the name from the first section of the name that has it; names are
    // compared untrimmed. True when the document changed.
    bool DeleteKey(std::u16string_view section, std::u16string_view key);
    // Removes the first section of the name (untrimmed). True when the document changed.
    bool DeleteSection(std::u16string_view section);

private:
    struct Key {
        std::u16string name;
        std::optional<std::u16string> value;
    };
    struct Section {
        std::u16string name;
        std::vector<Key> keys;
    };

    IniEncoding encoding_ = IniEncoding::kAnsi;
    std::vector<Section> sections_;
};

// What the profile functions copy of a value (or of the default) into a buffer of capacity
// characters, the terminator included: enclosing quotes removed, cut to capacity - 1 characters.
// Like Wine, a quoted value that fills the buffer loses its last character as well.
std::u16string CopyProfileValue(std::u16string_view value, std::size_t capacity);

// GetPrivateProfileStringW with a section and a key: the value, or the default with its trailing
// spaces removed; the number of characters given.
std::size_t IniReadString(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                          std::u16string_view defaultValue, std::size_t capacity, std::u16string* text);

// WritePrivateProfileStringW with a value, with no value (deletes the key) and with no key (deletes
// the section). False when the file cannot be opened for writing or the write fails.
bool IniWriteString(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                    std::u16string_view value);
bool IniDeleteKey(std::u16string_view path, std::u16string_view section, std::u16string_view key);
bool IniDeleteSection(std::u16string_view path, std::u16string_view section);

}  // namespace settings
