#include "i18n/language_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "platform/utf.h"

namespace {

using i18n::GetText;

// The lookups read module-wide state; every test starts from the pack's choice of English.
void ResetChoice() {
    i18n::SetLoadedFileActive(false);
    i18n::SetCurrentLanguage(i18n::kReferenceLanguage);
}

std::u16string Number(int value) { return platform::AsciiToUtf16(std::to_string(value)); }

std::u16string_view View(const char16_t* text) { return text == nullptr ? std::u16string_view() : text; }

int CountOf(std::u16string_view text, std::u16string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::u16string_view::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The three fixed sections of a pack (product, licence, an empty third one) before its languages.
const std::u16string kFixedSections =
    u"\uFEFFIntroduction, read by nothing\r\n"
    u"##\r\n19=Name 1.0\r\n25=one\\r\\ntwo\\tthree\\\r\n"
    u"##\r\nLicence text\r\n"
    u"##\r\n";

// Two languages; section 1 (Beta) is the reference language.
const std::u16string kSmallPack = kFixedSections +
                                  u"##=Alpha\tFirst\r\nTranslatorName=A\r\n1=one\r\n2=two\r\n[Group]\r\n4=\r\n"
                                  u"##=Beta\tSecond\r\nTranslatorName=B\r\n1=uno\r\n3=tres\r\n4=quattro\r\n"
                                  u"##\r\n\r\n";

void LoadSmallPack() {
    ResetChoice();
    ASSERT_TRUE(i18n::LoadLanguagePackText(kSmallPack));
}

TEST(ParseTextLines, ReadsTheIdOfEachLineLikeTheCLibrary) {
    struct Case {
        std::u16string_view line;
        int id;  // -1: the line fills no slot
        std::u16string_view text;
    };
    const Case cases[] = {
        {u"06=Start", 6, u"Start"},
        {u"[Info]", -1, u""},
        {u"300=Too big", -1, u""},
        {u"256=Too big", -1, u""},
        {u"255=Last", 255, u"Last"},
        {u"12=", 12, u""},
        {u" \t+13=a = b ", 13, u"a = b "},
        {u"5x=y", 5, u"y"},
        {u"TranslatorName=Someone", 0, u"Someone"},
        {u"=no key", 0, u"no key"},
        {u"+=sign only", 0, u"sign only"},
        {u"- 7=sign and blank", 0, u"sign and blank"},
        {u"-0=minus zero", 0, u"minus zero"},
        {u"-5=negative", -1, u""},
        {u"99999999999999999999=huge", -1, u""},
        {u"-99999999999999999999=huge", -1, u""},
        {u"0000000000000000000000042=zeros", 42, u"zeros"},
        {u"\u0663=arabic digit", 0, u"arabic digit"},
        {u"7=inner\rcarriage return", 7, u"inner\rcarriage return"},
        {u"8=tail\\r\\n", 8, u"tail\\r\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.line));
        std::u16string text = std::u16string(c.line) + u"\r\n";
        i18n::TextTable table;
        table.fill(u"stale");
        i18n::ParseTextLines(text, table);
        for (int id = 0; id < i18n::kTextSlots; ++id) {
            if (id == c.id) {
                ASSERT_NE(table[id], nullptr);
                EXPECT_EQ(std::u16string_view(table[id]), c.text);
            } else {
                EXPECT_EQ(table[id], nullptr) << "id " << id;
            }
        }
    }
}

TEST(ParseTextLines, CutsLinesInPlace) {
    std::u16string text =
        u"[Info]\r\n"
        u"7=first\r\n"
        u"\r\n"
        u"9=lf only\n"
        u"7=second\r\n"
        u"10=before a zero\r\n"
        u"11=cr kept\r\r\n"
        u"14=no line feed";
    i18n::TextTable table{};
    i18n::ParseTextLines(text, table);

    EXPECT_EQ(View(table[7]), u"second");  // the later line wins
    EXPECT_EQ(View(table[9]), u"lf only");
    EXPECT_EQ(View(table[10]), u"before a zero");
    EXPECT_EQ(View(table[11]), u"cr kept\r");  // only the carriage return right before the line feed goes
    EXPECT_EQ(table[14], nullptr);             // a last line without a line feed is not read
    EXPECT_EQ(table[0], nullptr);

    // The slots point into the text itself, whose line ends became string ends.
    EXPECT_TRUE(table[7] >= text.data() && table[7] < text.data() + text.size());
    EXPECT_EQ(text.substr(0, 8), std::u16string(u"[Info]\0\0", 8));

    // Reading stops at a zero character and at the end of the span, never past them.
    std::u16string zero = u"1=a\r\n" + std::u16string(1, u'\0') + u"2=b\r\n";
    i18n::ParseTextLines(zero, table);
    EXPECT_EQ(View(table[1]), u"a");
    EXPECT_EQ(table[2], nullptr);
    std::u16string cut = u"1=a\r\n2=b\r\n";
    i18n::ParseTextLines(std::span<char16_t>(cut.data(), 8), table);
    EXPECT_EQ(View(table[1]), u"a");
    EXPECT_EQ(table[2], nullptr);
    i18n::ParseTextLines({}, table);
    EXPECT_EQ(table[1], nullptr);
}

TEST(LanguagePackText, WalksTheSectionsAndBuildsTheTables) {
    LoadSmallPack();

    EXPECT_EQ(View(i18n::GetProductText(19)), u"Name 1.0");
    // Backslash-r and backslash-n become line breaks; other backslashes stay.
    EXPECT_EQ(View(i18n::GetProductText(25)), u"one\r\ntwo\\tthree\\");
    EXPECT_EQ(i18n::GetProductText(20), nullptr);
    EXPECT_EQ(i18n::GetProductText(-1), nullptr);
    EXPECT_EQ(i18n::GetProductText(256), nullptr);
    EXPECT_EQ(View(i18n::LicenceText()), u"Licence text\r\n");
    EXPECT_NE(i18n::ThirdSectionText(), nullptr);
    EXPECT_EQ(View(i18n::ThirdSectionText()), u"");

    // The closing marker registers an empty section without a name.
    ASSERT_EQ(i18n::LanguageCount(), 3);
    EXPECT_EQ(View(i18n::LanguageName(0)), u"Alpha\tFirst");
    EXPECT_EQ(View(i18n::LanguageName(1)), u"Beta\tSecond");
    EXPECT_EQ(i18n::LanguageName(2), nullptr);
    EXPECT_EQ(i18n::LanguageName(3), nullptr);
    EXPECT_EQ(i18n::LanguageName(-1), nullptr);
    for (int id = 0; id < i18n::kTextSlots; ++id) EXPECT_EQ(i18n::LanguageText(2, id), nullptr);

    // The reference section as it stood before its lines were cut, from the line feed of its header on.
    EXPECT_EQ(i18n::ReferenceSectionText(), u"\nTranslatorName=B\r\n1=uno\r\n3=tres\r\n4=quattro\r\n");

    // Beta has non-empty texts for 0, 1, 3, 4; Alpha for 0 and 1 (its "4=" is empty).
    EXPECT_EQ(i18n::Completeness(0), 50);
    EXPECT_EQ(i18n::Completeness(1), 100);
    EXPECT_EQ(i18n::Completeness(2), 0);
    EXPECT_EQ(i18n::Completeness(3), 0);
}

TEST(LanguagePackText, LooksUpTheCurrentLanguageThenTheReferenceThenAMarker) {
    LoadSmallPack();

    i18n::SetCurrentLanguage(0);
    EXPECT_EQ(std::u16string_view(GetText(1)), u"one");
    EXPECT_EQ(std::u16string_view(GetText(2)), u"two");
    EXPECT_EQ(std::u16string_view(GetText(3)), u"tres");  // Alpha lacks it: the reference language's
    EXPECT_EQ(std::u16string_view(GetText(4)), u"");      // an empty text is a text
    EXPECT_EQ(std::u16string_view(GetText(5)), u"==???");
    EXPECT_EQ(std::u16string_view(GetText(-1)), u"==?");
    EXPECT_EQ(std::u16string_view(GetText(256)), u"==?");
    EXPECT_EQ(std::u16string_view(GetText(-2147483647 - 1)), u"==?");

    // Only the current and the reference language count, not a third that has the id.
    i18n::SetCurrentLanguage(1);
    EXPECT_EQ(std::u16string_view(GetText(2)), u"==???");

    // Any index is kept; one outside the registered sections reads the reference language.
    for (const int language : {2, 3, 20, 31, 32, 99, -1, -2147483647 - 1}) {
        SCOPED_TRACE(language);
        i18n::SetCurrentLanguage(language);
        EXPECT_EQ(i18n::CurrentLanguage(), language);
        EXPECT_EQ(std::u16string_view(GetText(1)), u"uno");
        EXPECT_EQ(std::u16string_view(GetText(2)), u"==???");
    }
}

TEST(LanguagePackText, CompletenessIsTruncated) {
    // English-like reference: slot 0 (a credit key) and 95 numbered texts, 96 in all.
    std::u16string reference = u"##=English\tEnglish\r\nTranslatorName=T\r\n";
    for (int id = 1; id <= 95; ++id) reference += Number(id) + u"=text\r\n";

    const struct {
        int present;  // credit line included
        int expected;
    } cases[] = {{50, 52}, {95, 98}, {96, 100}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        std::u16string partial = u"##=Partial\tP\r\n";
        if (c.present > 0) partial += u"LastUpdated=today\r\n";
        for (int id = 1; id < c.present; ++id) partial += Number(id) + u"=Text\r\n";
        partial += u"96=not in English\r\n";
        ResetChoice();
        ASSERT_TRUE(i18n::LoadLanguagePackText(kFixedSections + partial + reference + u"##\r\n\r\n"));
        EXPECT_EQ(i18n::Completeness(0), c.expected);
        EXPECT_EQ(i18n::Completeness(1), 100);
    }
}

TEST(LanguagePackText, StaysInBoundsOnTruncatedAndHostileText) {
    struct Case {
        const char* what;
        std::u16string text;
        int languages;
        std::u16string_view name0;      // the name of language 0
        std::u16string_view text01;     // its text for id 1
        std::u16string_view reference;  // the reference section text
        std::u16string_view text1;      // GetText(1) in the reference language
    };
    const std::u16string fixed = u"##\r\n##\r\n##\r\n";
    const Case cases[] = {
        {"empty", u"", 0, u"", u"", u"", u"==???"},
        {"one hash", u"#", 0, u"", u"", u"", u"==???"},
        {"marker at the very end", u"##", 0, u"", u"", u"", u"==???"},
        {"marker and a line feed", u"##\n", 0, u"", u"", u"", u"==???"},
        {"language marker at the very end", fixed + u"##", 1, u"", u"", u"", u"==???"},
        {"header without a carriage return", fixed + u"##=Name\tN", 1, u"", u"", u"", u"==???"},
        {"header ending in '='", fixed + u"##=", 1, u"", u"", u"", u"==???"},
        {"header ending in a carriage return", fixed + u"##=Name\r", 1, u"Name", u"", u"", u"==???"},
        {"huge ids", fixed + u"##=Name\r\n99999999999999999999=\r\n-99999999999999999999=x\r\n1=a\r\n##", 2, u"Name",
         u"a", u"", u"==???"},
        // Pairs of '#' are taken one after the other: two markers whose texts overlap; the first one's
        // lines are cut first, which leaves the second (the reference language) without any.
        {"run of hashes", fixed + u"#####=x\r\n1=a\r\n", 2, u"", u"a", u"x\r\n1=a\r\n", u"==???"},
        {"only markers", std::u16string(1000, u'#'), 32, u"", u"", u"", u"==???"},
    };
    // Left in the buffer before each case: a text read past the case's end would show it.
    std::u16string stale;
    for (int i = 0; i < 200; ++i) stale += u"1=stale\r\n19=stale\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetChoice();
        ASSERT_TRUE(i18n::LoadLanguagePackText(stale));
        ASSERT_TRUE(i18n::LoadLanguagePackText(c.text));
        EXPECT_EQ(i18n::LanguageCount(), c.languages);
        EXPECT_EQ(View(i18n::LanguageName(0)), c.name0);
        EXPECT_EQ(View(i18n::LanguageText(0, 1)), c.text01);
        EXPECT_EQ(i18n::ReferenceSectionText(), c.reference);
        EXPECT_EQ(std::u16string_view(GetText(1)), c.text1);
        EXPECT_EQ(i18n::GetProductText(19), nullptr);
        for (int id = 0; id < i18n::kTextSlots; ++id) {
            EXPECT_LE(View(i18n::GetProductText(id)).size(), c.text.size());
        }
        for (int language = 0; language < i18n::LanguageCount(); ++language) {
            EXPECT_LE(View(i18n::LanguageName(language)).size(), c.text.size());
            for (int id = 0; id < i18n::kTextSlots; ++id) {
                EXPECT_LE(View(i18n::LanguageText(language, id)).size(), c.text.size());
            }
        }
    }

    // A header whose carriage return never comes gives neither a name nor a text.
    ASSERT_TRUE(i18n::LoadLanguagePackText(fixed + u"##=Name\n1=a\n2=b\n"));
    EXPECT_EQ(i18n::LanguageCount(), 1);
    EXPECT_EQ(i18n::LanguageName(0), nullptr);
    EXPECT_EQ(i18n::LanguageText(0, 1), nullptr);

    // The product section runs to the end of the text when no other marker follows.
    ASSERT_TRUE(i18n::LoadLanguagePackText(u"##\r\n19=x\r\n20=y"));
    EXPECT_EQ(View(i18n::GetProductText(19)), u"x");
    EXPECT_EQ(i18n::GetProductText(20), nullptr);
    EXPECT_EQ(i18n::LicenceText(), nullptr);
}

TEST(LanguagePackText, RegistersAtMost32Languages) {
    std::u16string text = u"##\r\n##\r\n##\r\n";
    for (int language = 0; language < 40; ++language) {
        text += u"##=L" + Number(language) + u"\tx\r\n1=t" + Number(language) + u"\r\n";
    }
    text += u"##\r\n\r\n";
    ResetChoice();
    ASSERT_TRUE(i18n::LoadLanguagePackText(text));
    ASSERT_EQ(i18n::LanguageCount(), i18n::kMaxLanguages);
    EXPECT_EQ(View(i18n::LanguageName(31)), u"L31\tx");
    EXPECT_EQ(i18n::LanguageName(32), nullptr);
    // The 33rd marker still ended the 32nd section: the later lines with id 1 are not in it.
    EXPECT_EQ(View(i18n::LanguageText(31, 1)), u"t31");
    EXPECT_EQ(i18n::LanguageText(32, 1), nullptr);
    i18n::SetCurrentLanguage(31);
    EXPECT_EQ(std::u16string_view(GetText(1)), u"t31");
    i18n::SetCurrentLanguage(32);
    EXPECT_EQ(std::u16string_view(GetText(1)), u"t1");

    // A text too long for the pack buffer is cut, not overrun.
    std::u16string huge = text + std::u16string(i18n::kPackBufferBytes, u'x');
    ASSERT_TRUE(i18n::LoadLanguagePackText(huge));
    EXPECT_EQ(i18n::LanguageCount(), i18n::kMaxLanguages);
}

TEST(LoadedLanguageFile, ReplacesThePackWhileActive) {
    LoadSmallPack();
    ASSERT_TRUE(i18n::SetLoadedFileText(u"##=Mine\tM\r\n1=mine\r\n3=\r\n[Group]\r\n255=last\r\n"));
    EXPECT_FALSE(i18n::LoadedFileActive());
    EXPECT_EQ(std::u16string_view(GetText(1)), u"uno");  // loading alone switches nothing

    i18n::SetLoadedFileActive(true);
    EXPECT_TRUE(i18n::LoadedFileActive());
    EXPECT_EQ(std::u16string_view(GetText(1)), u"mine");
    EXPECT_EQ(std::u16string_view(GetText(3)), u"");
    EXPECT_EQ(std::u16string_view(GetText(255)), u"last");
    EXPECT_EQ(std::u16string_view(GetText(4)), u"Str:4?");  // the pack is not consulted
    EXPECT_EQ(std::u16string_view(GetText(-1)), u"==?");
    EXPECT_EQ(std::u16string_view(GetText(256)), u"==?");
    // The header line has no number: it lands in slot 0.
    EXPECT_EQ(View(i18n::LoadedFileTexts()[0]), u"Mine\tM");
    EXPECT_EQ(i18n::LoadedFileTexts()[2], nullptr);

    ASSERT_TRUE(i18n::SetLoadedFileText(u""));
    for (int id = 0; id < i18n::kTextSlots; ++id) {
        ASSERT_EQ(std::u16string_view(GetText(id)), u"Str:" + Number(id) + u"?");
    }

    i18n::SetLoadedFileActive(false);
    EXPECT_EQ(std::u16string_view(GetText(1)), u"uno");
}

TEST(LoadedLanguageFile, TextsOfAnEarlierFileStayValid) {
    LoadSmallPack();
    ASSERT_TRUE(i18n::SetLoadedFileText(u"1=first file\r\n"));
    i18n::SetLoadedFileActive(true);
    const char16_t* const earlier = GetText(1);
    ASSERT_TRUE(i18n::SetLoadedFileText(u"1=second file\r\n"));
    EXPECT_EQ(std::u16string_view(GetText(1)), u"second file");
    EXPECT_EQ(std::u16string_view(earlier), u"first file");
    ResetChoice();
}

TEST(GetTextWithSuffix, AppendsTheSuffixToTheLookup) {
    LoadSmallPack();
    EXPECT_EQ(std::u16string_view(i18n::GetTextWithSuffix(1, u" ...")), u"uno ...");
    EXPECT_EQ(std::u16string_view(i18n::GetTextWithSuffix(1, nullptr)), u"uno");
    EXPECT_EQ(std::u16string_view(i18n::GetTextWithSuffix(2, u"!")), std::u16string(u"==???") + u"!");
    EXPECT_EQ(std::u16string_view(i18n::GetTextWithSuffix(-1, u"!")), u"==?!");
    ASSERT_TRUE(i18n::SetLoadedFileText(u""));
    i18n::SetLoadedFileActive(true);
    EXPECT_EQ(std::u16string_view(i18n::GetTextWithSuffix(7, u":")), u"Str:7?:");
    ResetChoice();
}

TEST(DefaultLanguage, FollowsThePrimaryLanguageAndSublanguage) {
    const struct {
        std::uint16_t languageId;
        int language;
    } cases[] = {
        {0x0407, 0},  {0x0C07, 0},  {0x0409, 1},  {0x0809, 1},  {0x041D, 1},  {0x0413, 1},  {0x0000, 1},  {0xFFFF, 1},
        {0x040C, 2},  {0x0C0C, 2},  {0x0412, 3},  {0x0408, 4},  {0x0411, 5},  {0x0404, 7},  {0x0804, 15}, {0x0C04, 15},
        {0x1004, 15}, {0x0401, 8},  {0x0C01, 8},  {0x0410, 9},  {0x0419, 10}, {0x0403, 11}, {0x0424, 12}, {0x0415, 13},
        {0x040A, 14}, {0x080A, 14}, {0x0C0A, 14}, {0x240A, 14}, {0x200A, 16}, {0x2C0A, 16}, {0x041A, 17}, {0x081A, 17},
        {0x141A, 17}, {0x0405, 18}, {0x0416, 19}, {0x0816, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languageId);
        EXPECT_EQ(i18n::DefaultLanguageFor(c.languageId), c.language);
    }

    i18n::SetCurrentLanguage(-1);
    i18n::ChooseDefaultLanguage();
    EXPECT_EQ(i18n::CurrentLanguage(), i18n::DefaultLanguageFor(platform::UserDefaultUiLanguage()));
    ResetChoice();
}

// The embedded pack.

void LoadEmbeddedPack() {
    ResetChoice();
    ASSERT_TRUE(i18n::LoadLanguagePack());
}

TEST(LanguagePack, ServesEnglishAndTheMarkerTexts) {
    LoadEmbeddedPack();
    EXPECT_EQ(std::u16string_view(GetText(18)), u"Error");
    EXPECT_EQ(std::u16string_view(GetText(40)), u"Start ...");
    EXPECT_EQ(std::u16string_view(GetText(6)), u"Start");
    EXPECT_EQ(std::u16string_view(GetText(-1)), u"==?");
    EXPECT_EQ(std::u16string_view(GetText(256)), u"==?");

    // Id 5 has no text in any language.
    for (int language = 0; language < i18n::LanguageCount(); ++language) {
        EXPECT_EQ(i18n::LanguageText(language, 5), nullptr) << language;
    }
    for (const int language : {0, 1, 7, 20, 99}) {
        SCOPED_TRACE(language);
        i18n::SetCurrentLanguage(language);
        EXPECT_EQ(std::u16string_view(GetText(5)), u"==???");
    }

    // The unnamed section after the closing marker and a stale index show English.
    for (const int language : {20, 99, -1}) {
        SCOPED_TRACE(language);
        i18n::SetCurrentLanguage(language);
        EXPECT_EQ(std::u16string_view(GetText(18)), u"Error");
        EXPECT_EQ(std::u16string_view(GetText(40)), u"Start ...");
    }

    i18n::SetCurrentLanguage(0);
    EXPECT_EQ(std::u16string_view(GetText(18)), u"Fehler");
    ResetChoice();
}

TEST(LanguagePack, RegistersItsLanguagesInOrder) {
    LoadEmbeddedPack();
    const std::u16string_view names[] = {
        u"Deutsch",    u"English",  u"French",   u"Korean",
        u"Greek",      u"Japanese", u"French-2", u"Chinese-Traditional",
        u"Arabic",     u"Italian",  u"Russian",  u"Catalan",
        u"Slovenian",  u"Polish",   u"Spanish",  u"Simplified-Chinese",
        u"Spanish-VE", u"Bosnian",  u"Czech",    u"Brazilian",
    };
    ASSERT_EQ(i18n::LanguageCount(), 21);
    for (int language = 0; language < 20; ++language) {
        SCOPED_TRACE(language);
        const std::u16string_view name = View(i18n::LanguageName(language));
        const std::size_t tab = name.find(u'\t');
        ASSERT_NE(tab, std::u16string_view::npos);
        EXPECT_EQ(name.substr(0, tab), names[language]);
        EXPECT_GT(name.size(), tab + 1);  // a second name follows the TAB
        EXPECT_EQ(i18n::Completeness(language), 100);
    }
    EXPECT_EQ(View(i18n::LanguageName(1)), u"English\tEnglish");
    EXPECT_EQ(i18n::LanguageName(20), nullptr);
    EXPECT_EQ(i18n::Completeness(20), 0);

    // The whole English section, credit keys and group headings included, before its lines were cut.
    const std::u16string& reference = i18n::ReferenceSectionText();
    EXPECT_EQ(reference.substr(0, 16), u"\nTranslatorName=");
    EXPECT_NE(reference.find(u"\r\n[Info]\r\n"), std::u16string::npos);
    EXPECT_NE(reference.find(u"\r\n18=Error\r\n"), std::u16string::npos);
    EXPECT_NE(reference.find(u"\r\n245=Gradient Paint\r\n"), std::u16string::npos);
    EXPECT_EQ(reference.find(u"##"), std::u16string::npos);
    EXPECT_EQ(reference.find(u"French"), std::u16string::npos);
}

TEST(LanguagePack, UnescapesOnlyTheProductTexts) {
    LoadEmbeddedPack();
    EXPECT_EQ(View(i18n::GetProductText(19)), u"Kelvasto 2.45");
    EXPECT_EQ(View(i18n::GetProductText(26)), u"Kelvasto 2.45");
    EXPECT_EQ(View(i18n::GetProductText(255)), u"if(i1==5)");
    EXPECT_EQ(i18n::GetProductText(18), nullptr);

    const std::u16string_view request = View(i18n::GetProductText(25));
    EXPECT_EQ(CountOf(request, u"\r\n"), 2);  // three lines
    EXPECT_EQ(CountOf(request, u"\\"), 0);

    const std::u16string_view mail = View(GetText(241));
    EXPECT_GT(CountOf(mail, u"\\r\\n"), 0);
    EXPECT_EQ(CountOf(mail, u"\r"), 0);
    EXPECT_EQ(CountOf(mail, u"\n"), 0);
}

TEST(LanguagePack, TranslationsKeepThePlaceholdersOfEnglish) {
    LoadEmbeddedPack();
    const std::u16string_view placeholders[] = {u"#AP#", u"#IN#", u"%s", u"%d", u"\\r\\n"};
    int checked = 0;
    for (int id = 1; id < i18n::kTextSlots; ++id) {
        const std::u16string_view english = View(i18n::LanguageText(i18n::kReferenceLanguage, id));
        bool hasPlaceholder = false;
        for (const std::u16string_view p : placeholders) hasPlaceholder = hasPlaceholder || CountOf(english, p) > 0;
        if (!hasPlaceholder) continue;
        ++checked;
        for (int language = 0; language < 20; ++language) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", language " << language);
            const char16_t* const translation = i18n::LanguageText(language, id);
            ASSERT_NE(translation, nullptr);
            for (const std::u16string_view p : placeholders) {
                EXPECT_EQ(CountOf(translation, p), CountOf(english, p)) << platform::Utf16ToUtf8(p);
            }
        }
    }
    EXPECT_GT(checked, 0);  // kTextMailBody at least has placeholders
}

}  // namespace

TEST(LanguagePackText, WithLineBreaksTurnsThePacksEscapesIntoBreaks) {
    const struct {
        std::u16string_view text;
        std::u16string_view expected;
    } cases[] = {
        {u"one\\r\\ntwo", u"one\r\ntwo"}, {u"\\n\\n", u"\n\n"}, {u"C:\\temp\\x", u"C:\\temp\\x"},
        {u"ends in \\", u"ends in \\"},   {u"\\\\n", u"\\\n"},  {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        EXPECT_EQ(i18n::WithLineBreaks(c.text), c.expected);
    }
}
