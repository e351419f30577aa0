// Fuzzes the line rule and the indexing of a whole language pack with arbitrary UTF-16LE text (pairs
// of input bytes). The line rule reads an exact-size copy with no string end after it, so any read
// past the text is a heap overflow the sanitizer reports; the pack indexing must keep every text it
// hands out inside the text it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "i18n/language_pack.h"

namespace {

std::size_t CheckedLength(const char16_t* text, std::size_t limit) {
    if (text == nullptr) return 0;
    const std::size_t length = std::u16string_view(text).size();
    if (length > limit) std::abort();
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t count = size / 2;
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }

    // The line rule on its own.
    auto lines = std::make_unique<char16_t[]>(count);
    std::copy(text.begin(), text.end(), lines.get());
    i18n::TextTable table;
    i18n::ParseTextLines(std::span<char16_t>(lines.get(), count), table);
    for (const char16_t* slot : table) {
        if (slot == nullptr) continue;
        if (slot < lines.get() || slot >= lines.get() + count) std::abort();
        // The text ends before the end of the copy: every accepted line had a line feed.
        const char16_t* end = slot;
        while (end < lines.get() + count && *end != 0) ++end;
        if (end == lines.get() + count) std::abort();
    }

    // The whole pack, looked up in a language picked by the first byte (also outside the sections).
    if (!i18n::LoadLanguagePackText(text)) std::abort();
    i18n::SetLoadedFileActive(false);
    i18n::SetCurrentLanguage(size == 0 ? 0 : data[0] % 40 - 4);
    const int languages = i18n::LanguageCount();
    if (languages < 0 || languages > i18n::kMaxLanguages) std::abort();
    for (int id = -1; id <= i18n::kTextSlots; ++id) {
        const char16_t* const found = i18n::GetText(id);
        if (found == nullptr) std::abort();
        CheckedLength(found, count + 8);  // a pack text or a marker text
        CheckedLength(i18n::GetProductText(id), count);
    }
    for (int language = 0; language < languages; ++language) {
        CheckedLength(i18n::LanguageName(language), count);
        const int completeness = i18n::Completeness(language);
        if (completeness < 0 || completeness > 100) std::abort();
        for (int id = 0; id < i18n::kTextSlots; ++id) CheckedLength(i18n::LanguageText(language, id), count);
    }
    CheckedLength(i18n::LicenceText(), count);
    CheckedLength(i18n::ThirdSectionText(), count);
    if (i18n::ReferenceSectionText().size() > count) std::abort();
    return 0;
}
