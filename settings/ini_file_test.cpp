/*
 * Checks the INI code on its own, without the system's functions. The main test replays a table of
 * scripts, each on a file in a fresh folder, and compares results, texts and file bytes with the
 * outcomes recorded in the table. The other tests cover what depends on exact sizes: cutting a
 * value to a buffer, parsing a file broken off at any byte, and refusing a file one byte over the
 * limit.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/file_system.h"
#include "platform/utf.h"
#include "settings/ini_scripts.h"
#include "settings/settings_testing.h"
#include "tests/unwritable_file.h"
#include "tests/test_files.h"

namespace {

using ini_scripts::Bytes;
using ini_scripts::Call;
using ini_scripts::Expected;
using ini_scripts::Script;
using ini_scripts::Where;
using settings_testing::FileBytes;
using settings_testing::ProgramPath;
using testing_files::ScratchFolder;

// Prepares the place a script asks for: a folder standing where the file should be, a path whose
// parent does not exist, or a plain path. An unwritable file gets a plain path too, since the test
// locks it only after filling it.
std::u16string ScriptPath(const ScratchFolder& folder, Where where) {
    switch (where) {
        case Where::kFileInMissingFolder:
            return ProgramPath(folder, u"missing\\test.ini");
        case Where::kDirectory: {
            const std::u16string path = ProgramPath(folder, u"test.ini");
            platform::CreateFolder(path);
            return path;
        }
        case Where::kFile:
        case Where::kUnwritableFile:
            break;
    }
    return ProgramPath(folder, u"test.ini");
}

// The program's reader and writer give what Wine's profile functions gave for the same calls.
TEST(IniFile, FollowsTheMeasuredProfileFunctions) {
    for (const Script& script : ini_scripts::Scripts()) {
        SCOPED_TRACE(script.name);
        ScratchFolder folder;
        const std::u16string path = ScriptPath(folder, script.where);
        // Must run before the lock below is taken, as the lock is meant to keep the file from
        // being written.
        if (script.exists) settings_testing::PutFile(path, script.initial);
        std::unique_ptr<settings::UnwritableFile> locked;
        if (script.where == Where::kUnwritableFile) locked = std::make_unique<settings::UnwritableFile>(path);

        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const ini_scripts::Step& step = script.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + " [" + platform::Utf16ToUtf8(step.section) + "] " +
                         platform::Utf16ToUtf8(step.key));
            // Stays empty for a read, which reports a count and a text instead.
            std::optional<bool> result;
            std::u16string text;
            switch (step.call) {
                case Call::kWrite:
                    result = settings::IniWriteString(path, step.section, step.key, step.value);
                    break;
                case Call::kDeleteKey:
                    result = settings::IniDeleteKey(path, step.section, step.key);
                    break;
                case Call::kDeleteSection:
                    result = settings::IniDeleteSection(path, step.section);
                    break;
                case Call::kRead: {
                    const std::size_t n =
                        settings::IniReadString(path, step.section, step.key, step.value, step.capacity, &text);
                    // Holds for every read, including those for which the script gives no expected
                    // text.
                    EXPECT_EQ(n, text.size());
                    if (step.text) {
                        EXPECT_EQ(text, *step.text);
                    }
                    break;
                }
            }
            // A script may leave the result open; only a stated one is compared.
            if (step.result) {
                EXPECT_EQ(result, step.result);
            }
            // The file is checked after each step, not just at the end, so a wrong write shows up
            // at the step that made it.
            switch (step.after.file) {
                case Expected::File::kUnchecked:
                    break;
                case Expected::File::kAbsent:
                    EXPECT_FALSE(FileBytes(path).has_value());
                    break;
                case Expected::File::kBytes:
                    EXPECT_EQ(FileBytes(path), step.after.bytes);
                    break;
            }
        }
    }
}

TEST(IniFile, ReadingTakesAtMostTheBufferLessOne) {
    struct Case {
        std::u16string_view value;
        std::size_t capacity;
        std::u16string_view copy;
    };
    // Each capacity counts the terminator, so "abc" needs 4. The quoted rows show the lost
    // character: 'abc' gives only ab at 4 and is whole from 5 on. A lone quote and a pair of
    // unlike quotes are left alone. The row with a zero character states its length, because a
    // view made from the bare literal would already end at the zero.
    const Case cases[] = {
        {u"abc", 0, u""},
        {u"abc", 1, u""},
        {u"abc", 3, u"ab"},
        {u"abc", 4, u"abc"},
        {u"'abc'", 4, u"ab"},
        {u"'abc'", 5, u"abc"},
        {u"'abc'", 6, u"abc"},
        {u"\"\"", 2, u""},
        {u"\"", 5, u"\""},
        {u"'a\"", 5, u"'a\""},
        {std::u16string_view(u"a\0b", 3), 5, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.value) + " in " + std::to_string(c.capacity));
        EXPECT_EQ(settings::CopyProfileValue(c.value, c.capacity), c.copy);
    }
}

TEST(IniFile, NormalisedTextSurvivesAnotherRoundUnchanged) {
    // Every cut of a file parses; once written, a file reads back into the same bytes.
    const Bytes file = ini_scripts::Utf16(
        u"; note\r\ntop = 1\r\n[Program]\r\n m_list_mode = 2 \r\n\r\nWinRC=1;2;3;4;1;x,y,w,h,SW\r\n"
        u"[Images_Include]\r\nlast_000=*.png\r\nlast_sel=*.png\r\n");
    // Runs up to and including the full size. Lengths 0 and 1 are too short for the byte-order
    // mark and are read as ANSI; later odd lengths split a character in half.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        SCOPED_TRACE(n);
        const std::span<const std::uint8_t> cut(file.data(), n);
        // The first pass may change the text, for instance by dropping blank lines and blanks
        // around "=", so the second is compared with the first pass's output and not with the cut
        // itself.
        const std::vector<std::uint8_t> once = settings::IniDocument::Parse(cut).Serialize();
        EXPECT_EQ(settings::IniDocument::Parse(once).Serialize(), once);
    }
    const settings::IniDocument whole = settings::IniDocument::Parse(file);
    // Asserted, not just expected, because the next line dereferences the pointer. The names
    // differ in case from those in the file, and the value there has blanks around it.
    ASSERT_NE(whole.Find(u"program", u"M_LIST_MODE"), nullptr);
    EXPECT_EQ(*whole.Find(u"program", u"M_LIST_MODE"), u"2");
    EXPECT_EQ(whole.Encoding(), settings::IniEncoding::kUtf16Le);
}

TEST(IniFile, RefusesFilesAboveTheLimit) {
    ScratchFolder folder;
    const std::u16string path = ProgramPath(folder, u"big.ini");
    Bytes big = ini_scripts::Ansi(u"[S]\r\nk=v\r\n");
    // Spaces bring the file to one byte over the limit and leave its content valid, so size is the
    // only reason to refuse it. Were it parsed, the read would give "v" and not the default.
    big.resize(settings::kMaxIniFileBytes + 1, ' ');
    settings_testing::PutFile(path, big);
    std::u16string text;
    // Too large to read counts as a file that cannot be opened: the default as it is.
    EXPECT_EQ(settings::IniReadString(path, u"S", u"k", u"'d'", 1024, &text), 3u);
    EXPECT_EQ(text, u"'d'");
    // The write has to fail before it touches the file. A rewrite would shrink it to the 10 bytes
    // of one header and one key, so comparing sizes is enough to notice.
    EXPECT_FALSE(settings::IniWriteString(path, u"S", u"k", u"w"));
    EXPECT_EQ(FileBytes(path)->size(), big.size());
}

}  // namespace
