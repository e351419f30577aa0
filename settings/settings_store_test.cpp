/*
 * Checks the settings store against real INI files in scratch folders. Machine lays out a program,
 * a temporary and an application-data folder and hands them to ResolveSettingsLocation as the
 * environment, with a fixed clock, while a RecordingDesktop collects the message boxes. The
 * location picked is process-wide and outlives a test, so a test that uses IniPath() or the calls
 * without a path must first resolve for its own Machine, directly or through UsePortableIni. The
 * conversion tests work on a path of their own and need no location.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "settings/ini_scripts.h"
#include "settings/settings_testing.h"
#include "tests/unwritable_file.h"
#include "tests/test_files.h"

namespace {

using ini_scripts::Ansi;
using ini_scripts::Utf16;
using settings_testing::FileBytes;
using settings_testing::ProgramPath;
using settings_testing::RecordingDesktop;
using testing_files::Bytes;
using testing_files::ScratchFolder;

// A fixed clock makes the stamps known: 1700000000 from the first write test and 1699999978 from
// the final one.
constexpr std::int64_t kNow = 1700000000;

// A program folder, a temporary folder and an application-data folder inside one scratch folder.
struct Machine {
    // Must stay the first member: the paths below are built from it in declaration order.
    ScratchFolder root;
    std::u16string programFolder = ProgramPath(root, u"prog");
    std::u16string tempFolder = ProgramPath(root, u"temp");
    std::u16string appData = ProgramPath(root, u"appdata");
    // The constructor makes neither this file nor its folder, so the resolve step has to make both
    // unless a test did.
    std::u16string perUserIni = appData + u"\\Kelvasto\\Kelvasto.ini";

    Machine() {
        platform::CreateFolder(programFolder);
        platform::CreateFolder(tempFolder);
        platform::CreateFolder(appData);
    }
    settings::SettingsEnvironment Environment(std::u16string_view programName, std::u16string folder = {}) const {
        const std::u16string where = folder.empty() ? programFolder : folder;
        // The temporary folder ends in a backslash here, which FolderForComparison must reduce
        // after adding its own; left doubled, it would match no folder below it.
        return settings::SettingsEnvironment{where + u"\\" + std::u16string(programName), tempFolder + u"\\", appData,
                                             [] { return kNow; }};
    }
};

// The INI file next to a program in folder, in use through IniPath().
void UsePortableIni(const Machine& machine, const Bytes& content = Utf16(u"")) {
    // The name "tool.exe" carries no marker, so the file has to exist first; otherwise the
    // per-user file is picked.
    settings_testing::PutFile(machine.programFolder + u"\\Kelvasto.ini", content);
    RecordingDesktop desktop;
    settings::WriteErrorReport report(desktop);
    settings::ResolveSettingsLocation(machine.Environment(u"tool.exe"), report);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(settings::PortableInUse());
    ASSERT_TRUE(desktop.boxes.empty());
}

std::u16string Stamp(std::int64_t seconds) { return platform::AsciiToUtf16(std::to_string(seconds)); }

TEST(WtoiValue, ConvertsLikeTheCRuntime) {
    struct Case {
        std::u16string_view text;
        int value;
    };
    // "4 2" stops at the inner space and "-" has no digits. The limits of int are met exactly and
    // also passed by far, so a result that wrapped instead of saturating would show.
    const Case cases[] = {
        {u"12abc", 12},
        {u"", 0},
        {u"abc", 0},
        {u"  -3", -3},
        {u"\t+7", 7},
        {u"4 2", 4},
        {u"-", 0},
        {u"--5", 0},
        {u"2147483647", INT_MAX},
        {u"99999999999", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-99999999999", INT_MIN},
        {u"007", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        EXPECT_EQ(settings::WtoiValue(c.text), c.value);
    }
}

TEST(SettingsStore, ReadIniIntClampsOnlyWithBothBounds) {
    Machine machine;
    UsePortableIni(machine, Utf16(u"[Program]\r\nforty=40\r\nminus=-3\r\nmixed=12abc\r\nempty=\r\nword=abc\r\n"));
    struct Case {
        std::u16string_view key;
        int defaultValue;
        int minValue;
        int maxValue;
        int value;
    };
    // "forty" in 1..16 falls to 16, but with -1 as either bound it stays 40. "word" is present and
    // not empty, so it converts to 0 and not to the default, and 1..16 then raises it to 1. The
    // default is clamped as well: 40 for a missing key gives 16.
    const Case cases[] = {
        {u"forty", 5, 1, 16, 16},    {u"minus", 5, 1, 16, 1},   {u"forty", 5, -1, 16, 40}, {u"forty", 5, 1, -1, 40},
        {u"minus", 5, -1, -1, -3},   {u"mixed", 5, -1, -1, 12}, {u"empty", 5, -1, -1, 5},  {u"missing", 5, 1, 16, 5},
        {u"missing", 40, 1, 16, 16}, {u"word", 5, -1, -1, 0},   {u"word", 5, 1, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.key) + " " + std::to_string(c.minValue) + ".." +
                     std::to_string(c.maxValue));
        EXPECT_EQ(settings::ReadIniInt(u"Program", c.key, c.defaultValue, c.minValue, c.maxValue), c.value);
    }
    EXPECT_EQ(settings::ReadProgramInt(u"forty", 0), 40);
    EXPECT_EQ(settings::ReadProgramInt(u"empty", 9), 9);
}

TEST(SettingsStore, PrimitivesReadAndWriteTheIniFile) {
    Machine machine;
    UsePortableIni(machine);
    // By now the file already holds TestIni in [Program], left by the final write test.
    const std::u16string ini = settings::IniPath();
    EXPECT_EQ(ini, machine.programFolder + u"\\Kelvasto.ini");

    EXPECT_TRUE(settings::WriteProgramString(u"m_last_folder", u"C:\\Bilder"));
    EXPECT_TRUE(settings::WriteProgramInt(u"m_list_mode", -2));
    EXPECT_TRUE(settings::WriteIniInt(u"TheProgram", u"m_tab_sel", 1));
    EXPECT_TRUE(settings::WriteIniString(u"Images_Include", u"last_000", u"*.png"));

    // The buffer's text is the default; a missing key gives it back.
    char16_t buffer[1034] = u"default";
    EXPECT_EQ(settings::ReadProgramString(u"m_last_folder", buffer), 9);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Bilder");
    // Nine characters, the zero included. Without it the last letter of the former text would stay
    // and the default would be "fallbackr".
    std::copy_n(u"fallback", 9, buffer);
    EXPECT_EQ(settings::ReadProgramString(u"missing", buffer), 8);
    EXPECT_EQ(std::u16string(buffer), u"fallback");

    // A small buffer limits the read instead of overflowing.
    char16_t small[4] = u"";
    EXPECT_EQ(settings::ReadIniString(u"Program", u"m_last_folder", small), 3);
    EXPECT_EQ(std::u16string(small), u"C:\\");

    std::u16string text = u"default";
    // This overload takes the string's text as its default, while ReadIniString further down
    // discards it.
    EXPECT_EQ(settings::ReadProgramString(u"missing", &text), 7);
    EXPECT_EQ(text, u"default");
    EXPECT_EQ(settings::ReadProgramString(u"m_list_mode", &text), 2);
    EXPECT_EQ(text, u"-2");
    text = u"old";
    EXPECT_EQ(settings::ReadIniString(u"Images_Include", u"missing", &text), 0);  // empty default
    EXPECT_EQ(text, u"");
    // Section and key are found whatever their case.
    EXPECT_EQ(settings::ReadIniString(u"images_include", u"LAST_000", &text), 5);
    EXPECT_EQ(text, u"*.png");
    EXPECT_EQ(settings::ReadIniInt(u"TheProgram", u"m_tab_sel", 0, -1, -1), 1);

    // An explicit path goes past IniPath().
    const std::u16string other = ProgramPath(machine.root, u"other.ini");
    EXPECT_TRUE(settings::WriteIniString(u"S", u"k", u"v", other));
    char16_t otherBuffer[16] = u"";
    EXPECT_EQ(settings::ReadIniString(u"S", u"k", otherBuffer, other), 1);
    // The same key is missing through IniPath(), so the write above went to the other file alone.
    EXPECT_EQ(settings::ReadIniString(u"S", u"k", &text), 0);

    // Values are cut to 1023 characters.
    EXPECT_TRUE(settings::WriteProgramString(u"long", std::u16string(2000, u'z')));
    // 2000 characters are accepted for writing; the limit is on the read, 1024 less the
    // terminator.
    EXPECT_EQ(settings::ReadProgramString(u"long", &text), 1023);
    EXPECT_EQ(text, std::u16string(1023, u'z'));
}

TEST(SettingsStore, ProgramNameMarkers) {
    struct Case {
        std::u16string_view name;
        bool portable;
    };
    // "_ptool.exe" fails because its only marker is at the start. "_pp_portable.exe" passes
    // through "_portable" at 3, as the search for "_p" stops at 0. "toolp.exe" lacks the
    // underscore.
    const Case cases[] = {
        {u"tool_p.exe", true}, {u"TOOL_PORTABLE.EXE", true}, {u"kelvasto_port.exe", true}, {u"kelvasto.exe", false},
        {u"_p.exe", false},    {u"_ptool.exe", false},       {u"_pp_portable.exe", true},  {u"toolp.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        EXPECT_EQ(settings::ProgramNameAsksForPortable(platform::LowerCase(c.name)), c.portable);
    }
}

TEST(ResolveSettingsLocation, PortableNameCreatesTheFileNextToTheProgram) {
    Machine machine;
    const std::u16string ini = machine.programFolder + u"\\Kelvasto.ini";
    RecordingDesktop desktop;
    settings::WriteErrorReport report(desktop);
    settings::SettingsEnvironment environment = machine.Environment(u"tool_p.exe");
    // The second look at the clock comes after the portable write test: the file holds its stamp.
    std::vector<std::u16string> seen;
    // The clock doubles as a probe of the file. The first look falls before the "M" is written, so
    // it finds nothing; it can read through IniPath() because the candidate path is set before the
    // clock is asked.
    environment.currentTime = [&] {
        std::u16string value;
        settings::ReadIniString(u"Program", u"TestIni", &value);
        seen.push_back(value);
        return kNow;
    };
    settings::ResolveSettingsLocation(environment, report);

    EXPECT_EQ(settings::IniPath(), ini);
    EXPECT_TRUE(settings::PortableInUse());
    EXPECT_TRUE(desktop.boxes.empty());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], Stamp(kNow));
    // The final test writes the stamp less 22 seconds; the file is UTF-16 afterwards.
    EXPECT_EQ(FileBytes(ini), Utf16(u"[Program]\r\nTestIni=" + Stamp(kNow - 22) + u"\r\n"));
    EXPECT_FALSE(platform::IsExistingFile(machine.perUserIni));
}

TEST(ResolveSettingsLocation, WithoutIniOrMarkerThePerUserFileIsUsed) {
    Machine machine;
    RecordingDesktop desktop;
    settings::WriteErrorReport report(desktop);
    settings::ResolveSettingsLocation(machine.Environment(u"kelvasto.exe"), report);

    EXPECT_EQ(settings::IniPath(), machine.perUserIni);
    EXPECT_FALSE(settings::PortableInUse());
    // Looking for a file beside the program must not create one; only a marker in the name does.
    EXPECT_FALSE(platform::IsExistingFile(machine.programFolder + u"\\Kelvasto.ini"));
    EXPECT_EQ(FileBytes(machine.perUserIni), Utf16(u"[Program]\r\nTestIni=" + Stamp(kNow - 22) + u"\r\n"));
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST(ResolveSettingsLocation, ProgramInTheTempFolderNeverRunsPortable) {
    Machine machine;
    const std::u16string unpacked = machine.tempFolder + u"\\unpacked";
    platform::CreateFolder(unpacked);
    settings_testing::PutFile(unpacked + u"\\Kelvasto.ini", Utf16(u"[Program]\r\nm_list_mode=2\r\n"));
    RecordingDesktop desktop;
    settings::WriteErrorReport report(desktop);
    settings::ResolveSettingsLocation(machine.Environment(u"Kelvasto_p.exe", unpacked), report);

    EXPECT_EQ(settings::IniPath(), machine.perUserIni);
    EXPECT_FALSE(settings::PortableInUse());
    EXPECT_TRUE(desktop.boxes.empty());
    // The name's marker still wrote "M" into the file beside the program, which is then left alone.
    char16_t buffer[16] = u"";
    settings::ReadIniString(u"Program", u"TestIni", buffer, unpacked + u"\\Kelvasto.ini");
    EXPECT_EQ(std::u16string(buffer), u"M");
    // The buffer still holds "M", which would come back as the default if the key were gone.
    settings::ReadIniString(u"Program", u"m_list_mode", buffer, unpacked + u"\\Kelvasto.ini");
    EXPECT_EQ(std::u16string(buffer), u"2");
}

TEST(ResolveSettingsLocation, UnwritableProgramFolderIsReportedOnceAndPerUserIsUsed) {
    Machine machine;
    const std::u16string ini = machine.programFolder + u"\\Kelvasto.ini";
    // The old stamp "1" is what the read-back finds in the locked file instead of 1700000000, so
    // the write test fails.
    settings_testing::PutFile(ini, Utf16(u"[Program]\r\nTestIni=1\r\n"));
    RecordingDesktop desktop;
    int handled = 0;
    settings::WriteErrorReport report(desktop, [&handled](platform::Desktop&) { ++handled; });
    {
        settings::UnwritableFile locked(ini);
        settings::ResolveSettingsLocation(machine.Environment(u"kelvasto.exe"), report);
    }
    ASSERT_EQ(desktop.boxes.size(), 1u);
    // The box names the file that failed, not the one used in its place.
    EXPECT_EQ(desktop.boxes[0].text, ini);
    EXPECT_EQ(desktop.boxes[0].caption, u"Write Error");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(settings::IniPath(), machine.perUserIni);
    EXPECT_FALSE(settings::PortableInUse());
    EXPECT_EQ(FileBytes(ini), Utf16(u"[Program]\r\nTestIni=1\r\n"));
}

TEST(ResolveSettingsLocation, NoSecondReportWhenThePerUserFileFailsToo) {
    Machine machine;
    const std::u16string ini = machine.programFolder + u"\\Kelvasto.ini";
    settings_testing::PutFile(ini, Utf16(u""));
    platform::CreateFolder(machine.appData + u"\\Kelvasto");
    settings_testing::PutFile(machine.perUserIni, Utf16(u""));
    RecordingDesktop desktop;
    int handled = 0;
    settings::WriteErrorReport report(desktop, [&handled](platform::Desktop&) { ++handled; });
    {
        settings::UnwritableFile lockedPortable(ini);
        settings::UnwritableFile lockedPerUser(machine.perUserIni);
        settings::ResolveSettingsLocation(machine.Environment(u"kelvasto.exe"), report);
    }
    // Both write tests fail, but the second Report finds the flag set and returns, so box and
    // handler stay at one.
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, ini);
    EXPECT_EQ(handled, 1);
    // There is no third choice: the per-user path stays although its test failed.
    EXPECT_EQ(settings::IniPath(), machine.perUserIni);
}

TEST(ResolveSettingsLocation, PortableFileThatIsThePerUserFileIsNotPortable) {
    Machine machine;
    const std::u16string folder = machine.appData + u"\\Kelvasto";
    platform::CreateFolder(folder);
    settings_testing::PutFile(machine.perUserIni, Utf16(u""));
    RecordingDesktop desktop;
    settings::WriteErrorReport report(desktop);
    // The program runs from the per-user folder itself.
    settings::ResolveSettingsLocation(machine.Environment(u"kelvasto.exe", folder), report);
    // Both choices give the same path here, so only this flag tells them apart; it is withdrawn
    // once the lower-cased paths match.
    EXPECT_FALSE(settings::PortableInUse());
    EXPECT_EQ(settings::IniPath(), machine.perUserIni);
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST(ResolveSettingsLocation, AnsiFileKeepsItsAccentedValuesAsUtf16) {
    Machine machine;
    const std::u16string ini = machine.programFolder + u"\\Kelvasto.ini";
    // Each accented letter is a single byte in this file, as all of them lie below U+0100.
    settings_testing::PutFile(ini, Ansi(u"[Program]\r\nm_watermark_text=Caf\u00e9 \u00dcberm\u00e4\u00dfig\r\n"
                                        u"[Documents_Include]\r\nlast_000=r\u00e9sum\u00e9*.docx\r\n"));
    RecordingDesktop desktop;
    settings::WriteErrorReport report(desktop);
    settings::ResolveSettingsLocation(machine.Environment(u"kelvasto.exe"), report);

    ASSERT_TRUE(settings::PortableInUse());
    // The stamp is added at the end of [Program], ahead of the next header, while the file is
    // still ANSI; the conversion follows and must keep order and text.
    EXPECT_EQ(FileBytes(ini),
              Utf16(u"[Program]\r\nm_watermark_text=Caf\u00e9 \u00dcberm\u00e4\u00dfig\r\nTestIni=" + Stamp(kNow - 22) +
                    u"\r\n[Documents_Include]\r\nlast_000=r\u00e9sum\u00e9*.docx\r\n"));
    std::u16string text;
    settings::ReadProgramString(u"m_watermark_text", &text);
    EXPECT_EQ(text, u"Caf\u00e9 \u00dcberm\u00e4\u00dfig");
    // Later writes keep the file UTF-16, so text outside the code page survives too.
    settings::WriteProgramString(u"m_last_folder", u"C:\\\u5199\u771f");
    settings::ReadProgramString(u"m_last_folder", &text);
    EXPECT_EQ(text, u"C:\\\u5199\u771f");
}

TEST(ConvertIniToUnicode, RewritesEveryEncodingAsUtf16) {
    ScratchFolder folder;
    const std::u16string path = ProgramPath(folder, u"Kelvasto.ini");
    struct Case {
        const char* name;
        std::optional<Bytes> before;  // nothing: no file
        Bytes after;
    };
    // The UTF-16 case has a blank line and spaces around "=", which any reformatting would lose. A
    // missing and an empty file both end as the mark alone. In the UTF-16BE case the bytes 4E 2D
    // have to become 2D 4E.
    const Case cases[] = {
        {"ANSI", Ansi(u"[S]\r\nk=\u00e9t\u00e9\r\n"), Utf16(u"[S]\r\nk=\u00e9t\u00e9\r\n")},
        {"UTF-16 stays as it is", Utf16(u"[S]\r\n\r\nk = v\r\n"), Utf16(u"[S]\r\n\r\nk = v\r\n")},
        {"missing file", std::nullopt, Utf16(u"")},
        {"empty file", Bytes{}, Utf16(u"")},
        {"UTF-8 with its mark", ini_scripts::Utf8("[S]\r\nk=\xC3\xA9\r\n"), Utf16(u"[S]\r\nk=\u00e9\r\n")},
        {"UTF-16BE", ini_scripts::Utf16Be(u"[S]\r\nk=\u4e2d\r\n"), Utf16(u"[S]\r\nk=\u4e2d\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so the file of the case before has to be replaced or removed.
        if (c.before) {
            settings_testing::PutFile(path, *c.before);
        } else {
            std::filesystem::remove(folder.Path() / "Kelvasto.ini");
        }
        EXPECT_TRUE(settings::ConvertIniToUnicode(path));
        EXPECT_EQ(FileBytes(path), c.after);
    }
}

// A full disk or a crash in the middle of the rewrite loses no setting: the ANSI file stays whole.
TEST(ConvertIniToUnicode, InterruptedRewriteKeepsTheOldFile) {
    ScratchFolder folder;
    const std::u16string path = ProgramPath(folder, u"Kelvasto.ini");
    std::u16string text = u"[Program]\r\nlng=3\r\nm_last_folder=C:\\Bilder \u00e9t\u00e9\r\n";
    // The letters repeat after 26, so keys occur several times; the conversion works on text, not
    // on entries, and has to keep them all.
    for (int i = 0; i < 200; ++i) text += u"k" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"=v\r\n";
    const Bytes ansi = Ansi(text);
    settings_testing::PutFile(path, ansi);
    // The UTF-16 form needs two bytes for each character and two for the mark, so it is longer
    // than the ANSI size passed here.
    settings_testing::FailingReplaceSteps steps(settings_testing::FailingReplaceSteps::Step::kWrite, ansi.size());
    EXPECT_FALSE(settings::ConvertIniToUnicode(path, steps));
    EXPECT_EQ(FileBytes(path), ansi);
    // Whatever the failed attempt created is removed again, so no leftovers stay beside the INI
    // file.
    EXPECT_EQ(steps.removed, steps.created);
    // Once the disk has room again, the next start converts it.
    EXPECT_TRUE(settings::ConvertIniToUnicode(path));
    EXPECT_EQ(FileBytes(path), Utf16(text));
}

TEST(ConvertIniToUnicode, LeavesWhatItCannotReadAlone) {
    ScratchFolder folder;
    // A missing file is normally created, but not when its folder is missing too.
    EXPECT_FALSE(settings::ConvertIniToUnicode(ProgramPath(folder, u"no folder\\Kelvasto.ini")));
    EXPECT_FALSE(platform::IsExistingFile(ProgramPath(folder, u"no folder\\Kelvasto.ini")));
    const std::u16string directory = ProgramPath(folder, u"Kelvasto.ini");
    // A directory now holds the INI file's name: it cannot be read as a file, and the call must
    // not put one in its place.
    platform::CreateFolder(directory);
    EXPECT_FALSE(settings::ConvertIniToUnicode(directory));
    EXPECT_FALSE(platform::IsExistingFile(directory));
}

TEST(WriteErrorReport, ShowsTheBoxThenRunsTheHandlerOnce) {
    RecordingDesktop desktop;
    int handled = 0;
    // The handler checks the order from inside: the box is already recorded when it runs, and it
    // gets the same desktop.
    settings::WriteErrorReport report(desktop, [&](platform::Desktop& shown) {
        EXPECT_EQ(&shown, &desktop);
        EXPECT_EQ(desktop.boxes.size(), 1u);
        ++handled;
    });
    EXPECT_FALSE(report.Reported());
    report.Report(u"C:\\Program Files\\Kelvasto\\Kelvasto.ini");
    // A second path is dropped, not kept for later.
    report.Report(u"C:\\Users\\Ann\\AppData\\Roaming\\Kelvasto\\Kelvasto.ini");
    EXPECT_TRUE(report.Reported());
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, u"C:\\Program Files\\Kelvasto\\Kelvasto.ini");
    EXPECT_EQ(desktop.boxes[0].caption, u"Write Error");
    EXPECT_EQ(handled, 1);
}

}  // namespace
