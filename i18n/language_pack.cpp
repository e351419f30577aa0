#include "i18n/language_pack.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <initializer_list>
#include <memory>
#include <vector>

#include "i18n/language_pack_block.h"
#include "i18n/lzari_decoder.h"
#include "platform/text.h"

namespace i18n {
namespace {

// The decoded bytes are UTF-16LE and are read in place as char16_t.
static_assert(std::endian::native == std::endian::little, "the pack buffer is read as UTF-16LE in place");

constexpr std::size_t kPackBufferChars = kPackBufferBytes / 2;
constexpr int kFixedSections = 3;  // product, licence, third

using MutableTable = std::array<char16_t*, kTextSlots>;

// "Str:<id>?" for every id, made at compile time: a lookup from any thread can hand one out without
// formatting into a buffer that another thread might be writing.
struct StrMarkerTable {
    char16_t text[kTextSlots][9];  // "Str:255?" and its end
};

constexpr StrMarkerTable MakeStrMarkers() {
    StrMarkerTable table{};
    for (int id = 0; id < kTextSlots; ++id) {
        char16_t* out = table.text[id];
        int length = 0;
        for (const char16_t c : {u'S', u't', u'r', u':'}) out[length++] = c;
        if (id >= 100) out[length++] = static_cast<char16_t>(u'0' + id / 100);
        if (id >= 10) out[length++] = static_cast<char16_t>(u'0' + id / 10 % 10);
        out[length++] = static_cast<char16_t>(u'0' + id % 10);
        out[length++] = u'?';
        out[length] = 0;
    }
    return table;
}

constexpr StrMarkerTable kStrMarkers = MakeStrMarkers();

// A language file loaded by the user: its text, which the slots point into.
struct LoadedFile {
    std::u16string text;
    TextTable table{};
};

struct PackState {
    // The pack text, kPackBufferBytes long; allocated by the first load, never freed, since every
    // table below points into it.
    std::unique_ptr<char16_t[]> buffer;

    std::array<TextTable, kMaxLanguages> languageTexts{};
    std::array<const char16_t*, kMaxLanguages> languageNames{};
    std::array<char16_t*, kMaxLanguages> languageSections{};
    std::array<int, kMaxLanguages> completeness{};
    int languageCount = 0;

    std::array<char16_t*, kFixedSections> fixedSections{};
    TextTable productTexts{};
    std::u16string referenceText;

    // Behind GetTextWithSuffix; interface thread only.
    std::u16string suffixBuffer;

    // Every loaded file stays: a worker may still hold a text of an earlier one. Written by the
    // interface thread; lookups read only the atomic pointer to the newest.
    std::vector<std::unique_ptr<LoadedFile>> loadedFiles;
    std::atomic<const LoadedFile*> loadedFile{nullptr};
    std::atomic<bool> loadedFileActive{false};
    std::atomic<int> currentLanguage{kReferenceLanguage};
};

// Never destroyed: worker threads may still look texts up while the process ends.
PackState& State() {
    static PackState* const state = new PackState();
    return *state;
}

std::size_t Length(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads the id of a line's key the way the C library's wide-character integer conversion does:
// leading white space, an optional sign, decimal digits up to the first other character; no number
// at all reads as 0. Gives -1 for a value outside 0 to 255 (the digits are not accumulated past
// that, so a key of any length cannot overflow).
int ReadId(std::u16string_view key) {
    std::size_t i = 0;
    while (i < key.size() && IsSpace(key[i])) ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == u'+' || key[i] == u'-')) {
        negative = key[i] == u'-';
        ++i;
    }
    if (i == key.size() || !IsDigit(key[i])) return 0;
    int value = 0;
    for (; i < key.size() && IsDigit(key[i]); ++i) {
        if (value < kTextSlots) value = value * 10 + (key[i] - u'0');
    }
    if (negative && value != 0) return -1;
    return value < kTextSlots ? value : -1;
}

// The line rule, with slots that may still be written through (the product texts are unescaped in
// place afterwards).
void CutLines(std::span<char16_t> text, MutableTable& slots) {
    slots.fill(nullptr);
    const std::size_t size = text.size();
    std::size_t lineStart = 0;
    while (lineStart < size) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < size && text[lineEnd] != u'\n' && text[lineEnd] != 0) ++lineEnd;
        if (lineEnd == size || text[lineEnd] == 0) return;  // a last line without a line feed is not read
        text[lineEnd] = 0;
        std::size_t contentEnd = lineEnd;
        if (contentEnd > lineStart && text[contentEnd - 1] == u'\r') text[--contentEnd] = 0;

        std::size_t equals = lineStart;
        while (equals < contentEnd && text[equals] != u'=') ++equals;
        if (equals < contentEnd) {
            const int id = ReadId(std::u16string_view(&text[lineStart], equals - lineStart));
            if (id >= 0) slots[id] = &text[equals + 1];
        }
        lineStart = lineEnd + 1;
    }
}

// Backslash-r and backslash-n become a carriage return and a line feed; any other backslash stays
// and the scan goes on with the character after it.
void Unescape(char16_t* text) {
    char16_t* out = text;
    for (const char16_t* in = text; *in != 0; ++in) {
        if (in[0] == u'\\' && (in[1] == u'r' || in[1] == u'n')) {
            *out++ = in[1] == u'r' ? u'\r' : u'\n';
            ++in;
        } else {
            *out++ = *in;
        }
    }
    *out = 0;
}

bool HasText(const char16_t* text) { return text != nullptr && text[0] != 0; }

// Cuts the pack text buffer[0, count) into sections and fills every table; buffer[count] is 0, so
// every pointer handed out lies in [0, count] and every text ends by then.
void IndexPack(PackState& s, std::size_t count) {
    char16_t* const text = s.buffer.get();
    for (TextTable& table : s.languageTexts) table.fill(nullptr);
    s.languageNames.fill(nullptr);
    s.languageSections.fill(nullptr);
    s.completeness.fill(0);
    s.languageCount = 0;
    s.fixedSections.fill(nullptr);
    s.productTexts.fill(nullptr);
    s.referenceText.clear();

    int markers = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (text[i] != u'#' || text[i + 1] != u'#') continue;
        text[i] = 0;  // ends the text before the marker
        ++markers;
        // After "##" and its line break; a marker at the very end gives the empty text at count.
        char16_t* const afterBreak = text + std::min(i + 4, count);
        if (markers <= kFixedSections) {
            s.fixedSections[markers - 1] = afterBreak;
        } else if (s.languageCount < kMaxLanguages) {
            const int language = s.languageCount++;
            if (text[i + 2] == u'=') {  // i + 2 <= count, and text[count] is 0
                std::size_t cr = i + 3;
                while (cr < count && text[cr] != u'\r') ++cr;
                if (cr < count) {
                    text[cr] = 0;
                    s.languageNames[language] = text + i + 3;
                    s.languageSections[language] = text + cr + 1;  // at the line feed
                }
            } else {
                s.languageSections[language] = afterBreak;
            }
        }
        ++i;  // both characters of the marker are taken
    }

    if (s.languageCount > kReferenceLanguage && s.languageSections[kReferenceLanguage] != nullptr) {
        s.referenceText.assign(s.languageSections[kReferenceLanguage]);
    }

    for (int language = 0; language < s.languageCount; ++language) {
        char16_t* const section = s.languageSections[language];
        if (section == nullptr) continue;
        ParseTextLines(std::span<char16_t>(section, Length(section)), s.languageTexts[language]);
    }

    const TextTable& reference = s.languageTexts[kReferenceLanguage];
    for (int language = 0; language < s.languageCount; ++language) {
        int total = 0;
        int present = 0;
        for (int id = 0; id < kTextSlots; ++id) {
            if (!HasText(reference[id])) continue;
            ++total;
            if (HasText(s.languageTexts[language][id])) ++present;
        }
        s.completeness[language] = total == 0 ? 0 : static_cast<int>(present * 100.0 / total);
    }

    if (char16_t* const product = s.fixedSections[0]; product != nullptr) {
        MutableTable slots;
        CutLines(std::span<char16_t>(product, Length(product)), slots);
        for (int id = 0; id < kTextSlots; ++id) {
            if (slots[id] == nullptr) continue;
            Unescape(slots[id]);
            s.productTexts[id] = slots[id];
        }
    }
}

void EnsureBuffer(PackState& s) {
    if (!s.buffer) s.buffer = std::make_unique<char16_t[]>(kPackBufferChars);
}

}  // namespace

int DefaultLanguageFor(std::uint16_t languageId) {
    const int primary = languageId & 0x3FF;
    const int sublanguage = languageId >> 10;
    // Chinese and Spanish have two sections each, told apart by the sublanguage.
    if (primary == 0x04) return sublanguage == 1 ? 7 : 15;                        // Taiwan: traditional
    if (primary == 0x0A) return sublanguage == 8 || sublanguage == 11 ? 16 : 14;  // Venezuela, Argentina
    static constexpr struct {
        int primary;
        int language;
    } kSections[] = {
        {0x07, 0},  {0x0C, 2},  {0x12, 3},  {0x08, 4},  {0x11, 5},  {0x01, 8},  {0x10, 9},
        {0x19, 10}, {0x03, 11}, {0x24, 12}, {0x15, 13}, {0x1A, 17}, {0x05, 18}, {0x16, 19},
    };
    for (const auto& section : kSections) {
        if (section.primary == primary) return section.language;
    }
    return kReferenceLanguage;
}

void ChooseDefaultLanguage() { SetCurrentLanguage(DefaultLanguageFor(platform::UserDefaultUiLanguage())); }

bool LoadLanguagePack() {
    try {
        PackState& s = State();
        EnsureBuffer(s);
        const std::span<const std::uint8_t> block = LanguagePackBlock();
        auto* const bytes = reinterpret_cast<std::uint8_t*>(s.buffer.get());
        LzariDecoder decoder;
        decoder.SetSourceLength(block.size());
        decoder.SetSinkCapacity(kPackBufferBytes);
        decoder.DecodeFromMemory(block.data(), bytes);
        // The text and its two zero bytes must fit, whatever the block declares.
        const std::size_t size = std::min<std::size_t>(decoder.DeclaredSize(), kPackBufferBytes - 2);
        bytes[size] = 0;
        bytes[size + 1] = 0;
        const std::size_t count = size / 2;
        s.buffer[count] = 0;  // an odd last byte is no character
        IndexPack(s, count);
        return true;
    } catch (...) {
        return false;  // only when memory runs out
    }
}

bool LoadLanguagePackText(std::u16string_view text) {
    try {
        PackState& s = State();
        EnsureBuffer(s);
        const std::size_t count = std::min(text.size(), kPackBufferChars - 1);
        std::copy_n(text.data(), count, s.buffer.get());
        s.buffer[count] = 0;
        IndexPack(s, count);
        return true;
    } catch (...) {
        return false;
    }
}

void ParseTextLines(std::span<char16_t> text, TextTable& table) {
    MutableTable slots;
    CutLines(text, slots);
    std::copy(slots.begin(), slots.end(), table.begin());
}

const char16_t* GetText(int id) {
    if (id < 0 || id >= kTextSlots) return u"==?";
    const PackState& s = State();
    if (s.loadedFileActive.load(std::memory_order_relaxed)) {
        const LoadedFile* const file = s.loadedFile.load(std::memory_order_acquire);
        if (file != nullptr && file->table[id] != nullptr) return file->table[id];
        return kStrMarkers.text[id];
    }
    const int language = s.currentLanguage.load(std::memory_order_relaxed);
    if (language >= 0 && language < kMaxLanguages && language < s.languageCount &&
        s.languageTexts[language][id] != nullptr) {
        return s.languageTexts[language][id];
    }
    if (s.languageTexts[kReferenceLanguage][id] != nullptr) return s.languageTexts[kReferenceLanguage][id];
    return u"==???";
}

std::u16string WithLineBreaks(std::u16string_view text) {
    std::u16string result(text);
    Unescape(result.data());
    result.resize(std::char_traits<char16_t>::length(result.c_str()));
    return result;
}

const char16_t* GetTextWithSuffix(int id, const char16_t* suffix) {
    PackState& s = State();
    try {
        s.suffixBuffer.clear();
        s.suffixBuffer += GetText(id);
        if (suffix != nullptr) s.suffixBuffer += suffix;
        return s.suffixBuffer.c_str();
    } catch (...) {
        return GetText(id);  // no room for the suffix
    }
}

const char16_t* GetProductText(int id) {
    if (id < 0 || id >= kTextSlots) return nullptr;
    return State().productTexts[id];
}

int LanguageCount() { return State().languageCount; }

const char16_t* LanguageName(int language) {
    const PackState& s = State();
    return language >= 0 && language < s.languageCount ? s.languageNames[language] : nullptr;
}

int Completeness(int language) {
    const PackState& s = State();
    return language >= 0 && language < s.languageCount ? s.completeness[language] : 0;
}

const char16_t* LanguageText(int language, int id) {
    const PackState& s = State();
    if (language < 0 || language >= s.languageCount || id < 0 || id >= kTextSlots) return nullptr;
    return s.languageTexts[language][id];
}

int CurrentLanguage() { return State().currentLanguage.load(std::memory_order_relaxed); }

void SetCurrentLanguage(int language) { State().currentLanguage.store(language, std::memory_order_relaxed); }

const std::u16string& ReferenceSectionText() { return State().referenceText; }

const char16_t* LicenceText() { return State().fixedSections[1]; }

const char16_t* ThirdSectionText() { return State().fixedSections[2]; }

bool SetLoadedFileText(std::u16string text) {
    try {
        PackState& s = State();
        auto file = std::make_unique<LoadedFile>();
        file->text = std::move(text);
        ParseTextLines(std::span<char16_t>(file->text.data(), file->text.size()), file->table);
        s.loadedFiles.reserve(s.loadedFiles.size() + 1);
        const LoadedFile* const newest = file.get();
        s.loadedFiles.push_back(std::move(file));
        s.loadedFile.store(newest, std::memory_order_release);
        return true;
    } catch (...) {
        return false;
    }
}

const TextTable& LoadedFileTexts() {
    static const TextTable kNone{};
    const LoadedFile* const file = State().loadedFile.load(std::memory_order_acquire);
    return file != nullptr ? file->table : kNone;
}

bool LoadedFileActive() { return State().loadedFileActive.load(std::memory_order_relaxed); }

void SetLoadedFileActive(bool active) { State().loadedFileActive.store(active, std::memory_order_relaxed); }

}  // namespace i18n
