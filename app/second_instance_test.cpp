// The real program in processes of its own: a second start with a document hands it to the first
// and ends with 45054; the first closes with 64250. Exit codes are read with GetExitCodeProcess,
// which gives all 32 bits (Wine's own exit status keeps only the low 8).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "app/app_test_support.h"
#include "app/handoff.h"
#include "app/program_process.h"
#include "app/resource_ids.h"
#include "platform/utf.h"
#include "platform/win32/wide.h"
#include "tests/test_files.h"

namespace {

TEST(SecondInstance, HandsItsDocumentsToTheFirstAndEndsWith45054) {
    app_tests::PrepareProcess();
    testing_files::ScratchFolder folder;
    const std::u16string document = app_tests::WriteDocument(
        folder, u"handed over.docx", {{"word/media/image1.png", "one"}, {"word/media/image2.png", "two"}});
    const app_tests::ProgramCopy copy;
    ASSERT_TRUE(copy.Ready()) << copy.Problem();

    app_tests::RunningProgram first;
    ASSERT_TRUE(first.Start(copy.Program(), L""))
        << "cannot start " << platform::Utf16ToUtf8(platform::FromWide(copy.Program()));
    const HWND dialog = first.WaitForMainDialog();
    ASSERT_NE(dialog, nullptr);
    const HWND list = GetDlgItem(dialog, IDC_IMAGE_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);

    app_tests::RunningProgram second;
    ASSERT_TRUE(second.Start(copy.Program(), L"\"" + platform::ToWide(document) + L"\""));
    DWORD secondExit = 0;
    ASSERT_TRUE(second.WaitForExit(&secondExit));
    EXPECT_EQ(secondExit, static_cast<DWORD>(app::kExitHandedOver));
    // The hand-off is synchronous: the first instance has taken the document when the second ends.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Still one main dialog: the second start opened no window of its own.
    EXPECT_EQ(second.MainDialog(), nullptr);

    PostMessageW(dialog, WM_COMMAND, IDM_CLOSE, 0);
    DWORD firstExit = 0;
    ASSERT_TRUE(first.WaitForExit(&firstExit));
    EXPECT_EQ(firstExit, static_cast<DWORD>(app::kExitClosed));
}

}  // namespace
