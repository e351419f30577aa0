#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The language pack and the lookup of interface texts by string id.
//
// The pack is one UTF-16 text made of an introduction, three fixed sections (product, licence, a
// third one) and up to 32 language sections, each opened by a section marker "##". It is parsed in
// place: the tables hold pointers into one buffer that lives until the program ends.
//
// Threads: the pack is loaded on the start-up thread before any other thread exists; afterwards
// every lookup only reads. The current language, the loaded-file texts and the loaded-file flag are
// written by the interface thread alone; a lookup running during such a change gives a text of
// either the old or the new choice, never a dangling one.
namespace i18n {

inline constexpr int kTextSlots = 256;
inline constexpr int kMaxLanguages = 32;
// Language section 1, English: the fallback of every lookup and the measure of completeness.
inline constexpr int kReferenceLanguage = 1;
// The decoded pack and its two-byte end must fit into this buffer.
inline constexpr std::size_t kPackBufferBytes = 300000;

// One text per string id; null where no text was given. An empty text is a text.
using TextTable = std::array<const char16_t*, kTextSlots>;

// The language section chosen for a user interface language id (primary language in the low 10
// bits, sublanguage above them); English for every primary language without a section of its own.
int DefaultLanguageFor(std::uint16_t languageId);

// Sets the current language from the user's default interface language.
void ChooseDefaultLanguage();

// Decodes the embedded pack into the pack buffer and indexes it. True; false only when memory for
// the buffer runs out. A damaged pack only leaves tables empty.
bool LoadLanguagePack();

// Indexes the given pack text exactly as LoadLanguagePack does with the decoded one; the text is
// copied into the pack buffer (cut to what fits). Replaces every pack table. True, as above.
bool LoadLanguagePackText(std::u16string_view text);

// Fills the 256 slots from "id=text" lines, clearing them all first. Reads up to the end of the span
// or the first zero character, whichever comes first, and writes string ends into the text, which
// the slots then point into. A line ends at a line feed (a carriage return before it is dropped);
// the last line is read only if it has a line feed; lines without '=' and ids outside 0 to 255 are
// ignored; a key that is not a number is id 0; a later line wins over an earlier one with its id.
void ParseTextLines(std::span<char16_t> text, TextTable& table);

// The text of string id in the current language, else in the reference language, else "==???";
// "==?" for an id outside 0 to 255. While a loaded language file is active only its texts count,
// and an id it lacks gives "Str:<id>?". Never null; the text stays valid until the program ends
// (only a second pack load, which tests do, rewrites the pack buffer).
const char16_t* GetText(int id);

// GetText(id) followed by suffix (none when null), in one module-wide buffer: the result is valid
// until the next call of GetTextWithSuffix, so copy it before that. Interface thread only.
const char16_t* GetTextWithSuffix(int id, const char16_t* suffix);

// The text with the pack's two-character sequences backslash-r and backslash-n turned into a
// carriage return and a line feed; any other backslash stays.
std::u16string WithLineBreaks(std::u16string_view text);

// The unescaped product text of id ("\r" and "\n" turned into line breaks), or null.
const char16_t* GetProductText(int id);

// Registered language sections (at most 32), their header names (name, TAB and second name; null
// for a section without a name or for an index out of range) and completeness in percent (0 out of
// range): the share of the reference language's non-empty texts that the language has too.
int LanguageCount();
const char16_t* LanguageName(int language);
int Completeness(int language);

// The raw slot of a language section: null when it has no text for id or either is out of range.
const char16_t* LanguageText(int language, int id);

// The index of the chosen language section; any value is kept, lookups treat one outside the
// registered sections as the reference language.
int CurrentLanguage();
void SetCurrentLanguage(int language);

// The whole text of language section 1 as it stood before its lines were cut (empty if absent).
const std::u16string& ReferenceSectionText();

// The texts of the licence and of the third fixed section, or null when the pack has no such section.
const char16_t* LicenceText();
const char16_t* ThirdSectionText();

// Takes a language file's text and fills the loaded-file texts from it by the line rule. Earlier
// loaded texts are kept until the program ends, so a text handed out before stays valid. Does not
// change the loaded-file flag. False, with nothing changed, only when memory runs out.
bool SetLoadedFileText(std::u16string text);
// The texts of the last loaded language file (all null before the first).
const TextTable& LoadedFileTexts();
// While active, lookups use the loaded-file texts alone.
bool LoadedFileActive();
void SetLoadedFileActive(bool active);

}  // namespace i18n
