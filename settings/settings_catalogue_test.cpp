/*
 * Checks that the fields of ProgramSettings start with their defaults, load from and save to an
 * INI file, and are clamped or decoded on the way in. Tests that need a file call Use() first,
 * which puts one on disk and points the store's process-wide location at it; the load, Set and
 * read calls that follow then go to that file. A second Use() in the same test replaces the text
 * for everything after it.
 */
#include "settings/settings_catalogue.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/utf.h"
#include "settings/ini_scripts.h"
#include "settings/settings_store.h"
#include "settings/settings_testing.h"
#include "tests/test_files.h"

namespace {

using ini_scripts::Utf16;
using settings::IntSetting;
using settings::ProgramSettings;
using settings_testing::ProgramPath;
using settings_testing::RecordingDesktop;

// A fresh portable INI file with the given text, in use through IniPath().
class CatalogueTest : public testing::Test {
protected:
    // The file must exist before the location is resolved, because kelvasto.exe carries no
    // portable marker and would otherwise fall back to the per-user file. Resolving also runs the
    // write test, so the file gains a TestIni line besides the given text. A failed ASSERT here
    // ends only this helper, not the calling test.
    void Use(std::u16string_view text) {
        const std::u16string program = ProgramPath(folder_, u"prog");
        platform::CreateFolder(program);
        settings_testing::PutFile(program + u"\\Kelvasto.ini", Utf16(text));
        RecordingDesktop desktop;
        settings::WriteErrorReport report(desktop);
        // The temporary folder given here is a sibling of the program folder, so the file counts
        // as portable wherever the scratch folder itself lies.
        settings::ResolveSettingsLocation(
            settings::SettingsEnvironment{program + u"\\kelvasto.exe", ProgramPath(folder_, u"temp"),
                                          ProgramPath(folder_, u"appdata"), [] { return std::int64_t{1}; }},
            report);
        ASSERT_TRUE(settings::PortableInUse());
    }

private:
    testing_files::ScratchFolder folder_;
};

TEST_F(CatalogueTest, IntegerSettingsLoadWithTheirDefaultsAndClamps) {
    struct Case {
        IntSetting ProgramSettings::*setting;
        std::u16string_view key;
        int defaultValue;
        // No value leaves the key out of the file; an empty text writes the key with nothing after
        // the equals sign.
        std::optional<std::u16string_view> stored;
        int loaded;
    };
    // The transparency is kept within 20 to 100: 5 loads as 20 and 250 as 100. The text abc
    // converts to 0 and is then raised to 20, whereas a missing key gives the default 30.
    const Case cases[] = {
        {&ProgramSettings::listMode, u"m_list_mode", 0, std::nullopt, 0},
        {&ProgramSettings::listMode, u"m_list_mode", 0, u"7", 7},  // not clamped
        {&ProgramSettings::showWarningList, u"m_show_warning_list", 0, std::nullopt, 0},
        {&ProgramSettings::showWarningList, u"m_show_warning_list", 0, u"-4", -4},
        {&ProgramSettings::watermarkUse, u"m_watermark_use", 0, std::nullopt, 0},
        {&ProgramSettings::watermarkMode, u"m_watermark_mode", 0, u"2", 2},
        {&ProgramSettings::watermarkColor, u"m_watermark_color", 16777215, std::nullopt, 16777215},
        {&ProgramSettings::watermarkColor, u"m_watermark_color", 16777215, u"255", 255},
        {&ProgramSettings::watermarkTransparent, u"m_watermark_tranparent", 30, std::nullopt, 30},
        {&ProgramSettings::watermarkTransparent, u"m_watermark_tranparent", 30, u"5", 20},
        {&ProgramSettings::watermarkTransparent, u"m_watermark_tranparent", 30, u"250", 100},
        {&ProgramSettings::watermarkTransparent, u"m_watermark_tranparent", 30, u"55", 55},
        {&ProgramSettings::watermarkTransparent, u"m_watermark_tranparent", 30, u"abc", 20},
        {&ProgramSettings::watermarkBold, u"m_watermark_bold", 1, std::nullopt, 1},
        {&ProgramSettings::watermarkBold, u"m_watermark_bold", 1, u"0", 0},
        {&ProgramSettings::watermarkItalic, u"m_watermark_italic", 1, std::nullopt, 1},
        {&ProgramSettings::watermarkItalic, u"m_watermark_italic", 1, u"", 1},  // empty reads as the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.key) + " = " + (c.stored ? platform::Utf16ToUtf8(*c.stored) : "(none)"));
        std::u16string text = u"[Program]\r\n";
        if (c.stored) text.append(c.key).append(u"=").append(*c.stored).append(u"\r\n");
        Use(text);
        // A new object each time, so the default is seen before loading and no value carries over
        // from the previous case.
        ProgramSettings settings;
        EXPECT_EQ((settings.*c.setting).Name(), c.key);
        EXPECT_EQ((settings.*c.setting).value, c.defaultValue);
        settings::LoadDialogSettings(settings);
        EXPECT_EQ((settings.*c.setting).value, c.loaded);
    }
}

TEST_F(CatalogueTest, FreshFileGivesTheDefaultWatermark) {
    Use(u"");
    ProgramSettings settings;
    settings::LoadDialogSettings(settings);
    EXPECT_EQ(settings.listMode.value, 0);
    EXPECT_EQ(settings.showWarningList.value, 0);
    EXPECT_EQ(settings.watermarkUse.value, 0);
    EXPECT_EQ(settings.watermarkFont.Value(), u"Tahoma");
    EXPECT_EQ(settings.watermarkText.Value(), u"COPY");
    EXPECT_EQ(settings.watermarkColor.value, 0xFFFFFF);
    EXPECT_EQ(settings.watermarkBold.value, 1);
    EXPECT_EQ(settings.watermarkItalic.value, 1);
    EXPECT_EQ(settings.watermarkTransparent.value, 30);
    EXPECT_EQ(settings.lastFolder.Value(), u"");
    EXPECT_EQ(settings.lastExportFolder.Name(), u"m_last_export_folder");
}

TEST_F(CatalogueTest, WatermarkTextLinesAndFont) {
    Use(u"[Program]\r\nm_watermark_text=Entwurf<newline>intern<newline>\r\nm_watermark_font=Arial Black\r\n");
    ProgramSettings settings;
    settings::LoadDialogSettings(settings);
    EXPECT_EQ(settings.watermarkText.Value(), u"Entwurf\r\nintern\r\n");
    EXPECT_EQ(settings.watermarkFont.Value(), u"Arial Black");
    // Only the complete inner marker is replaced; the unfinished one in front of it and the spare
    // bracket stay as text.
    EXPECT_EQ(settings::DecodeWatermarkText(u"<newline<newline>>"), u"<newline\r\n>");
}

TEST_F(CatalogueTest, SettingsWriteOnlyWhatChanged) {
    Use(u"");
    ProgramSettings settings;
    EXPECT_FALSE(settings.listMode.Set(0));
    // -9 is a default that was never stored, so getting it back proves the key is missing.
    EXPECT_EQ(settings::ReadProgramInt(u"m_list_mode", -9), -9);  // nothing written
    EXPECT_TRUE(settings.listMode.Set(2));
    EXPECT_EQ(settings.listMode.value, 2);
    EXPECT_EQ(settings::ReadProgramInt(u"m_list_mode", -9), 2);

    EXPECT_FALSE(settings.lastFolder.Set(u""));
    std::u16string text = u"unset";
    settings::ReadProgramString(u"m_last_folder", &text);
    EXPECT_EQ(text, u"unset");
    EXPECT_TRUE(settings.lastFolder.Set(u"C:\\Docs"));
    EXPECT_FALSE(settings.lastFolder.Set(u"C:\\Docs"));
    EXPECT_TRUE(settings.lastFolder.Set(u"C:\\docs"));  // compared exactly
    settings::ReadProgramString(u"m_last_folder", &text);
    EXPECT_EQ(text, u"C:\\docs");

    // A folder setting is read again each time its command runs.
    settings::WriteProgramString(u"m_last_folder", u"D:\\Elsewhere");
    // The write above went past the setting object, so its value is out of date until Load() reads
    // the file.
    settings.lastFolder.Load();
    EXPECT_EQ(settings.lastFolder.Value(), u"D:\\Elsewhere");
}

TEST_F(CatalogueTest, LongNamesAreCutTo63Characters) {
    Use(u"");
    const std::u16string name70(70, u'n');
    const std::u16string name63(63, u'n');
    IntSetting setting(name70, 1);
    EXPECT_EQ(setting.Name(), name63);
    // The name field holds 63 characters and a terminator at index 63. Set() writes under the cut
    // name, so the value is found again with name63.
    EXPECT_EQ(setting.name[63], u'\0');
    EXPECT_TRUE(setting.Set(5));
    EXPECT_EQ(settings::ReadProgramInt(name63, 0), 5);
    settings::StringSetting text(name70, u"a");
    EXPECT_EQ(text.Name(), name63);
}

TEST_F(CatalogueTest, TabSelectionNeverStartsOnTheProgressTab) {
    struct Case {
        int stored;
        int tab;
    };
    // 0 to 2 are kept; 3 and the numbers outside the range become 0.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{99, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(settings::TabSelectionOnLoad(c.stored), c.tab);
    }
    // The two sections hold different numbers, so the result 1 shows that the tab comes from
    // TheProgram.
    Use(u"[Program]\r\nm_tab_sel=2\r\n[TheProgram]\r\nm_tab_sel=1\r\n");
    EXPECT_EQ(settings::LoadTabSelection(), 1);
    // Saving stores 3 unchanged; the change to 0 happens on loading, as the plain read below
    // confirms.
    EXPECT_TRUE(settings::SaveTabSelection(3));
    EXPECT_EQ(settings::LoadTabSelection(), 0);
    EXPECT_EQ(settings::ReadIniInt(u"TheProgram", u"m_tab_sel", 0, -1, -1), 3);
}

}  // namespace
