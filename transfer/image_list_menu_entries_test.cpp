/*
 * Checks the context menu's entries as data: in English for different selections with and without
 * the developer marker, then in each language of the pack. The current language is state that
 * outlives a single test, so the fixture saves it, switches to the reference language and puts the
 * saved one back at the end. Expected entries are written out here and not taken from the code
 * under test.
 */
#include "transfer/image_list_menu_entries.h"

#include <gtest/gtest.h>

#include "i18n/language_pack.h"

namespace {

using transfer::MenuEntry;
using Kind = transfer::MenuEntry::Kind;

class ImageListMenuEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        // The pack has to be loaded before texts can be compared; when that fails, the assertion
        // ends SetUp and GoogleTest skips the test body.
        ASSERT_TRUE(i18n::LoadLanguagePack());
        savedLanguage_ = i18n::CurrentLanguage();
        i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
    }
    void TearDown() override { i18n::SetCurrentLanguage(savedLanguage_); }

    // Keeps this 0 when SetUp stops at its assertion, since TearDown runs even then.
    int savedLanguage_ = 0;
};

MenuEntry Command(int command, std::u16string text) { return {Kind::kCommand, command, std::move(text)}; }
const MenuEntry kSeparator{};

TEST_F(ImageListMenuEntriesTest, EntriesFollowTheSelectionAndTheDeveloperMarker) {
    const std::vector<MenuEntry> hint{
        kSeparator, {Kind::kGreyed, 0, u"Please select one Folder/File in the list"}, kSeparator};
    // Command numbers are literals on purpose of the check: a changed constant in the header makes
    // the comparison fail.
    const std::vector<MenuEntry> exports{Command(2024, u"Export selected"),
                                         Command(2021, u"Export selected to a folder")};
    std::vector<MenuEntry> one = exports;
    one.insert(one.end(), {kSeparator, Command(2023, u"Copy to clipboard"), kSeparator,
                           Command(2025, u"Copy to clipboard (Base64)"), kSeparator});
    // Copied before the end line is added to the other list, because the developer entries come
    // between the last separator and that line.
    std::vector<MenuEntry> oneDeveloper = one;
    one.push_back({Kind::kGreyed, 0, u"---------------"});
    oneDeveloper.insert(oneDeveloper.end(), {Command(2028, u"Properity (Beta)"),
                                             Command(2029, u"Properity GDI+ (Beta)"),
                                             {Kind::kGreyed, 0, u"---------------"}});
    // The row with mark -1 and two selected, and the one with mark 0 and none selected, show that
    // each condition alone leads to the hint. The rows with three and two selected show that the
    // marker adds nothing there.
    const struct {
        int mark;
        int selected;
        bool marker;
        // A reference, so rows that expect the same menu share one of the vectors above.
        const std::vector<MenuEntry>& entries;
    } cases[] = {
        {-1, 0, false, hint},   {-1, 0, true, hint},   {-1, 2, false, hint},
        {0, 0, true, hint},     {4, 1, false, one},    {4, 1, true, oneDeveloper},
        {0, 3, false, exports}, {0, 3, true, exports}, {7, 2, true, exports},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.mark << " " << test.selected << " " << test.marker);
        EXPECT_EQ(transfer::ImageListMenuEntries(test.mark, test.selected, test.marker), test.entries);
    }
}

TEST_F(ImageListMenuEntriesTest, TextsComeFromTheLanguagePackInEveryLanguage) {
    // With a single language the loop could not show that the texts follow the current one.
    ASSERT_GT(i18n::LanguageCount(), 1);
    for (int language = 0; language < i18n::LanguageCount(); ++language) {
        SCOPED_TRACE(language);
        i18n::SetCurrentLanguage(language);
        // The language's own text, or the English one where the language has none.
        const auto text = [language](int id) {
            // A null pointer means that the language has no text of its own for this id, and the
            // reference language's text is expected instead.
            const char16_t* own = i18n::LanguageText(language, id);
            return std::u16string(own ? own : i18n::LanguageText(i18n::kReferenceLanguage, id));
        };
        const std::u16string copy = text(112);
        ASSERT_FALSE(copy.empty());
        const std::vector<MenuEntry> one = transfer::ImageListMenuEntries(0, 1, true);
        // Two exports, a separator, the copy, a separator, the Base64 copy, a separator, two
        // developer entries and the end line make 10. The fixed indexes below rely on this order.
        ASSERT_EQ(one.size(), 10u);
        EXPECT_EQ(one[0].text, text(10));
        EXPECT_EQ(one[1].text, text(11));
        EXPECT_EQ(one[3].text, copy);
        EXPECT_EQ(one[5].text, copy + u" (Base64)");
        // The developer texts are the same in every language.
        EXPECT_EQ(one[7].text, u"Properity (Beta)");
        EXPECT_EQ(one[8].text, u"Properity GDI+ (Beta)");
        const std::vector<MenuEntry> none = transfer::ImageListMenuEntries(-1, 0, false);
        // The hint stands between two separators, so its text is at index 1.
        ASSERT_EQ(none.size(), 3u);
        EXPECT_EQ(none[1].text, text(19));
        for (const MenuEntry& entry : one) EXPECT_EQ(entry.text.find(u"==?"), std::u16string::npos);
    }
    // The languages really differ: German is not the English text.
    i18n::SetCurrentLanguage(0);
    EXPECT_NE(transfer::ImageListMenuEntries(0, 1, false)[0].text, u"Export selected");
}

}  // namespace
