/*
 * Exercises whole-file reading, rewriting and folder creation on real files, then the system's
 * paths and the ANSI conversion. Each file test builds its own ScratchFolder, so the tests do not
 * depend on one another's files. Two rewrite tests pass a FailingReplaceSteps to WriteWholeFile
 * and check the names it recorded as created and removed, beside what is left on disk.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "platform/ansi.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "settings/settings_testing.h"
#include "tests/unwritable_file.h"
#include "tests/test_files.h"

namespace {

using platform::FileReadStatus;
using settings_testing::ProgramPath;
using testing_files::Bytes;
using testing_files::ScratchFolder;

TEST(FileSystem, ReadWholeFileTellsMissingFileFromFailure) {
    ScratchFolder folder;
    const std::u16string file = ProgramPath(folder, u"a.bin");
    settings_testing::PutFile(file, Bytes{1, 2, 3});
    ASSERT_TRUE(platform::CreateFolder(ProgramPath(folder, u"sub")));

    struct Case {
        std::u16string path;
        std::size_t maxBytes;
        FileReadStatus status;
        Bytes bytes;
    };
    // The limit is inclusive: three bytes pass with a limit of 3 and fail with 2. The two absent
    // files differ only in whether their folder exists, which decides between kMissing and
    // kFailed.
    const Case cases[] = {
        {file, 3, FileReadStatus::kOk, {1, 2, 3}},
        {file, 2, FileReadStatus::kFailed, {}},  // larger than the limit
        {ProgramPath(folder, u"missing.bin"), 100, FileReadStatus::kMissing, {}},
        {ProgramPath(folder, u"no folder\\missing.bin"), 100, FileReadStatus::kFailed, {}},
        {ProgramPath(folder, u"sub"), 100, FileReadStatus::kFailed, {}},  // a directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        // The vector starts with a stray 9, so a read that fails without clearing its output, or
        // appends to it, is caught by the comparison below.
        std::vector<std::uint8_t> bytes = {9};
        EXPECT_EQ(platform::ReadWholeFile(c.path, c.maxBytes, &bytes), c.status);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.bytes);
        // Only the status is compared here; the contents were checked after the first read.
        EXPECT_EQ(platform::ReadWholeFileForUpdate(c.path, c.maxBytes, &bytes), c.status);
    }
}

TEST(FileSystem, UnwritableFileCanBeReadButNotUpdated) {
    ScratchFolder folder;
    const std::u16string file = ProgramPath(folder, u"locked.ini");
    settings_testing::PutFile(file, Bytes{'a', 'b'});
    {
        // The inner block ends the life of locked before the last write. That the same write then
        // succeeds shows the refusal came from the lock and not from the path.
        settings::UnwritableFile locked(file);
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(platform::ReadWholeFile(file, 100, &bytes), FileReadStatus::kOk);
        EXPECT_EQ(platform::ReadWholeFileForUpdate(file, 100, &bytes), FileReadStatus::kFailed);
        EXPECT_FALSE(platform::WriteWholeFile(file, Bytes{'x'}));
    }
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as one
    // between macro arguments.
    EXPECT_EQ(settings_testing::FileBytes(file), (Bytes{'a', 'b'}));
    EXPECT_TRUE(platform::WriteWholeFile(file, Bytes{'x'}));
    EXPECT_EQ(settings_testing::FileBytes(file), Bytes{'x'});
}

TEST(FileSystem, WriteWholeFileCreatesAndReplaces) {
    ScratchFolder folder;
    const std::u16string file = ProgramPath(folder, u"new.bin");
    EXPECT_TRUE(platform::WriteWholeFile(file, Bytes{1, 2, 3, 4}));
    // One byte replaces four, so any remainder of the longer contents would show up in the
    // comparison.
    EXPECT_TRUE(platform::WriteWholeFile(file, Bytes{5}));
    EXPECT_EQ(settings_testing::FileBytes(file), Bytes{5});
    // With no bytes the write loop never runs, yet the file must still be created, closed and
    // moved into place.
    EXPECT_TRUE(platform::WriteWholeFile(file, Bytes{}));
    EXPECT_EQ(settings_testing::FileBytes(file), Bytes{});
    EXPECT_FALSE(platform::WriteWholeFile(ProgramPath(folder, u"no folder\\x.bin"), Bytes{1}));
    ASSERT_TRUE(platform::CreateFolder(ProgramPath(folder, u"dir")));
    // A folder is turned down by MayReplace, before any temporary file is created.
    EXPECT_FALSE(platform::WriteWholeFile(ProgramPath(folder, u"dir"), Bytes{1}));
}

// The new bytes go into a file beside the old one, which is replaced only once they are complete:
// whichever step fails, the old file stays as it was and no temporary file is left.
TEST(FileSystem, WriteWholeFileKeepsTheOldFileWhenAStepFails) {
    using Step = settings_testing::FailingReplaceSteps::Step;
    const Bytes old = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
    // Longer than the old text and than the 3000 bytes of the second case, so that case stops with
    // 2000 bytes unwritten.
    const Bytes fresh(5000, 'n');
    const struct {
        const char* what;
        Step step;
        std::size_t writeLimit;
    } cases[] = {
        {"nothing written", Step::kWrite, 0},
        {"write stops part-way", Step::kWrite, 3000},
        {"close fails", Step::kClose, 0},
        {"move fails", Step::kMove, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps number 0 free, which the expected ".0.tmp" name relies
        // on.
        ScratchFolder folder;
        const std::u16string file = ProgramPath(folder, u"Kelvasto.ini");
        settings_testing::PutFile(file, old);
        settings_testing::FailingReplaceSteps steps(c.step, c.writeLimit);
        EXPECT_FALSE(platform::WriteWholeFile(file, fresh, steps));
        EXPECT_EQ(settings_testing::FileBytes(file), old);
        // Exactly one creation: a step that fails after the file was created ends the rewrite and
        // does not move on to the next number. This is an ASSERT because created[0] is read below.
        ASSERT_EQ(steps.created.size(), 1u);
        EXPECT_EQ(steps.created[0], file + u".0.tmp");
        EXPECT_EQ(steps.removed, steps.created);
        EXPECT_FALSE(platform::IsExistingFile(steps.created[0]));
    }
}

TEST(FileSystem, WriteWholeFileSkipsATemporaryFileLeftBehind) {
    ScratchFolder folder;
    const std::u16string file = ProgramPath(folder, u"Kelvasto.ini");
    settings_testing::PutFile(file, Bytes{'o', 'l', 'd'});
    // A crash in the middle of an earlier rewrite left its temporary file; the old file is whole.
    const std::u16string left = file + u".0.tmp";
    settings_testing::PutFile(left, Bytes{'h', 'a', 'l'});
    // No step is made to fail here; the object serves for its record of names.
    settings_testing::FailingReplaceSteps steps(settings_testing::FailingReplaceSteps::Step::kNone);
    EXPECT_TRUE(platform::WriteWholeFile(file, Bytes{'n', 'e', 'w'}, steps));
    EXPECT_EQ(settings_testing::FileBytes(file), (Bytes{'n', 'e', 'w'}));
    // The refused attempt at ".0.tmp" is not in the record, so the list holds just the second
    // name.
    EXPECT_EQ(steps.created, std::vector<std::u16string>{file + u".1.tmp"});
    // After a successful move the temporary name is gone by itself, so nothing may be removed, and
    // above all not the file left behind.
    EXPECT_TRUE(steps.removed.empty());
    EXPECT_FALSE(platform::IsExistingFile(file + u".1.tmp"));
    EXPECT_EQ(settings_testing::FileBytes(left), (Bytes{'h', 'a', 'l'}));
}

TEST(FileSystem, CreateFolderAndIsExistingFile) {
    ScratchFolder folder;
    const std::u16string sub = ProgramPath(folder, u"Kelvasto");
    EXPECT_FALSE(platform::IsExistingFile(sub));
    EXPECT_TRUE(platform::CreateFolder(sub));
    EXPECT_FALSE(platform::CreateFolder(sub));    // exists already
    EXPECT_FALSE(platform::IsExistingFile(sub));  // a directory is no file
    const std::u16string file = sub + u"\\Kelvasto.ini";
    EXPECT_FALSE(platform::IsExistingFile(file));
    settings_testing::PutFile(file, Bytes{});
    EXPECT_TRUE(platform::IsExistingFile(file));
    // Only the last part of a path is created: "a" does not exist, so "a\b" fails.
    EXPECT_FALSE(platform::CreateFolder(ProgramPath(folder, u"a\\b")));  // no parent
}

TEST(SystemInfo, PathsComeInTheProgramsForm) {
    const std::u16string module = platform::ModuleFileName();
    ASSERT_FALSE(module.empty());
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole text would be
    // taken as the name. Lower case makes the check below independent of how the program file is
    // spelled.
    const std::u16string name = platform::LowerCase(module.substr(module.rfind(u'\\') + 1));
    EXPECT_TRUE(name.starts_with(u"settings_tests")) << platform::Utf16ToUtf8(module);
    EXPECT_TRUE(platform::IsExistingFile(module));

    const std::u16string temp = platform::TempFolder();
    ASSERT_FALSE(temp.empty());
    // The closing backslash lets a caller append a file name directly. The ASSERT above comes
    // first because back() needs a text that is not empty.
    EXPECT_EQ(temp.back(), u'\\');
    EXPECT_FALSE(platform::AppDataFolder().empty());
    EXPECT_GT(platform::CurrentTimeSeconds(), 1600000000);  // September 2020
}

TEST(AnsiText, RoundTripsTheCodePagesLetters) {
    // The native stand-in and Wine's default code page are both Windows-1252.
    const std::u16string text = u"Gr\u00fc\u00dfe \u00e9t\u00e9 \u20ac 100";
    const std::string narrow = platform::WideToAnsi(text);
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it. No split is needed after \xE9, since "t" is not a hex
    // digit.
    EXPECT_EQ(narrow,
              "Gr\xFC\xDF"
              "e \xE9t\xE9 \x80 100");
    EXPECT_EQ(platform::AnsiToWide(narrow), text);
    // The code page has no Chinese letters, so the character becomes the substitute and could not
    // be converted back.
    EXPECT_EQ(platform::WideToAnsi(u"\u4e2d"), "?");
    EXPECT_EQ(platform::WideToAnsi(u""), "");
}

}  // namespace
