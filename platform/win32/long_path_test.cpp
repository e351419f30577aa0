/*
 * Checks the conversion to long Windows paths, first as text and then through the file operations.
 * The text cases compare LongPath with fixed results and with the current folder. The second test
 * nests folders beyond MAX_PATH, then creates, queries, reads and deletes a file at the bottom.
 * The folders are removed last.
 */
#include "platform/win32/long_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/remove_file.h"
#include "platform/utf.h"
#include "platform/win32/wide.h"
#include "tests/test_files.h"

namespace {

std::string Narrow(std::wstring_view text) { return platform::Utf16ToUtf8(platform::FromWide(text)); }

TEST(LongPath, AbsolutePathsTakeTheLongForm) {
    // The 300-character name is longer than common Windows file systems allow, but only text is
    // compared here and nothing is opened.
    const std::u16string deep = u"C:\\" + std::u16string(300, u'd') + u"\\" + std::u16string(200, u'e') + u".png";
    const struct {
        std::u16string path;
        std::wstring expected;
    } cases[] = {
        {u"C:\\docs\\a.docx", L"\\\\?\\C:\\docs\\a.docx"},
        {u"c:/docs/sub/../a.docx", L"\\\\?\\c:\\docs\\a.docx"},
        {u"C:\\docs\\.\\name. . ", L"\\\\?\\C:\\docs\\name"},
        {u"C:\\docs\\out\\", L"\\\\?\\C:\\docs\\out\\"},
        {u"\\\\server\\share\\x.docx", L"\\\\?\\UNC\\server\\share\\x.docx"},
        {deep, L"\\\\?\\" + platform::ToWide(deep)},
        // Already long, a device path, nothing: as they are.
        {u"\\\\?\\C:\\docs\\a.docx", L"\\\\?\\C:\\docs\\a.docx"},
        {u"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {u"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
        {u"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        EXPECT_EQ(Narrow(platform::LongPath(c.path)), Narrow(c.expected));
    }
    // A relative path is taken from the current folder.
    wchar_t current[32768] = {};
    ASSERT_GT(GetCurrentDirectoryW(32768, current), 0u);
    std::wstring folder = current;
    // A drive root such as "C:\" already ends in a backslash; other folders need one before the
    // relative name.
    if (folder.back() != L'\\') folder += L'\\';
    EXPECT_EQ(Narrow(platform::LongPath(u"rel\\x.png")), Narrow(L"\\\\?\\" + folder + L"rel\\x.png"));
}

// Every file operation of the program reaches a file whose path is far beyond MAX_PATH.
TEST(LongPath, FileOperationsWorkBeyondMaxPath) {
    testing_files::ScratchFolder scratch;
    std::u16string folder = testing_files::ToProgramPath(scratch.Path());
    std::vector<std::u16string> folders;
    // Each pass adds 91 characters, so the third folder passes MAX_PATH (260) with 273 even before
    // the scratch path is counted. Each folder must exist before the next is made in it.
    for (int i = 0; i < 4; ++i) {
        folder += u"\\" + std::u16string(90, static_cast<char16_t>(u'a' + i));
        ASSERT_TRUE(platform::CreateFolder(folder)) << platform::Utf16ToUtf8(folder);
        folders.push_back(folder);
    }
    // The scratch folder's own clean-up cannot reach that deep.
    struct RemoveFolders {
        // The guard is declared after the scratch folder, so it is destroyed first and clears the
        // deep folders before the scratch clean-up runs, even when a later ASSERT ends the test
        // early.
        std::vector<std::u16string>& folders;
        ~RemoveFolders() {
            // Goes from the deepest folder up, because RemoveDirectoryW removes only empty
            // folders.
            for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(platform::LongPath(*it).c_str());
        }
    } removeFolders{folders};
    const std::u16string file = folder + u"\\" + std::u16string(200, u'f') + u".bin";
    // The four folders give 364 characters and the file name with its separator 205, so 569
    // without the scratch path.
    ASSERT_GT(file.size(), 560u);
    const testing_files::Bytes bytes = {1, 2, 3, 4};
    ASSERT_TRUE(platform::WriteWholeFile(file, bytes));
    EXPECT_TRUE(platform::IsExistingFile(file));
    EXPECT_TRUE(platform::PathExists(file));
    EXPECT_TRUE(platform::IsWritableFile(file));
    std::vector<std::uint8_t> read;
    EXPECT_EQ(platform::ReadWholeFile(file, 100, &read), platform::FileReadStatus::kOk);
    EXPECT_EQ(read, bytes);
    {
        // The inner block closes the file before RemoveFile, since an open handle that does not
        // share deletion would block it.
        const std::unique_ptr<platform::InputFile> input = platform::OpenInputFile(file);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->Size(), 4u);
    }
    // Starts with a different value, so kExists below must come from the call.
    platform::CreateStatus status = platform::CreateStatus::kCreated;
    EXPECT_EQ(platform::CreateOutputFile(file, platform::CreateMode::kNew, &status), nullptr);
    EXPECT_EQ(status, platform::CreateStatus::kExists);
    EXPECT_TRUE(platform::RemoveFile(file));
    EXPECT_FALSE(platform::PathExists(file));
}

}  // namespace
